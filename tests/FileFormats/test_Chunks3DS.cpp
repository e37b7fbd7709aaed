// The chunk tree: walking, decoding once, strings, extra data and damaged lengths.

#include <driftfield/FileFormats/Const3DS.h>

#include "FileFormats/Internal/Utils3DS.h"
#include "Loaded3DS.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

using namespace driftfield;

using namespace Chunk3DS;

namespace {

// Wraps the given chunks, in their order, in a ModelFile chunk and returns the bytes of the whole
// model.
std::vector<std::uint8_t> ModelWith(std::vector<TChunkWriter3DS> children) {
  TChunkWriter3DS top(ModelFile);
  for (TChunkWriter3DS &child : children)
    top.Add(std::move(child));
  return top.Bytes();
}

// Lists the direct children by following the sibling links from FirstChild; grandchildren are left
// out, so a test can compare one level of the tree at a time.
std::vector<std::uint16_t> ChildIds(const TChunkNode3DS &chunk) {
  std::vector<std::uint16_t> ids;
  for (const TChunkNode3DS *c = chunk.FirstChild.get(); c; c = c->NextSibling.get())
    ids.push_back(c->ChunkID);
  return ids;
}

// Counts the bytes read, to show what is read from the stream and what is not.
class TCountingStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  std::int64_t Read(void *buffer, std::int64_t count) override {
    const std::int64_t n = TMemoryStream::Read(buffer, count);
    // Adds what the base class really delivered, not what was asked for, so a read cut short by
    // the end of the stream is not overcounted.
    BytesRead += n;
    return n;
  }
  std::int64_t BytesRead = 0;
};

} // namespace

TEST(Chunks3DS, UnknownTopChunkIsASingleChunkDatabaseWithNothingInIt) {
  // The unknown chunk's data looks like a mesh section, but is not walked.
  TLoaded3DS db(TChunkWriter3DS(0x1234).Add(TChunkWriter3DS(MeshSection)).Bytes());
  EXPECT_EQ(db.Root().ChunkID, 0x1234);
  EXPECT_EQ(db.Root().FirstChild, nullptr);
  EXPECT_EQ(db.File.Materials().MaterialCount(), 0);
  EXPECT_EQ(db.File.Objects().MeshCount(), 0);
  // With no mesh in the file, asking by position gives null, while MeshByIndex below throws for
  // the same index.
  EXPECT_EQ(db.File.Objects().MeshAt(0), nullptr);
  TMesh3DS mesh;
  EXPECT_THROW(db.File.MeshByIndex(0, mesh), E3DSError);
}

TEST(Chunks3DS, StreamShorterThanAHeaderRaisesTheReadError) {
  // A chunk header takes 6 bytes, so 5 is the longest stream that still cannot hold one.
  for (std::size_t size : {0, 1, 5}) {
    TMemoryStream stream(std::vector<std::uint8_t>(size, 0x4D));
    TFile3DS file;
    EXPECT_THROW(file.ReadFromStream(stream), EReadError) << size << " bytes";
    EXPECT_EQ(file.Database().RootChunk, nullptr);
  }
}

TEST(Chunks3DS, UnlistedChunksAreLeavesAndKeepTheirBytes) {
  // The 4 data bytes of 0x1234 would read as a chunk header if the walk looked inside.
  TChunkWriter3DS leaf10(0x1234);
  leaf10.Word(MeshSection).Word(4);
  TLoaded3DS db(ModelWith({std::move(leaf10), TChunkWriter3DS(0x1235), TChunkWriter3DS(MeshSection)}));
  EXPECT_EQ(ChildIds(db.Root()), (std::vector<std::uint16_t>{0x1234, 0x1235, MeshSection}));

  TChunkNode3DS *ten = db.Root().FirstChild.get();
  // The 6-byte header plus two words of 2 bytes each.
  EXPECT_EQ(ten->ChunkSize, 10u);
  EXPECT_EQ(ten->FirstChild, nullptr);
  db.File.DecodeChunk(ten);
  ASSERT_NE(ChunkValue<TBytes3DS>(ten), nullptr);
  // The two words come back as raw bytes, low byte first: 4 is stored as 4, 0.
  EXPECT_EQ(*ChunkValue<TBytes3DS>(ten), (TBytes3DS{0x3D, 0x3D, 4, 0}));

  TChunkNode3DS *six = ten->NextSibling.get();
  EXPECT_EQ(six->ChunkSize, 6u);
  db.File.DecodeChunk(six);
  // A length of 6 is the header alone, so there is nothing to decode and the node stays without
  // data.
  EXPECT_EQ(six->ChunkData, nullptr);
}

