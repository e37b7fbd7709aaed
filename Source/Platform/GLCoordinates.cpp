/*
 * Holds a vector that notifies through a callback only when a set really changes it, and archives
 * its value only when that is not the default.
 */
#include "GLCoordinates.h"

#include <cstring>

void TGLCoordinates::SetAsVector(const TVector &v) {
  if (value_ == v)
    return;
  value_ = v;
  Changed();
}

// W keeps its present value.
void TGLCoordinates::SetAsAffineVector(const TAffineVector &v) { SetAsVector({v.X, v.Y, v.Z, value_.W}); }

void TGLCoordinates::SetComponent(int i, float v) {
  if (value_[i] == v)
    return;
  value_[i] = v;
  Changed();
}

void TGLCoordinates::Changed() {
  if (OnNotifyChange)
    OnNotifyChange();
}

void TGLCoordinates::WriteToArchive(TArchiveWriter &writer) const {
  writer.WriteInteger(0);
  const bool stored = !IsDefault();
  writer.WriteBoolean(stored);
  if (stored) {
    const float raw[4] = {value_.X, value_.Y, value_.Z, value_.W};
    writer.WriteRaw(raw, sizeof raw);
  }
}

void TGLCoordinates::ReadFromArchive(TArchiveReader &reader) {
  reader.ReadVersionZero();
  // An unstored value comes from this object's own default, which must therefore match the
  // writer's.
  TVector v = default_;
  if (reader.ReadBoolean()) {
    float raw[4];
    reader.ReadRaw(raw, sizeof raw);
    v = {raw[0], raw[1], raw[2], raw[3]};
  }
  // Loading notifies too, but only if the value differs.
  SetAsVector(v);
}
