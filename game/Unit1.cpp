#include "Unit1.h"

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Meshes/GLFile3DS.h>
#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Physics/GLODECustomColliders.h>
#include <driftfield/Physics/GLODEManager.h>
#include <driftfield/Physics/GLODEObjects.h>
#include <driftfield/Physics/PhysicsClasses.h>
#include <driftfield/Platform/App/AppClasses.h>
#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Keyboard.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Core/EmbeddedResources.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Platform/Scene/Camera.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/LightSource.h>
#include <driftfield/Platform/Scene/ProxyObject.h>
#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "GameRandom.h"
#include "GameResources.h"
#include "Radar.h"
#include "ShipControls.h"
#include "StatusText.h"

#include <string>

using namespace driftfield;

namespace {

// Loads a model by its bare name. The readers' own errors ("Stream read error", a broken chunk,
// a texture that does not decode) do not say which model they met: the player is told.
void LoadGameModel(TGLFreeForm &mesh, const std::string &fileName) {
  try {
    mesh.LoadModelFile(fileName);
  } catch (const Exception &e) {
    if (e.Message().find(fileName) != std::string::npos)
      throw;
    throw Exception(fileName + ": " + e.Message());
  }
}

} // namespace

int RandomSign() {
  int r;
  do
    r = Random(3);
  while (r == 1);
  return r - 1;
}

void TForm1::FormCreate(TComponent *) {
  // The keys are on show even when a model below cannot be read.
  ShowStatus();
  // The models are looked up by bare name, in the current directory. An error stops here and
  // is shown; the program goes on with what was built so far.
  LoadGameModel(*disk, "disk.3ds");
  LoadGameModel(*ffNave, "nave.3ds");
  for (int i = 0; i < DiskCount; ++i)
    AddDisk();
  auto *collider = terrainRenderer->AddNewChild<TGLODETerrainCollider>();
  collider->SetTerrainRenderer(terrainRenderer);
  collider->SetManager(OdeMan);
}

void TForm1::AddDisk() {
  auto *proxy = dummyDisks->AddNewChild<TGLProxyObject>();
  proxy->SetMasterObject(disk);
  PlaceDisk(proxy);
}

void TForm1::PlaceDisk(TBaseSceneObject *disk) {
  // The magnitude is drawn before the sign; each coordinate is announced on its own.
  int magnitude = Random(DiskSpread);
  disk->Position().SetX(static_cast<float>(magnitude * RandomSign()));
  magnitude = Random(DiskSpread);
  disk->Position().SetY(static_cast<float>(magnitude * RandomSign()));
  // The ground under the new X and Y (the old Z does not matter to the terrain).
  disk->Position().SetZ(terrainRenderer->HeightAtPoint(disk->Position().AsVector()) + DiskHoverHeight);
  disk->Roll(static_cast<float>(Random(360)));
}

void TForm1::ApplyShipControls() {
  ApplyShipControlsTo(*DynamicBehaviourOf(dummyNave), dummyNave->Direction().AsAffineVector(),
                      dummyNave->Up().AsAffineVector());
}

void TForm1::GLCadencer1Progress(TComponent *, double deltaTime, double newTime) {
  ApplyShipControls();
  FrameStepDone("controls");

  const int count = dummyDisks->Count();
  for (int i = 0; i < count; ++i) {
    // Read afresh for every disk.
    const TVector ship = dummyNave->AbsolutePosition();
    TBaseSceneObject *disk = dummyDisks->Children(i);
    const TVector d = disk->AbsolutePosition();
    const float dx = ship.X - d.X, dy = ship.Y - d.Y, dz = ship.Z - d.Z;
    const float distance2 = dx * dx + dy * dy + dz * dz;
    if (DiskPickupDistance * DiskPickupDistance > distance2) {
      PlaceDisk(disk);
      ++disksReached_;
    }
  }
  FrameStepDone("disks");

  // The forces of the controls act in this step; afterwards the ship stands where its body
  // moved, for the next frame's disk test.
  OdeMan->Step(deltaTime);
  FrameStepDone("physics");

  frameRate_.FrameAt(newTime);
  ShowStatus();
  viewer->Invalidate();
  FrameStepDone("invalidate");
}

void TForm1::FormKeyDown(TComponent *, std::uint8_t key) {
  if (key == VK_ESCAPE)
    Close();
}

