#pragma once

#include <driftfield/Platform/Core/ClassRegistry.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Streams.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {

/// Tags of the archive's values.
enum class TArchiveValue : std::uint8_t {
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaString = 6,
  vaFalse = 8,
  vaTrue = 9,
  vaLString = 12,
  vaSingle = 15,
};

/// Writes tagged values: Integer (2/3/4 by range), String (6 below 256 bytes, else 12),
/// Boolean (8/9), Single (15), and untagged raw bytes.
class TArchiveWriter {
public:
  explicit TArchiveWriter(TStream &stream) : stream_(stream) {}
  void WriteInteger(std::int32_t value);
  void WriteString(const std::string &value);
  void WriteBoolean(bool value);
  void WriteSingle(float value);
  void WriteRaw(const void *bytes, std::int64_t count);
  TStream &Stream() { return stream_; }

private:
  TStream &stream_;
};

/// Reads what TArchiveWriter writes. A value of the wrong kind raises EReadError
/// "Invalid property value"; a stream that ends early raises EReadError "Stream read error".
class TArchiveReader {
public:
  explicit TArchiveReader(TStream &stream) : stream_(stream) {}
  std::int32_t ReadInteger();
  std::string ReadString();
  /// Tag 9 is True; any other tag is False.
  bool ReadBoolean();
  /// Tag 15, or any Integer.
  float ReadSingle();
  void ReadRaw(void *bytes, std::int64_t count);
  /// The tag of the next value, without consuming it.
  TArchiveValue NextValue();
  /// Reads the Integer version of a record that has only version 0; any other raises
  /// EFilerError naming the record (RaiseUnknownArchiveVersion).
  void ReadVersionZero(const std::string &record);
  TStream &Stream() { return stream_; }

private:
  std::uint8_t ReadTag();
  TStream &stream_;
};

/// The class references of one collection record: a class's name the first time it occurs in
/// the record, after that the Integer position of that name among those written before.
class TClassReferenceWriter {
public:
  void Write(TArchiveWriter &writer, const std::string &className);

private:
  std::vector<std::string> names_;
};

class TClassReferenceReader {
public:
  /// A position that names no class read so far raises EReadError.
  std::string Read(TArchiveReader &reader);

private:
  std::vector<std::string> names_;
};

/// The item count of a collection record. Every item takes at least one byte, so a count the
/// rest of the stream cannot hold is a broken record (EReadError), not a size to trust.
std::int32_t ReadItemCount(TArchiveReader &reader);

/// An object that writes itself to an archive and reads itself back.
class TPersistentObject {
public:
  virtual ~TPersistentObject() = default;
  virtual std::string ClassName() const = 0;
  virtual void WriteToArchive(TArchiveWriter &writer) const = 0;
  virtual void ReadFromArchive(TArchiveReader &reader) = 0;
};

/// Raises EFilerError "<class> : unknown archive version <n>".
[[noreturn]] void RaiseUnknownArchiveVersion(const std::string &className, int version);

class TArchiveCollection;

/// An item of a collection that archives its items by class name.
class TArchiveItem : public TPersistentObject {
public:
  explicit TArchiveItem(TArchiveCollection *collection) : collection_(collection) {}
  TArchiveCollection *Collection() const { return collection_; }
  /// At most one item of a unique class may stand in one collection.
  virtual bool UniqueItem() const { return false; }
  virtual std::string DisplayName() const { return ClassName(); }
  /// Runs once the whole description this item came from has been read.
  virtual void Loaded() {}

private:
  friend class TArchiveCollection;
  TArchiveCollection *collection_;
};

/// Classes of archive items by name; the factory creates an item for a collection.
TClassRegistry<TArchiveItem, TArchiveCollection *> &ArchiveItemClasses();
template <typename T> void RegisterArchiveItemClass(const std::string &className) {
  ArchiveItemClasses().Register(className, [](TArchiveCollection *c) -> TArchiveItem * { return new T(c); });
}

/// An ordered collection that owns its items. Its archive record: Integer count, then per
/// item the class reference (the class name the first time it occurs in this record, else
/// the Integer position among the names written so far) and the item's own record.
class TArchiveCollection : public TPersistentObject {
public:
  explicit TArchiveCollection(void *owner) : owner_(owner) {}
  ~TArchiveCollection() override;

  std::string ClassName() const override { return "TArchiveCollection"; }
  void *Owner() const { return owner_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TArchiveItem *Items(int i) const { return items_[static_cast<std::size_t>(i)].get(); }
  int IndexOf(const TArchiveItem *item) const;

  /// Appends item (taking ownership) and returns it. A second item of a unique class raises
  /// EFilerError.
  TArchiveItem *Add(std::unique_ptr<TArchiveItem> item);
  /// Creates an item of the registered class and appends it.
  TArchiveItem *AddNew(const std::string &className);
  /// Frees the item at i.
  void Delete(int i);
  /// Takes the item out without freeing it.
  std::unique_ptr<TArchiveItem> Extract(TArchiveItem *item);
  void Clear();
  /// The first item of the class named, or null.
  TArchiveItem *FindByClassName(const std::string &className) const;

  void WriteToArchive(TArchiveWriter &writer) const override;
  /// Empties the collection, then reads the items; an unknown class name raises EFilerError
  /// naming it.
  void ReadFromArchive(TArchiveReader &reader) override;
  /// Runs Loaded on every item, in order.
  void Loaded();

  /// Whole-record helpers over a byte buffer.
  std::vector<std::uint8_t> SaveToBytes() const;
  void LoadFromBytes(const std::vector<std::uint8_t> &bytes);

protected:
  /// Lets a collection refuse items of foreign classes (EFilerError).
  virtual bool CanAdd(const TArchiveItem &) const { return true; }

private:
  void *owner_;
  std::vector<std::unique_ptr<TArchiveItem>> items_;
};

} // namespace driftfield
