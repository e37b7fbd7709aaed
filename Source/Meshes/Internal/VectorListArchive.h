#pragma once

// The archive record of a vector list: Integer version 0, Integer count, Integer item size,
// the items as raw bytes, Integer 0.

#include <driftfield/Platform/Core/Persistence.h>
#include <driftfield/Platform/Math/VectorLists.h>

#include <string>

namespace driftfield {

template <typename T> void WriteVectorList(TArchiveWriter &writer, const TBaseVectorList<T> &list) {
  writer.WriteInteger(0);
  writer.WriteInteger(list.Count());
  writer.WriteInteger(static_cast<std::int32_t>(sizeof(T)));
  if (list.Count() > 0)
    writer.WriteRaw(list.List(),
                    static_cast<std::int64_t>(list.Count()) * static_cast<std::int64_t>(sizeof(T)));
  writer.WriteInteger(0);
}

// Replaces the contents of list. className names the list in the version error.
template <typename T>
void ReadVectorList(TArchiveReader &reader, TBaseVectorList<T> &list, const std::string &className) {
  if (const std::int32_t version = reader.ReadInteger(); version != 0)
    RaiseUnknownArchiveVersion(className, version);
  const std::int32_t count = reader.ReadInteger();
  const std::int32_t itemSize = reader.ReadInteger();
  // The items are taken as they lie in memory: a different item size is another kind of list,
  // and a count the stream cannot hold is a broken record, not a size to allocate.
  if (count < 0 || itemSize != static_cast<std::int32_t>(sizeof(T)))
    throw EReadError(SInvalidPropertyValue);
  const std::int64_t bytes = static_cast<std::int64_t>(count) * itemSize;
  if (bytes > reader.Stream().Remaining())
    throw EReadError(SReadError);
  list.ClearAll();
  list.SetCount(count);
  if (count > 0)
    reader.ReadRaw(list.List(), bytes);
  if (reader.ReadInteger() != 0)
    throw EReadError(SInvalidPropertyValue);
}

} // namespace driftfield