TEST(Chunks3DS, SubChunksStartBehindTheOwnDataOfTheirParent) {
  TMeshSpec3DS mesh;
  mesh.Name = "Plane";
  mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (std::uint16_t i = 0; i < 12; ++i)
    mesh.Faces.push_back({0, 1, 2, 0});
  mesh.Groups = {{"m", {0, 1}}};
  TLoaded3DS db(ModelWith({TChunkWriter3DS(MeshSection).Add(NamedObjectChunk3DS(mesh))}));

  // Five letters and the zero byte, then the mesh.
  TChunkNode3DS *object = SearchChunk(&db.Root(), NamedObject);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->FirstChild, nullptr);
  EXPECT_EQ(object->FirstChild->ChunkID, TriangleMesh);
  // The first 6 is the object's own header, the second its name: "Plane" is 5 letters plus the
  // zero byte. A walk that ignored the name would look for the mesh 6 bytes too early.
  EXPECT_EQ(object->FirstChild->ChunkPos, object->ChunkPos + 6 + 6);

  // The face count and 12 faces of 8 bytes, then the material group.
  TChunkNode3DS *faces = SearchChunk(object, FaceList);
  ASSERT_NE(faces, nullptr);
  ASSERT_NE(faces->FirstChild, nullptr);
  EXPECT_EQ(faces->FirstChild->ChunkID, MaterialGroup);
  // 6 bytes of header, 2 for the face count and 12 * 8 = 96 for the faces put the group 104 bytes
  // behind the start of the face list.
  EXPECT_EQ(faces->FirstChild->ChunkPos, faces->ChunkPos + 6 + 2 + 96);
}

TEST(Chunks3DS, DecodeChunkReadsTheStreamOnce) {
  TMeshSpec3DS mesh;
  mesh.Name = "tri";
  mesh.Vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  mesh.Faces = {{0, 1, 2, 0}};
  TCountingStream stream(ModelWith({TChunkWriter3DS(MeshSection).Add(NamedObjectChunk3DS(mesh))}));
  TFile3DS file;
  file.ReadFromStream(stream);
  TChunkNode3DS *vertices = SearchChunk(file.Database().RootChunk.get(), VertexList);
  ASSERT_NE(vertices, nullptr);

  // The walk has already read from the stream by now, so the checks below compare against this
  // count to see the decoding alone.
  const std::int64_t afterWalk = stream.BytesRead;
  file.DecodeChunk(vertices);
  const TChunkData3DS *first = vertices->ChunkData.get();
  ASSERT_NE(ChunkValue<std::vector<TTriple3DS>>(vertices), nullptr);
  EXPECT_EQ(ChunkValue<std::vector<TTriple3DS>>(vertices)->at(2), (TTriple3DS{7, 8, 9}));
  // A 2-byte count, then 3 vertices of three 4-byte floats: 3 * 12 = 36.
  EXPECT_EQ(stream.BytesRead - afterWalk, 2 + 36);

  file.DecodeChunk(vertices);
  // The same data object and an unchanged byte count show that a second call keeps the first
  // result, so pointers taken from it stay good.
  EXPECT_EQ(vertices->ChunkData.get(), first);
  EXPECT_EQ(stream.BytesRead - afterWalk, 2 + 36);
}

TEST(Chunks3DS, ExtraDataEntryKeepsOnlyItsOwnKindsOfChildren) {
  struct TCase {
    const char *Name;
    std::vector<TChunkWriter3DS> Children;
    std::vector<std::uint16_t> Kept;
  };
  TChunkWriter3DS overrunning(ExtraDataString);
  // The forced length of 200 reaches far past the end of the entry that will hold this chunk.
  overrunning.String("xx").ForceLength(200);
  std::vector<TCase> cases;
  cases.push_back({"0x8010 ends the entry", {}, {}});
  cases.back().Children.push_back(TChunkWriter3DS(0x8010).String("dropped"));
  // This kind would be kept on its own, as the next case shows; here it is lost because it stands
  // behind 0x8010.
  cases.back().Children.push_back(TChunkWriter3DS(ExtraDataString).String("behind it"));
  cases.push_back({"entry kinds nest", {}, {ExtraDataString, ExtraDataString2}});
  cases.back().Children.push_back(TChunkWriter3DS(ExtraDataString).String("a"));
  cases.back().Children.push_back(TChunkWriter3DS(ExtraDataString2).String("b"));
  cases.push_back({"an overrunning child is skipped", {}, {}});
  cases.back().Children.push_back(std::move(overrunning));

  for (TCase &c : cases) {
    TChunkWriter3DS entry(ExtraDataEntry);
    for (TChunkWriter3DS &child : c.Children)
      entry.Add(std::move(child));
    TLoaded3DS db(ModelWith({std::move(entry), TChunkWriter3DS(MeshSection)}));
    // Whatever happens among the entry's children, the walk must go on at the entry's own end and
    // still find the MeshSection behind it.
    EXPECT_EQ(ChildIds(db.Root()), (std::vector<std::uint16_t>{ExtraDataEntry, MeshSection})) << c.Name;
    EXPECT_EQ(ChildIds(*db.Root().FirstChild), c.Kept) << c.Name;
  }
}