void TForm1::SweepDisks() {
  nearestDiskDistance_ = -1;
  if (!dummyNave || !dummyDisks)
    return;
  const TAffineVector ship = AffineVectorMake(dummyNave->AbsolutePosition());
  int nearest = -1;
  for (int i = 0; i < dummyDisks->Count(); ++i) {
    const float distance = VectorLength(AffineVectorMake(dummyDisks->Children(i)->AbsolutePosition()) - ship);
    if (nearest < 0 || distance < nearestDiskDistance_) {
      nearest = i;
      nearestDiskDistance_ = distance;
    }
  }
  if (!radar)
    return;
  radar->BeginSweep(dummyNave->Direction().AsAffineVector(), dummyNave->Up().AsAffineVector());
  for (int i = 0; i < dummyDisks->Count(); ++i)
    radar->AddBlip(AffineVectorMake(dummyDisks->Children(i)->AbsolutePosition()) - ship, i == nearest);
}

void TForm1::ShowStatus() {
  SweepDisks();
  if (!statusPanel)
    return;
  UpdateStatusLines(statusLines_, frameRate_.FramesPerSecond(), disksReached_, nearestDiskDistance_);
  statusPanel->SetLines(statusLines_);
}

void RegisterGameClasses() {
  RegisterAppClasses();
  RegisterMeshesClasses();
  RegisterPhysicsClasses();
  RegisterGameResources();
  PublishRadar();
  const std::string f = "TForm1";
  PublishedClasses().Class(f, "TForm");
  PublishMethod<TForm1, TNotifyEvent>(f, "FormCreate", [](TForm1 &form) -> TNotifyEvent {
    return [&form](TComponent *sender) { form.FormCreate(sender); };
  });
  PublishMethod<TForm1, TKeyEvent>(f, "FormKeyDown", [](TForm1 &form) -> TKeyEvent {
    return [&form](TComponent *sender, std::uint8_t key) { form.FormKeyDown(sender, key); };
  });
  PublishMethod<TForm1, TGLProgressEvent>(f, "GLCadencer1Progress", [](TForm1 &form) -> TGLProgressEvent {
    return [&form](TComponent *sender, double deltaTime, double newTime) {
      form.GLCadencer1Progress(sender, deltaTime, newTime);
    };
  });
  PublishField(f, "viewer", &TForm1::viewer);
  PublishField(f, "GLCadencer1", &TForm1::GLCadencer1);
  PublishField(f, "Scene1", &TForm1::Scene1);
  PublishField(f, "dummyNave", &TForm1::dummyNave);
  PublishField(f, "camera", &TForm1::camera);
  PublishField(f, "GLLightSource1", &TForm1::GLLightSource1);
  PublishField(f, "ffNave", &TForm1::ffNave);
  PublishField(f, "dummyDisks", &TForm1::dummyDisks);
  PublishField(f, "disk", &TForm1::disk);
  PublishField(f, "terrainRenderer", &TForm1::terrainRenderer);
  PublishField(f, "OdeMan", &TForm1::OdeMan);
  PublishField(f, "matLib", &TForm1::matLib);
  PublishField(f, "GLBitmapHDS1", &TForm1::GLBitmapHDS1);
  PublishField(f, "statusPanel", &TForm1::statusPanel);
  PublishField(f, "radar", &TForm1::radar);
}

std::unique_ptr<TForm1> CreateForm1() {
  auto form = std::make_unique<TForm1>(nullptr);
  // The program's first form is its main form from the start, so that an error while it is
  // read or created is shown in its window (title and band), not only on stderr.
  if (Application().MainForm() == nullptr)
    Application().SetMainForm(form.get());
  try {
    const std::vector<std::uint8_t> *text = FindEmbeddedResource("Unit1.form");
    if (text == nullptr)
      throw Exception("The program carries no form description");
    ReadFormDescription(*form, std::string(text->begin(), text->end()), "Unit1.form",
                        EmbeddedFormResources());
  } catch (const std::exception &e) {
    Application().ShowException(e);
    // FormCreate and the frames need every component: with a part of the form missing they
    // do not run, and the window shows the error.
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto *cadencer = dynamic_cast<TGLCadencer *>(form->Components(i)))
        cadencer->SetEnabled(false);
    return form;
  }
  form->DoCreate();
  return form;
}
