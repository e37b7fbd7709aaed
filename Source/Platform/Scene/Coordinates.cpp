/*
 * Keeps one four-component value beside its default and reports real changes to the owner.
 * Whole-vector writes, single-component writes and archive reads compare with the current value
 * first, so writing an equal value stays silent.
 */
#include <driftfield/Platform/Scene/Coordinates.h>

#include <cstring>

namespace driftfield {

void TCoordinates::SetAsVector(const TVector &v) {
  if (value_ == v)
    return;
  value_ = v;
  Changed();
}

void TCoordinates::SetAsAffineVector(const TAffineVector &v) { SetAsVector({v.X, v.Y, v.Z, value_.W}); }

void TCoordinates::SetComponent(int i, float v) {
  if (value_[i] == v)
    return;
  value_[i] = v;
  Changed();
}

void TCoordinates::Changed() {
  if (OnNotifyChange)
    OnNotifyChange();
}

void TCoordinates::WriteToArchive(TArchiveWriter &writer) const {
  writer.WriteInteger(0);
  const bool stored = !IsDefault();
  writer.WriteBoolean(stored);
  if (stored) {
    const float raw[4] = {value_.X, value_.Y, value_.Z, value_.W};
    writer.WriteRaw(raw, sizeof raw);
  }
}

void TCoordinates::ReadFromArchive(TArchiveReader &reader) {
  reader.ReadVersionZero("TCoordinates");
  TVector v = default_;
  if (reader.ReadBoolean()) {
    float raw[4];
    reader.ReadRaw(raw, sizeof raw);
    v = {raw[0], raw[1], raw[2], raw[3]};
  }
  // Going through the setter means a load that alters the value notifies the owner like an edit
  // does.
  SetAsVector(v);
}

} // namespace driftfield