TEST(Chunks3DS, StringsStopAt255BytesAndAtTheEndOfTheStream) {
  struct TCase {
    const char *Name;
    std::vector<std::uint8_t> Bytes;
    std::string Expected;
    std::int64_t PositionAfter;
  };
  // Makes n letters, a zero byte if asked for, and a final 'z'. Without the zero byte the 'z'
  // belongs to the string, since nothing ends it sooner.
  auto text = [](std::size_t n, bool terminated) {
    std::vector<std::uint8_t> bytes(n, 'a');
    if (terminated)
      bytes.push_back(0);
    bytes.push_back('z'); // the byte after the string
    return bytes;
  };
  // The last number is how far the stream moves, zero byte included: 600 letters give a string of
  // 255 but move it by 601, so that the next read starts behind the whole string.
  const std::vector<TCase> cases = {
      {"255 characters read whole", text(255, true), std::string(255, 'a'), 256},
      {"longer strings are cut, the rest skipped", text(600, true), std::string(255, 'a'), 601},
      {"empty", text(0, true), "", 1},
      {"no zero byte before the end", text(10, false), std::string(10, 'a') + "z", 11},
  };
  TFile3DS unloaded;
  EXPECT_THROW(unloaded.ReadString(), E3DSError) << "no stream to read from";
  for (const TCase &c : cases) {
    // A top chunk that is not 3DS: the database keeps the stream and walks nothing.
    std::vector<std::uint8_t> bytes = TChunkWriter3DS(0x0001).Bytes();
    bytes.insert(bytes.end(), c.Bytes.begin(), c.Bytes.end());
    TMemoryStream stream(bytes);
    TFile3DS file;
    file.ReadFromStream(stream);
    // Steps over the 6-byte top chunk to the first byte of the string under test.
    stream.SetPosition(6);
    EXPECT_EQ(file.ReadString(), c.Expected) << c.Name;
    EXPECT_EQ(stream.Position(), 6 + c.PositionAfter) << c.Name;
  }
}

TEST(Chunks3DS, ChunkLengthsShorterThanTheHeaderStopTheWalk) {
  // All of these are below the 6 bytes of a header; a length of 0 would not even move the walk
  // forward.
  for (std::uint32_t length : {0u, 1u, 5u}) {
    TChunkWriter3DS bad(0x1234);
    bad.ForceLength(length);
    TMemoryStream stream(ModelWith({TChunkWriter3DS(MeshSection), std::move(bad)}));
    TFile3DS file;
    try {
      file.ReadFromStream(stream);
      ADD_FAILURE() << "length " << length << " was accepted";
    } catch (const E3DSError &error) {
      // Offset 12 is the 6-byte header of the model plus the empty MeshSection of 6 bytes in front
      // of the bad chunk.
      EXPECT_EQ(error.Message(), "Invalid chunk 0x1234 at offset 12: its length " + std::to_string(length) +
                                     " is shorter than the 6-byte chunk header.");
    }
    // The chunks walked before the bad one are not kept: a failed read leaves no partial tree
    // behind.
    EXPECT_EQ(file.Database().RootChunk, nullptr);
  }
}

TEST(Chunks3DS, SearchChunkIsPreOrderFromTheChunkItselfAndSearchSiblingStaysOnItsLevel) {
  // Three chunks share the id 0x1111 and differ in their single data byte, which tells the test
  // which one a search found: 1 lies deepest, 2 one level higher, 3 beside the MeshSection.
  TChunkWriter3DS a(MeshSection);
  a.Add(TChunkWriter3DS(MaterialEntry).Add(TChunkWriter3DS(0x1111).Raw({1})));
  a.Add(TChunkWriter3DS(0x1111).Raw({2}));
  TLoaded3DS db(ModelWith({std::move(a), TChunkWriter3DS(0x1111).Raw({3})}));
  TChunkNode3DS *found = SearchChunk(&db.Root(), 0x1111);
  ASSERT_NE(found, nullptr);
  db.File.DecodeChunk(found);
  // Pre-order goes down into the MaterialEntry before moving on to its sibling, so the deepest
  // chunk, 1, is met before 2 and 3.
  EXPECT_EQ(ChunkValue<TBytes3DS>(found)->at(0), 1);
  EXPECT_EQ(SearchChunk(&db.Root(), ModelFile), &db.Root());
  EXPECT_EQ(SearchChunk(&db.Root(), 0x9999), nullptr);

  // Starting at the MeshSection, this search passes over 1 and 2, which lie inside it, and finds 3
  // on the same level.
  TChunkNode3DS *sibling = SearchSibling(db.Root().FirstChild.get(), 0x1111);
  ASSERT_NE(sibling, nullptr);
  db.File.DecodeChunk(sibling);
  EXPECT_EQ(ChunkValue<TBytes3DS>(sibling)->at(0), 3);
}
