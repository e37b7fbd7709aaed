#pragma once

#include <driftfield/Physics/ODEImport.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/FrameRateMeter.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {
class TBaseSceneObject;
class TGLBitmapHDS;
class TGLCadencer;
class TGLCamera;
class TGLDummyCube;
class TGLFreeForm;
class TGLLightSource;
class TGLMaterialLibrary;
class TGLODEManager;
class TTextPanel;
class TGLTerrainRenderer;
class TGLViewer;
class TScene;
} // namespace driftfield
class TRadar;

inline constexpr int DiskCount = 10;
// X and Y of a disk are Random(DiskSpread) times a random sign.
inline constexpr int DiskSpread = 500;
// A disk floats this far above the ground under it.
inline constexpr float DiskHoverHeight = 30;
// The ship reaches a disk when its centre comes closer than this to the disk's centre.
inline constexpr long double DiskPickupDistance = 4.4L;

// -1 or +1 with equal chance.
int RandomSign();

// The game's main form: the ship, the chase camera, the disks and the frame step. Its
// components come from the description the program carries (Unit1.form).
//
// The physics library is a base made before the form and freed after it, so that it is set up
// for as long as the form's physics manager and bodies exist.
class TForm1 : private driftfield::TODELibrary, public driftfield::TForm {
public:
  explicit TForm1(driftfield::TComponent *owner) : TForm(owner) {}
  std::string ClassName() const override { return "TForm1"; }

  driftfield::TGLViewer *viewer = nullptr;
  driftfield::TGLCadencer *GLCadencer1 = nullptr;
  driftfield::TScene *Scene1 = nullptr;
  driftfield::TGLDummyCube *dummyNave = nullptr;
  driftfield::TGLCamera *camera = nullptr;
  driftfield::TGLLightSource *GLLightSource1 = nullptr;
  driftfield::TGLFreeForm *ffNave = nullptr;
  driftfield::TGLDummyCube *dummyDisks = nullptr;
  driftfield::TGLFreeForm *disk = nullptr;
  driftfield::TGLTerrainRenderer *terrainRenderer = nullptr;
  driftfield::TGLODEManager *OdeMan = nullptr;
  driftfield::TGLMaterialLibrary *matLib = nullptr;
  driftfield::TGLBitmapHDS *GLBitmapHDS1 = nullptr;
  driftfield::TTextPanel *statusPanel = nullptr;
  TRadar *radar = nullptr;

  void FormCreate(driftfield::TComponent *sender);
  void GLCadencer1Progress(driftfield::TComponent *sender, double deltaTime, double newTime);
  // Esc closes the window as its close box does.
  void FormKeyDown(driftfield::TComponent *sender, std::uint8_t key);
  // Adds a proxy of the disk model to dummyDisks and places it.
  void AddDisk();
  // Puts a disk at a random place above the ground and rolls it by a random angle.
  void PlaceDisk(driftfield::TBaseSceneObject *disk);
  // The keys held now push and turn the ship; then its speed is capped and its spin damped.
  void ApplyShipControls();

  // Disks the ship has reached since start.
  int DisksReached() const { return disksReached_; }
  // The distance from the ship's centre to the nearest disk's centre when the status was last
  // shown, or -1 when there is no disk.
  float NearestDiskDistance() const { return nearestDiskDistance_; }
  // Shows the frame rate, the disks reached and the nearest disk in the status panel, and the
  // disks on the radar, for the parts the form has.
  void ShowStatus();
  // Told after each step of a frame ("controls", "disks", "physics", "invalidate"), for tools
  // that time the frame.
  std::function<void(const char *step)> OnFrameStep;

private:
  void FrameStepDone(const char *step) const {
    if (OnFrameStep)
      OnFrameStep(step);
  }
  // Finds the nearest disk and shows every disk on the radar.
  void SweepDisks();

  int disksReached_ = 0;
  float nearestDiskDistance_ = -1;
  driftfield::TFrameRateMeter frameRate_;
  // The status panel's lines, kept so that a frame rewrites only the figures that changed.
  std::vector<std::string> statusLines_;
};

// Publishes TForm1 (its fields and methods) and the classes its description uses to the
// form description reader, and registers the files the program carries. Safe to call again.
void RegisterGameClasses();
// Makes the main form from the description the program carries and runs its OnCreate.
// Errors are shown through the application; the form keeps what was made before them. A
// description that cannot be read leaves OnCreate and the frames unrun.
std::unique_ptr<TForm1> CreateForm1();
