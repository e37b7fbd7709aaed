/*
 * Writes and reads archives of tagged values, and collections of items on top of them. A value is
 * a one-byte tag followed by little-endian data, and the reader chooses how to decode it by the
 * tag. A collection is stored as a count, then for each item its class and its own contents, so an
 * item must read back exactly what it wrote or everything after it is misread. Classes are found
 * by name in ArchiveItemClasses, so they must be registered before a collection is read.
 */
#include <driftfield/Platform/Core/Persistence.h>

#include <cstring>

namespace driftfield {

namespace {

// Shifting an unsigned copy gives the same bytes on every host: the 16-bit value -200 is 0xFF38
// and is stored as 38 FF.
template <typename T> void WriteLittleEndian(TStream &stream, T value) {
  std::uint8_t bytes[sizeof(T)];
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  stream.WriteBuffer(bytes, sizeof(T));
}

template <typename T> T ReadLittleEndian(TStream &stream) {
  std::uint8_t bytes[sizeof(T)];
  stream.ReadBuffer(bytes, sizeof(T));
  std::make_unsigned_t<T> bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    bits |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  // The cast back to T restores the sign: 38 FF gives 0xFF38, which is -200 as a 16-bit integer.
  return static_cast<T>(bits);
}

void WriteTag(TStream &stream, TArchiveValue tag) {
  WriteLittleEndian<std::uint8_t>(stream, static_cast<std::uint8_t>(tag));
}

} // namespace

// Takes the narrowest form that holds the value: 100 needs two bytes with its tag, 200 is past 127
// and needs three, 40000 needs five.
void TArchiveWriter::WriteInteger(std::int32_t value) {
  if (value >= -128 && value <= 127) {
    WriteTag(stream_, TArchiveValue::vaInt8);
    WriteLittleEndian<std::int8_t>(stream_, static_cast<std::int8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    WriteTag(stream_, TArchiveValue::vaInt16);
    WriteLittleEndian<std::int16_t>(stream_, static_cast<std::int16_t>(value));
  } else {
    WriteTag(stream_, TArchiveValue::vaInt32);
    WriteLittleEndian<std::int32_t>(stream_, value);
  }
}

void TArchiveWriter::WriteString(const std::string &value) {
  // The short form keeps its length in one byte, so 255 is the longest it can state; from 256 on
  // the length takes four.
  if (value.size() < 256) {
    WriteTag(stream_, TArchiveValue::vaString);
    WriteLittleEndian<std::uint8_t>(stream_, static_cast<std::uint8_t>(value.size()));
  } else {
    WriteTag(stream_, TArchiveValue::vaLString);
    WriteLittleEndian<std::int32_t>(stream_, static_cast<std::int32_t>(value.size()));
  }
  stream_.WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
}

void TArchiveWriter::WriteBoolean(bool value) {
  WriteTag(stream_, value ? TArchiveValue::vaTrue : TArchiveValue::vaFalse);
}

void TArchiveWriter::WriteSingle(float value) {
  WriteTag(stream_, TArchiveValue::vaSingle);
  std::uint32_t bits;
  // The bit pattern is stored, not a rounded text: 1.0 is 0x3F800000, written as 00 00 80 3F.
  std::memcpy(&bits, &value, sizeof bits);
  WriteLittleEndian<std::uint32_t>(stream_, bits);
}

void TArchiveWriter::WriteRaw(const void *bytes, std::int64_t count) { stream_.WriteBuffer(bytes, count); }

std::uint8_t TArchiveReader::ReadTag() { return ReadLittleEndian<std::uint8_t>(stream_); }

TArchiveValue TArchiveReader::NextValue() {
  const std::uint8_t tag = ReadTag();
  // Steps back over the tag just read, so that the next read meets it again; the stream must
  // therefore be able to seek.
  stream_.Seek(-1, TSeekOrigin::soCurrent);
  return static_cast<TArchiveValue>(tag);
}

// Accepts each width WriteInteger may have chosen and widens it with its sign; another tag raises
// EReadError.
std::int32_t TArchiveReader::ReadInteger() {
  switch (static_cast<TArchiveValue>(ReadTag())) {
  case TArchiveValue::vaInt8:
    return ReadLittleEndian<std::int8_t>(stream_);
  case TArchiveValue::vaInt16:
    return ReadLittleEndian<std::int16_t>(stream_);
  case TArchiveValue::vaInt32:
    return ReadLittleEndian<std::int32_t>(stream_);
  default:
    throw EReadError(SInvalidPropertyValue);
  }
}

std::string TArchiveReader::ReadString() {
  std::int64_t length;
  switch (static_cast<TArchiveValue>(ReadTag())) {
  case TArchiveValue::vaString:
    length = ReadLittleEndian<std::uint8_t>(stream_);
    break;
  case TArchiveValue::vaLString:
    length = ReadLittleEndian<std::int32_t>(stream_);
    break;
  default:
    throw EReadError(SInvalidPropertyValue);
  }
  // A length the stream cannot hold is a broken archive, not a reason to allocate it.
  if (length < 0 || length > stream_.Remaining())
    throw EReadError(SReadError);
  std::string value(static_cast<std::size_t>(length), '\0');
  stream_.ReadBuffer(value.data(), length);
  return value;
}

bool TArchiveReader::ReadBoolean() { return static_cast<TArchiveValue>(ReadTag()) == TArchiveValue::vaTrue; }

float TArchiveReader::ReadSingle() {
  // A number stored as an integer is accepted too. The tag is only peeked at here, because
  // ReadInteger reads it itself.
  if (NextValue() != TArchiveValue::vaSingle)
    return static_cast<float>(ReadInteger());
  ReadTag();
  const std::uint32_t bits = ReadLittleEndian<std::uint32_t>(stream_);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void TArchiveReader::ReadRaw(void *bytes, std::int64_t count) { stream_.ReadBuffer(bytes, count); }

void TArchiveReader::ReadVersionZero(const std::string &record) {
  if (const std::int32_t version = ReadInteger(); version != 0)
    RaiseUnknownArchiveVersion(record, version);
}

void RaiseUnknownArchiveVersion(const std::string &className, int version) {
  throw EFilerError(className + " : unknown archive version " + std::to_string(version));
}

TClassRegistry<TArchiveItem, TArchiveCollection *> &ArchiveItemClasses() {
  static TClassRegistry<TArchiveItem, TArchiveCollection *> registry;
  return registry;
}

// Clearing here fixes the order in which the items die, which the vector's own destructor would
// not promise.
TArchiveCollection::~TArchiveCollection() { Clear(); }

int TArchiveCollection::IndexOf(const TArchiveItem *item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item)
      return static_cast<int>(i);
  return -1;
}

// Takes ownership in any case: when a check raises, the item is freed with the parameter and the
// collection stays as it was.
TArchiveItem *TArchiveCollection::Add(std::unique_ptr<TArchiveItem> item) {
  if (!CanAdd(*item))
    throw EFilerError("Class " + item->ClassName() + " cannot be added to " + ClassName());
  if (item->UniqueItem() && FindByClassName(item->ClassName()))
    throw EFilerError("Only one " + item->ClassName() + " is allowed here");
  // Set only after both checks, so that a refused item never points at this collection.
  item->collection_ = this;
  items_.push_back(std::move(item));
  return items_.back().get();
}

TArchiveItem *TArchiveCollection::AddNew(const std::string &className) {
  // An unregistered class name raises EFilerError from Create before anything is added.
  return Add(std::unique_ptr<TArchiveItem>(ArchiveItemClasses().Create(className, this)));
}

// The index must be in range; it is not checked.
void TArchiveCollection::Delete(int i) { items_.erase(items_.begin() + i); }

// Hands the item over to the caller without freeing it, or gives null when it is not in this
// collection.
std::unique_ptr<TArchiveItem> TArchiveCollection::Extract(TArchiveItem *item) {
  const int i = IndexOf(item);
  if (i < 0)
    return nullptr;
  std::unique_ptr<TArchiveItem> taken = std::move(items_[static_cast<std::size_t>(i)]);
  items_.erase(items_.begin() + i);
  taken->collection_ = nullptr;
  return taken;
}

void TArchiveCollection::Clear() {
  // Newest first, each taken out before it dies, so that an item's destructor never sees
  // itself half-removed.
  while (!items_.empty()) {
    std::unique_ptr<TArchiveItem> last = std::move(items_.back());
    items_.pop_back();
  }
}

TArchiveItem *TArchiveCollection::FindByClassName(const std::string &className) const {
  for (const auto &item : items_)
    if (item->ClassName() == className)
      return item.get();
  return nullptr;
}

// Writes a class name in full the first time and its position in the table afterwards: items of
// classes A, B, A are stored as "A", "B", 0.
void TClassReferenceWriter::Write(TArchiveWriter &writer, const std::string &className) {
  for (std::size_t position = 0; position < names_.size(); ++position)
    if (names_[position] == className) {
      writer.WriteInteger(static_cast<std::int32_t>(position));
      return;
    }
  writer.WriteString(className);
  names_.push_back(className);
}

std::string TClassReferenceReader::Read(TArchiveReader &reader) {
  // The tag alone tells the two forms apart: a string is a new name, an integer the position of an
  // earlier one. The table must grow in the same order as the writer's.
  const TArchiveValue next = reader.NextValue();
  if (next == TArchiveValue::vaString || next == TArchiveValue::vaLString) {
    names_.push_back(reader.ReadString());
    return names_.back();
  }
  const std::int32_t position = reader.ReadInteger();
  if (position < 0 || position >= static_cast<std::int32_t>(names_.size()))
    throw EReadError(SInvalidPropertyValue);
  return names_[static_cast<std::size_t>(position)];
}

std::int32_t ReadItemCount(TArchiveReader &reader) {
  const std::int32_t count = reader.ReadInteger();
  // An item takes at least one byte, so a count above the bytes left cannot be true: 1000 items
  // with 10 bytes remaining is refused before any is made.
  if (count < 0 || count > reader.Stream().Remaining())
    throw EReadError(SInvalidPropertyValue);
  return count;
}

void TArchiveCollection::WriteToArchive(TArchiveWriter &writer) const {
  writer.WriteInteger(Count());
  // The table lasts for this one collection; a collection nested in an item starts its own, and
  // reading mirrors that.
  TClassReferenceWriter classes;
  for (const auto &item : items_) {
    classes.Write(writer, item->ClassName());
    item->WriteToArchive(writer);
  }
}

void TArchiveCollection::ReadFromArchive(TArchiveReader &reader) {
  // The old items go first, so a read that raises part way leaves only the items read until then,
  // the last perhaps incomplete.
  Clear();
  const std::int32_t count = ReadItemCount(reader);
  TClassReferenceReader classes;
  for (std::int32_t i = 0; i < count; ++i)
    AddNew(classes.Read(reader))->ReadFromArchive(reader);
}

// Reading does not call this; it is a separate step for when the contents are in place.
void TArchiveCollection::Loaded() {
  for (const auto &item : items_)
    item->Loaded();
}

std::vector<std::uint8_t> TArchiveCollection::SaveToBytes() const {
  TMemoryStream stream;
  TArchiveWriter writer(stream);
  WriteToArchive(writer);
  return stream.Bytes();
}

// Replaces the present items with those in bytes, which must hold what SaveToBytes gives; bytes
// left over at the end are not looked at.
void TArchiveCollection::LoadFromBytes(const std::vector<std::uint8_t> &bytes) {
  TMemoryStream stream(bytes);
  TArchiveReader reader(stream);
  ReadFromArchive(reader);
}

} // namespace driftfield
