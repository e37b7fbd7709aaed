#pragma once

#include <driftfield/Platform/Core/Persistence.h>
#include <driftfield/Platform/Math/VectorGeometry.h>
#include <driftfield/Platform/Math/VectorTypes.h>

#include <functional>

namespace driftfield {

/// A point or direction that belongs to an owner (a scene object, a collision element) and tells
/// it of every change. Position-like coordinates keep W at 1, direction-like ones at 0.
class TCoordinates {
public:
  explicit TCoordinates(const TVector &defaultValue) : default_(defaultValue), value_(defaultValue) {}
  TCoordinates(const TCoordinates &) = delete;
  TCoordinates &operator=(const TCoordinates &) = delete;

  float X() const { return value_.X; }
  float Y() const { return value_.Y; }
  float Z() const { return value_.Z; }
  float W() const { return value_.W; }
  /// Each writes one component and announces the change on its own.
  void SetX(float x) { SetComponent(0, x); }
  void SetY(float y) { SetComponent(1, y); }
  void SetZ(float z) { SetComponent(2, z); }

  const TVector &AsVector() const { return value_; }
  TAffineVector AsAffineVector() const { return AffineVectorMake(value_); }
  void SetAsVector(const TVector &v);
  /// Sets X, Y and Z; W keeps its value.
  void SetAsAffineVector(const TAffineVector &v);
  void SetPoint(float x, float y, float z) { SetAsVector({x, y, z, 1}); }
  void SetVector(float x, float y, float z, float w = 0) { SetAsVector({x, y, z, w}); }

  const TVector &DefaultValue() const { return default_; }
  bool IsDefault() const { return value_ == default_; }

  /// Archive record: Integer version 0, Boolean stored, and only when stored the four singles
  /// as 16 raw bytes. A record read with stored False takes the default.
  void WriteToArchive(TArchiveWriter &writer) const;
  void ReadFromArchive(TArchiveReader &reader);

  /// The owner's change handler; called after every change of the value.
  std::function<void()> OnNotifyChange;

private:
  void SetComponent(int i, float v);
  void Changed();

  TVector default_;
  TVector value_;
};

} // namespace driftfield
