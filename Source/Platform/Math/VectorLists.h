#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

#include <cstdint>
#include <vector>

namespace driftfield {

/// A growable array of plain items with contiguous storage that can be handed to OpenGL.
/// The storage pointer is null while the capacity is zero.
template <typename T> class TBaseVectorList {
public:
  using ItemType = T;

  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  T *List() { return items_.capacity() == 0 ? nullptr : items_.data(); }
  const T *List() const { return items_.capacity() == 0 ? nullptr : items_.data(); }

  /// Appends one item and returns its index; a full list grows by its growth step.
  int Append(const T &item) {
    if (items_.size() == items_.capacity())
      items_.reserve(items_.capacity() + GrowthStep());
    items_.push_back(item);
    return Count() - 1;
  }
  /// Grows the capacity to at least n; never shrinks it.
  void EnsureCapacity(int n) {
    if (n > Capacity())
      items_.reserve(static_cast<std::size_t>(n));
  }
  /// Appends n items whose bytes are all zero.
  void AppendZeroed(int n) {
    if (n > 0)
      items_.resize(items_.size() + static_cast<std::size_t>(n), T{});
  }
  const T &ItemAt(int i) const { return items_[static_cast<std::size_t>(i)]; }
  T &ItemAt(int i) { return items_[static_cast<std::size_t>(i)]; }
  void SetItemAt(int i, const T &v) { items_[static_cast<std::size_t>(i)] = v; }
  const T &operator[](int i) const { return ItemAt(i); }
  T &operator[](int i) { return ItemAt(i); }

  /// Count to zero, storage kept.
  void Clear() { items_.clear(); }
  /// Count and capacity to zero, storage freed.
  void ClearAll() {
    items_.clear();
    items_.shrink_to_fit();
  }
  void SetCount(int n) { items_.resize(static_cast<std::size_t>(n < 0 ? 0 : n), T{}); }
  void CopyFrom(const TBaseVectorList &other) { items_ = other.items_; }
  void Delete(int i) { items_.erase(items_.begin() + i); }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

protected:
  int GrowthStep() const { return Capacity() < 16 ? 16 : Capacity(); }
  std::vector<T> items_;
};

class TAffineVectorList : public TBaseVectorList<TAffineVector> {
public:
  int Add(float x, float y, float z) { return Append(TAffineVector{x, y, z}); }
  /// Appends (s, t, 0).
  int AppendTexPoint(const TTexPoint &tp) { return Append(TAffineVector{tp.S, tp.T, 0}); }
  void AppendTriangle(const TAffineVector &a, const TAffineVector &b, const TAffineVector &c);
  void AppendList(const TAffineVectorList &other);
  /// Divides every item by its own length (a zero item becomes NaN, as the division says).
  void NormalizeAll();
  void TranslateAll(const TAffineVector &delta);
  TAffineVector SumOfItems() const;
  /// Per axis smallest and largest component; an empty list yields +inf / -inf.
  void ItemBounds(TAffineVector &min, TAffineVector &max) const;
};

class TVectorList : public TBaseVectorList<TVector> {};

class TTexPointList : public TBaseVectorList<TTexPoint> {
public:
  int Add(float s, float t) { return Append(TTexPoint{s, t}); }
};

class TIntegerList : public TBaseVectorList<std::int32_t> {
public:
  void AddIntegers(std::initializer_list<std::int32_t> values) {
    for (auto v : values)
      Append(v);
  }
};

} // namespace driftfield
