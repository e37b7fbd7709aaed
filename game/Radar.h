#pragma once

// The radar of the status panel: where the disks are around the ship, seen from above it.

#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/Math/Color.h>
#include <driftfield/Platform/Math/VectorTypes.h>

#include <vector>

// The distance from the ship that the radar's rim stands for; a disk farther away sits on the
// rim in its direction.
inline constexpr float RadarRange = 250;

// One disk on the radar: X to the ship's right and Y ahead of it, 1 being the rim.
struct TRadarBlip {
  float X = 0, Y = 0;
  // Above the ship's plane (drawn brighter) or below it.
  bool Above = false;
  bool Nearest = false;
};

// A round display, seen from above the ship with its nose up, that shows each disk as a dot.
// It is told the ship's heading and the disks once a frame and keeps its blips across frames,
// so a frame costs it no allocation once it has seen as many disks as it will.
class TRadar : public driftfield::TControl {
public:
  explicit TRadar(TComponent *owner) : TControl(owner) {}
  std::string ClassName() const override { return "TRadar"; }

  driftfield::TColor Color() const { return color_; }
  void SetColor(driftfield::TColor color);

  // Forgets the blips; the next ones are seen from a ship heading along direction with up
  // as its up (world directions, unit length).
  void BeginSweep(const driftfield::TAffineVector &direction, const driftfield::TAffineVector &up);
  // A disk at offset from the ship (world units).
  void AddBlip(const driftfield::TAffineVector &offset, bool nearest);
  const std::vector<TRadarBlip> &Blips() const { return blips_; }

  void Paint() override;

private:
  // One primitive of the picture: count vertices of the arrays from first.
  struct TStroke {
    unsigned Mode;
    int First, Count;
  };
  void Add(float x, float y, float r, float g, float b);
  void AddRim(float cx, float cy, float radius, float r, float g, float b);
  void Stroke(unsigned mode, int first);

  driftfield::TColor color_ = driftfield::clBtnFace;
  driftfield::TAffineVector ahead_{0, 1, 0}, right_{1, 0, 0}, up_{0, 0, 1};
  std::vector<TRadarBlip> blips_;
  // The picture of a paint as arrays of positions and colours, drawn a primitive at a time;
  // their storage is kept for the next paint.
  std::vector<float> positions_, colours_;
  std::vector<TStroke> strokes_;
};

// Enters TRadar in the component registry and publishes its properties (Color) to the form
// description.
void PublishRadar();
