/*
 * Pins down the byte layout that TArchiveWriter produces and TArchiveReader accepts, first for
 * single values and then for whole TArchiveCollection records. Expected bytes are spelled out by
 * hand, so a change of format fails here even when reader and writer still agree with each other.
 * Malformed input is fed to the same readers to fix which exception each kind of damage raises.
 * The collection tests depend on the fixture registering two item classes first, because a
 * collection creates its items from class names.
 */
#include <driftfield/Platform/Core/Persistence.h>

#include <gtest/gtest.h>

#include <vector>

using namespace driftfield;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The result is copied while the writer is still alive, so each value has to be in the stream as
// soon as its Write call returns. Bytes held back for the writer's destructor would be missing
// from the comparison.
template <typename Write> Bytes Written(Write write) {
  TMemoryStream stream;
  TArchiveWriter writer(stream);
  write(writer);
  return stream.Bytes();
}

// The values sit on both sides of each size limit. Tag 2 carries one byte, tag 3 two and tag 4
// four, low byte first: -129 is 0xFF7F and so becomes 7F FF. 32768 needs the four-byte form
// because 00 80 in two bytes already means -32768.
TEST(ArchiveValues, IntegerTakesTheNarrowestTag) {
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {-128, {2, 0x80}},
      {127, {2, 0x7F}},
      {-129, {3, 0x7F, 0xFF}},
      {32767, {3, 0xFF, 0x7F}},
      {-32768, {3, 0x00, 0x80}},
      {32768, {4, 0x00, 0x80, 0x00, 0x00}},
      {-2147483647 - 1, {4, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto &c : cases) {
    const Bytes bytes = Written([&](TArchiveWriter &w) { w.WriteInteger(c.value); });
    EXPECT_EQ(bytes, c.bytes) << c.value;
    TMemoryStream stream(bytes);
    // Reading back checks the sign extension too: the single byte 0x80 has to return as -128, not
    // 128.
    EXPECT_EQ(TArchiveReader(stream).ReadInteger(), c.value);
  }
}

// The short form has tag 6 and one length byte, which can count to 255 at most. One more character
// forces tag 12 with a four-byte length.
TEST(ArchiveValues, StringSwitchesToLongFormAt256) {
  const std::string s255(255, 'a'), s256(256, 'b');
  const Bytes short_ = Written([&](TArchiveWriter &w) { w.WriteString(s255); });
  ASSERT_EQ(short_.size(), 2u + 255u);
  EXPECT_EQ(short_[0], 6);
  EXPECT_EQ(short_[1], 255);
  const Bytes long_ = Written([&](TArchiveWriter &w) { w.WriteString(s256); });
  ASSERT_EQ(long_.size(), 5u + 256u);
  // The length 256 is 0x100, stored low byte first as 00 01 00 00 after the tag.
  EXPECT_EQ(Bytes(long_.begin(), long_.begin() + 5), (Bytes{12, 0x00, 0x01, 0, 0}));
  for (const Bytes *b : {&short_, &long_}) {
    TMemoryStream stream(*b);
    EXPECT_EQ(TArchiveReader(stream).ReadString().size(), b == &short_ ? 255u : 256u);
  }
}

TEST(ArchiveValues, BooleanAndSingleReadRules) {
  // The reads share one stream, so each must consume exactly its own bytes. 9, 8 and 2 are taken
  // by the three booleans, 15 introduces the four bytes of 1.0 (0x3F800000, low byte first), 2 7
  // is the integer 7, and 3 00 01 is the two-byte integer 256.
  TMemoryStream stream(Bytes{9, 8, 2, 15, 0, 0, 0x80, 0x3F, 2, 7, 3, 0x00, 0x01});
  TArchiveReader reader(stream);
  EXPECT_TRUE(reader.ReadBoolean());
  EXPECT_FALSE(reader.ReadBoolean());
  // Only the tag byte is consumed here. If the reader also skipped a value byte for tag 2, the
  // next read would miss the tag 15.
  EXPECT_FALSE(reader.ReadBoolean()) << "a tag other than 9 reads as False";
  EXPECT_EQ(reader.ReadSingle(), 1.0f);
  EXPECT_EQ(reader.ReadSingle(), 7.0f) << "a Single also accepts an Integer";
  EXPECT_EQ(reader.ReadSingle(), 256.0f);
}

TEST(ArchiveValues, BadInputRaisesReadErrors) {
  struct Case {
    const char *what;
    Bytes bytes;
    const char *message;
    // Selects which Read method the loop below calls for the case.
    int kind; // 0 integer, 1 string, 2 single
  };
  // A tag of the wrong type gives SInvalidPropertyValue, while a fitting tag with too few bytes
  // behind it gives SReadError. The length bytes FF FF FF 7F claim 2147483647 characters with one
  // present, and FF FF FF FF is -1 as a signed number; both must end as a read error.
  const Case cases[] = {
      {"string where an integer is expected", {6, 1, 'x'}, SInvalidPropertyValue, 0},
      {"unknown tag for an integer", {0x42}, SInvalidPropertyValue, 0},
      {"integer tag with its bytes missing", {4, 1, 2}, SReadError, 0},
      {"empty stream", {}, SReadError, 0},
      {"string shorter than its length byte", {6, 10, 'a', 'b'}, SReadError, 1},
      {"long string claiming 2 GB", {12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, SReadError, 1},
      {"long string with a negative length", {12, 0xFF, 0xFF, 0xFF, 0xFF}, SReadError, 1},
      {"boolean where a string is expected", {9}, SInvalidPropertyValue, 1},
      {"string where a single is expected", {6, 0}, SInvalidPropertyValue, 2},
      {"single cut short", {15, 0, 0}, SReadError, 2},
  };
  for (const auto &c : cases) {
    TMemoryStream stream(c.bytes);
    TArchiveReader reader(stream);
    // Only EReadError is caught. Another exception, such as a failed allocation for the 2 GB
    // length, would escape and fail the test.
    try {
      if (c.kind == 0)
        reader.ReadInteger();
      else if (c.kind == 1)
        reader.ReadString();
      else
        reader.ReadSingle();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EReadError &e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

// Two item classes with records of different shapes, to exercise class references.
class TNamedThing : public TArchiveItem {
public:
  using TArchiveItem::TArchiveItem;
  // This text is written into the record and looked up again on loading, so it must equal the name
  // under which SetUp registers the class.
  std::string ClassName() const override { return "TNamedThing"; }
  void WriteToArchive(TArchiveWriter &w) const override {
    w.WriteInteger(0);
    w.WriteString(name);
  }
  // Reads in the order WriteToArchive writes: the version integer, then the name. The format has
  // no field names, so a changed order on one side breaks the other.
  void ReadFromArchive(TArchiveReader &r) override {
    r.ReadVersionZero(ClassName());
    name = r.ReadString();
  }
  std::string name;
};

class TSizedThing : public TArchiveItem {
public:
  using TArchiveItem::TArchiveItem;
  std::string ClassName() const override { return "TSizedThing"; }
  // Makes a collection refuse a second item of this class while loading, which the last check in
  // BrokenRecordsRaiseClearErrors relies on.
  bool UniqueItem() const override { return true; }
  void WriteToArchive(TArchiveWriter &w) const override {
    w.WriteInteger(0);
    w.WriteSingle(size);
  }
  void ReadFromArchive(TArchiveReader &r) override {
    r.ReadVersionZero(ClassName());
    size = r.ReadSingle();
  }
  float size = 0;
};

class ArchiveCollection : public ::testing::Test {
protected:
  // Runs before each test of the fixture, so registering a name that is already known has to be
  // harmless when the tests share a process.
  void SetUp() override {
    RegisterArchiveItemClass<TNamedThing>("TNamedThing");
    RegisterArchiveItemClass<TSizedThing>("TSizedThing");
  }
};

TEST_F(ArchiveCollection, ThreeItemsOfTwoClassesRoundTripWithClassReferences) {
  TArchiveCollection collection(nullptr);
  // The casts are unchecked: the class name passed to AddNew must match the type cast to.
  static_cast<TNamedThing *>(collection.AddNew("TNamedThing"))->name = "a";
  static_cast<TSizedThing *>(collection.AddNew("TSizedThing"))->size = 2.5f;
  static_cast<TNamedThing *>(collection.AddNew("TNamedThing"))->name = "c";

  const Bytes bytes = collection.SaveToBytes();
  // A class is written by name the first time and by number afterwards, counting from 0 in order
  // of first use. The third item therefore starts with the integer 0 instead of repeating
  // TNamedThing. The Single 2.5 is 0x40200000, stored as 00 00 20 40.
  const Bytes expected = {2, 3,                                                           // count
                          6, 11, 'T', 'N', 'a', 'm',  'e',  'd', 'T', 'h', 'i', 'n', 'g', // first class
                          2, 0,  6,   1,   'a',                                           // its record
                          6, 11, 'T', 'S', 'i', 'z',  'e',  'd', 'T', 'h', 'i', 'n', 'g', // second class
                          2, 0,  15,  0,   0,   0x20, 0x40,                               // 2.5
                          2, 0,                                                           // class 0 again
                          2, 0,  6,   1,   'c'};
  EXPECT_EQ(bytes, expected);

  TArchiveCollection read(nullptr);
  read.AddNew("TNamedThing"); // reading must empty the collection first
  read.LoadFromBytes(bytes);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(static_cast<TNamedThing *>(read.Items(0))->name, "a");
  EXPECT_EQ(static_cast<TSizedThing *>(read.Items(1))->size, 2.5f);
  EXPECT_EQ(static_cast<TNamedThing *>(read.Items(2))->name, "c");
  // A loaded item must refer to the collection that read it, not to the one that saved it.
  EXPECT_EQ(read.Items(2)->Collection(), &read);
}

TEST_F(ArchiveCollection, BrokenRecordsRaiseClearErrors) {
  const Bytes good = [] {
    TArchiveCollection c(nullptr);
    static_cast<TNamedThing *>(c.AddNew("TNamedThing"))->name = "abc";
    return c.SaveToBytes();
  }();
  // Every truncation of a good record is a read error, never a crash.
  for (std::size_t n = 0; n < good.size(); ++n) {
    // The cuts run from 0 bytes, an empty stream, to 21 of the 22 bytes, so they fall inside the
    // count, the class name, the version and the text. A new collection for each keeps one failed
    // load from affecting the next.
    TArchiveCollection c(nullptr);
    EXPECT_THROW(c.LoadFromBytes(Bytes(good.begin(), good.begin() + static_cast<long>(n))), EReadError) << n;
  }

  // The same collection takes all the broken records below, so a load that throws must leave it
  // able to start another.
  TArchiveCollection c(nullptr);
  try {
    c.LoadFromBytes({2, 1, 6, 6, 'T', 'G', 'h', 'o', 's', 't'});
    ADD_FAILURE() << "unknown class accepted";
  } catch (const EFilerError &e) {
    EXPECT_NE(std::string(e.what()).find("TGhost"), std::string::npos) << e.what();
  }
  // The integer 0 stands where a class is expected and refers to the first class named, but this
  // record has named none.
  EXPECT_THROW(c.LoadFromBytes({2, 1, 2, 0}), EReadError) << "class reference before any name";
  EXPECT_THROW(
      c.LoadFromBytes({2, 1, 6, 11, 'T', 'N', 'a', 'm', 'e', 'd', 'T', 'h', 'i', 'n', 'g', 2, 1, 6, 0}),
      EFilerError)
      << "version other than 0";
  EXPECT_THROW(c.LoadFromBytes({2, 0xFF}), EReadError) << "negative count";
  // Both records are complete: the second refers to class 0 again and has its own version and
  // size. Nothing but the uniqueness rule can reject them.
  const Bytes twoUnique = {2, 2,  6, 11, 'T', 'S', 'i', 'z', 'e', 'd', 'T', 'h', 'i', 'n', 'g', 2,
                           0, 15, 0, 0,  0,   0,   2,   0,   2,   0,   15,  0,   0,   0,   0};
  EXPECT_THROW(c.LoadFromBytes(twoUnique), EFilerError) << "second item of a unique class";
}

} // namespace
