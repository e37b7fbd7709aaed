/*
 * Carries out whole-list work on three-float vectors: appending in bulk, changing each item in
 * place, and reducing the list to a sum or to bounds.
 */
#include <driftfield/Platform/Math/VectorLists.h>

#include <driftfield/Platform/Math/VectorGeometry.h>

#include <cmath>
#include <limits>

namespace driftfield {

void TAffineVectorList::AppendTriangle(const TAffineVector &a, const TAffineVector &b,
                                       const TAffineVector &c) {
  // Reserving first means at most one reallocation. It can move the storage, so a, b and c must
  // not refer to items of this list.
  EnsureCapacity(Count() + 3);
  Append(a);
  Append(b);
  Append(c);
}

void TAffineVectorList::AppendList(const TAffineVectorList &other) {
  EnsureCapacity(Count() + other.Count());
  items_.insert(items_.end(), other.items_.begin(), other.items_.end());
}

void TAffineVectorList::NormalizeAll() {
  for (auto &v : items_) {
    const float length = VectorLength(v);
    // Divides directly because VectorNormalize would leave a zero item unchanged.
    v = {v.X / length, v.Y / length, v.Z / length};
  }
}

void TAffineVectorList::TranslateAll(const TAffineVector &delta) {
  for (auto &v : items_)
    v += delta;
}

TAffineVector TAffineVectorList::SumOfItems() const {
  // Starts from zero, which is also the answer for an empty list.
  TAffineVector sum;
  for (const auto &v : items_)
    sum += v;
  return sum;
}

void TAffineVectorList::ItemBounds(TAffineVector &min, TAffineVector &max) const {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Starting inverted lets the first item set both bounds: (1, 2, 3) alone gives that as min and
  // max.
  min = {inf, inf, inf};
  max = {-inf, -inf, -inf};
  for (const auto &v : items_)
    for (int k = 0; k < 3; ++k) {
      // Written as "not >=" so that a NaN component shows in the bounds instead of vanishing.
      if (!(v[k] >= min[k]))
        min[k] = v[k];
      if (v[k] > max[k])
        max[k] = v[k];
    }
}

} // namespace driftfield
