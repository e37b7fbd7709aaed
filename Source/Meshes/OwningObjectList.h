#pragma once

/// \file
/// An ordered list that owns the objects it holds, as the mesh model keeps its mesh objects
/// and face groups, with the object-list archive record those lists are stored in.

#include <driftfield/Platform/Core/ClassRegistry.h>
#include <driftfield/Platform/Core/Persistence.h>

#include <memory>
#include <string>
#include <vector>

namespace driftfield {

/// Items are held by plain pointers because they know their list and take themselves out of
/// it when they are freed on their own; the list frees whatever it still holds.
template <typename T> class TOwningObjectList {
public:
  TOwningObjectList() = default;
  TOwningObjectList(const TOwningObjectList &) = delete;
  TOwningObjectList &operator=(const TOwningObjectList &) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  T *ItemAt(int i) const {
    Assert(i >= 0 && i < Count());
    return items_[static_cast<std::size_t>(i)];
  }
  int IndexOf(const T *item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item)
        return static_cast<int>(i);
    return -1;
  }
  /// Appends item (the list owns it from now on) and returns its index.
  int Add(T *item) {
    if (items_.size() == items_.capacity())
      items_.reserve(items_.capacity() < 16 ? 16 : items_.capacity() * 2);
    items_.push_back(item);
    return Count() - 1;
  }
  /// Takes item out without freeing it; the later items move down by one.
  void Remove(const T *item) {
    const int i = IndexOf(item);
    if (i >= 0)
      items_.erase(items_.begin() + i);
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

protected:
  /// Empties the list (count and capacity 0), then frees every item after detach has cut its
  /// link back to the list, so that no item removes itself from a list being emptied.
  template <typename Detach> void FreeAll(Detach detach) {
    std::vector<T *> items;
    items.swap(items_);
    for (T *item : items)
      if (item) {
        detach(*item);
        delete item;
      }
  }

private:
  std::vector<T *> items_;
};

/// The object-list record: Integer count, then per item its class (the name the first time the
/// class occurs in this record, else the Integer position among the names written so far)
/// followed by the item's own record.
template <typename T> void WriteObjectList(TArchiveWriter &writer, const TOwningObjectList<T> &list) {
  writer.WriteInteger(list.Count());
  TClassReferenceWriter classes;
  for (const T *item : list) {
    classes.Write(writer, item->ClassName());
    item->WriteToArchive(writer);
  }
}

/// Reads the items of an object-list record, each made by its class in registry (an unknown
/// class raises EFilerError naming it). The items are not in any list yet.
template <typename T>
std::vector<std::unique_ptr<T>> ReadObjectList(TArchiveReader &reader, const TClassRegistry<T> &registry) {
  const std::int32_t count = ReadItemCount(reader);
  std::vector<std::unique_ptr<T>> items;
  TClassReferenceReader classes;
  for (std::int32_t i = 0; i < count; ++i) {
    items.emplace_back(registry.Create(classes.Read(reader)));
    items.back()->ReadFromArchive(reader);
  }
  return items;
}

} // namespace driftfield
