// Damaged and hostile files: whatever the bytes, loading ends in a result or an error of the
// reader, never a crash, a hang or an allocation far beyond the file's size.

#include <driftfield/FileFormats/Const3DS.h>

#include "AllocationCounter.h"
#include "FileFormats/Internal/Utils3DS.h"
#include "Loaded3DS.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

using namespace driftfield;

using namespace Chunk3DS;

// The largest single allocation made while loading is recorded (AllocationCounter), to show
// that a count or length read from a file never sizes an allocation beyond what the file can
// hold.

namespace {

// A model touching every part of the reader: materials with maps, meshes with groups and
// smoothing, extra data, and key frames with tracks.
std::vector<std::uint8_t> RichModel() {
  TMaterialSpec3DS hull;
  hull.Name = "Hull";
  hull.TextureFile = "hull.jpg";
  TChunkWriter3DS material = MaterialChunk3DS(hull);
  TChunkWriter3DS bump(BumpMap);
  bump.Add(TChunkWriter3DS(MapFileName).String("b.png")).Add(TChunkWriter3DS(MapTiling).Word(0x11));
  bump.Add(TChunkWriter3DS(BumpPercent).Short(50)).Add(TChunkWriter3DS(MapScaleU).Single(2));
  material.Add(std::move(bump)).Add(TChunkWriter3DS(BumpMapData).Raw({1, 2, 3, 4}));
  material.Add(std::move(TChunkWriter3DS(AutoCubicMap).Byte(0).Byte(0).Word(9).Integer(64).Integer(1)));
  material.Add(TChunkWriter3DS(ExtraDataSection)).Add(TChunkWriter3DS(MaterialTransFalloffIn));

  TMeshSpec3DS ship;
  ship.Name = "Ship";
  ship.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
  ship.TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  ship.Faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
  ship.SmoothGroups = {1, 1};
  ship.Groups = {{"Hull", {0, 1}}};
  TChunkWriter3DS shipObject = NamedObjectChunk3DS(ship);
  TMeshSpec3DS fin = ship;
  fin.Name = "Fin";
  fin.Hidden = true;

  TChunkWriter3DS section(MeshSection);
  section.Add(TChunkWriter3DS(MeshVersion).Integer(3)).Add(std::move(material));
  section.Add(std::move(shipObject)).Add(NamedObjectChunk3DS(fin));
  TChunkWriter3DS camera(NamedObject);
  camera.String("Cam").Add(
      std::move(TChunkWriter3DS(Camera).Triple({0, 0, 0}).Triple({1, 1, 1}).Single(0).Single(50)));
  section.Add(std::move(camera));

  TChunkWriter3DS extra(ExtraDataEntry);
  extra.Add(TChunkWriter3DS(ExtraDataString).String("note"));

  TChunkWriter3DS keyFrames(KeyFrameSection);
  keyFrames.Add(std::move(TChunkWriter3DS(KeyFrameHeader).Word(5).String("ship").Integer(100)));
  for (std::int16_t id = 0; id < 2; ++id) {
    TChunkWriter3DS node(ObjectNode);
    node.Add(TChunkWriter3DS(NodeId).Short(id));
    node.Add(
        std::move(TChunkWriter3DS(NodeHeader).String(id ? "Fin" : "Ship").Word(0).Word(0).Short(id - 1)));
    node.Add(TChunkWriter3DS(InstanceName).String("a"));
    TChunkWriter3DS position(PositionTrack);
    position.Word(0).Integer(0).Integer(0).Integer(2);
    position.Integer(0).Word(0x0003).Single(0.5f).Single(0.5f).Triple({1, 2, 3});
    position.Integer(10).Word(0).Triple({4, 5, 6});
    TChunkWriter3DS morph(MorphTrack);
    morph.Word(0).Integer(0).Integer(0).Integer(1).Integer(0).Word(0).String("Fin");
    TChunkWriter3DS hide(HideTrack);
    hide.Word(0).Integer(0).Integer(0).Integer(1).Integer(5).Word(0);
    node.Add(std::move(position)).Add(std::move(morph)).Add(std::move(hide));
    keyFrames.Add(std::move(node));
  }

  TChunkWriter3DS top(ModelFile);
  top.Add(TChunkWriter3DS(FileVersion).Integer(3)).Add(std::move(section)).Add(std::move(extra));
  top.Add(std::move(keyFrames));
  return top.Bytes();
}

// Loads bytes and reads every record and every chunk's data, the way a careless user would.
// Returns the error message, or "" when the file loaded.
std::string LoadAll(const std::vector<std::uint8_t> &bytes) {
  try {
    TLoaded3DS db(bytes);
    db.ReadEverything();
    std::vector<TChunkNode3DS *> pending{db.File.Database().RootChunk.get()};
    while (!pending.empty()) {
      TChunkNode3DS *chunk = pending.back();
      pending.pop_back();
      db.File.DecodeChunk(chunk);
      for (TChunkNode3DS *c = chunk->FirstChild.get(); c; c = c->NextSibling.get())
        pending.push_back(c);
    }
    return "";
  } catch (const E3DSError &error) {
    return error.Message();
  } catch (const EStreamError &error) {
    return error.Message();
  }
}

// Runs every mutation of base and checks each one loads or fails cleanly within its memory.
void ExpectCleanOutcomes(const std::vector<std::uint8_t> &base,
                         const std::function<void(std::vector<std::uint8_t> &, std::size_t)> &mutate,
                         std::size_t positions, const char *what) {
  for (std::size_t at = 0; at < positions; ++at) {
    std::vector<std::uint8_t> bytes = base;
    mutate(bytes, at);
    ResetLargestAllocation();
    try {
      LoadAll(bytes);
    } catch (const std::exception &other) {
      ADD_FAILURE() << what << " at " << at << ": " << other.what();
      continue;
    }
    EXPECT_LE(LargestAllocation(), 32 * bytes.size() + 4096) << what << " at " << at;
  }
}

void Put(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width && at + i < bytes.size(); ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

TEST(Hostile3DS, TheRichModelLoadsWhole) {
  const std::vector<std::uint8_t> bytes = RichModel();
  EXPECT_EQ(LoadAll(bytes), "");
  TLoaded3DS db(bytes);
  EXPECT_EQ(db.File.Objects().MeshCount(), 2);
  EXPECT_EQ(db.File.Materials().MaterialByName("HULL")->BumpMap.MapBitmap.Amount, 0.5f);
  TChunkNode3DS *track = SearchChunk(&db.Root(), PositionTrack);
  db.File.DecodeChunk(track);
  ASSERT_NE(ChunkValue<TTrack3DS>(track), nullptr);
  const TTrack3DS &position = *ChunkValue<TTrack3DS>(track);
  ASSERT_EQ(position.Keys.size(), 2u);
  EXPECT_EQ(position.Keys[0].Continuity, 0.5f);
  EXPECT_EQ(position.Keys[1].Time, 10u);
  EXPECT_EQ(position.Values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  TChunkNode3DS *morph = SearchChunk(&db.Root(), MorphTrack);
  db.File.DecodeChunk(morph);
  EXPECT_EQ(ChunkValue<TTrack3DS>(morph)->MorphNames, (std::vector<std::string>{"Fin"}));
}

TEST(Hostile3DS, TruncatedAtEveryOffset) {
  const std::vector<std::uint8_t> base = RichModel();
  ExpectCleanOutcomes(
      base, [](std::vector<std::uint8_t> &bytes, std::size_t at) { bytes.resize(at); }, base.size(),
      "truncated");
}

TEST(Hostile3DS, LengthsAndCountsOverwrittenAtEveryOffset) {
  const std::vector<std::uint8_t> base = RichModel();
  struct TValue {
    std::uint32_t Value;
    int Width;
  };
  // Lengths below the header, just off, past the parent and past the file; counts at 0 and
  // at their largest.
  const std::vector<TValue> values = {{0, 4},          {5, 4},          {6, 4},          {7, 4},
                                      {0x7FFFFFFF, 4}, {0xFFFFFFFF, 4}, {0x80000000, 4}, {0x10000, 4},
                                      {0, 2},          {0xFFFF, 2},     {0x8000, 2},     {0x00FF, 1},
                                      {0x01, 1},       {0x4D4D, 2},     {0x4000, 2}};
  for (const TValue &v : values)
    ExpectCleanOutcomes(
        base, [&](std::vector<std::uint8_t> &bytes, std::size_t at) { Put(bytes, at, v.Value, v.Width); },
        base.size(), ("value " + std::to_string(v.Value)).c_str());
}

TEST(Hostile3DS, LengthsOneOffAtEveryChunk) {
  // Each chunk's own length one byte shorter or longer than its contents.
  const std::vector<std::uint8_t> base = RichModel();
  for (int delta : {-1, 1})
    ExpectCleanOutcomes(
        base,
        [delta](std::vector<std::uint8_t> &bytes, std::size_t at) {
          if (at + 6 > bytes.size())
            return;
          const std::uint32_t length =
              bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 | bytes[at + 5] << 24;
          Put(bytes, at + 2, length + delta, 4);
        },
        base.size(), "length off by one");
}

TEST(Hostile3DS, DeepNestingAndLongChainsLoad) {
  // 200000 nested sections: each header's length covers everything after it.
  constexpr std::size_t depth = 200000;
  std::vector<std::uint8_t> nested(6 * depth);
  for (std::size_t level = 0; level < depth; ++level) {
    Put(nested, 6 * level, level == 0 ? ModelFile : MeshSection, 2);
    Put(nested, 6 * level + 2, static_cast<std::uint32_t>(6 * (depth - level)), 4);
  }
  EXPECT_EQ(LoadAll(nested), "");

  // 200000 siblings of one parent.
  std::vector<std::uint8_t> chain(6 * (depth + 1));
  Put(chain, 0, ModelFile, 2);
  Put(chain, 2, static_cast<std::uint32_t>(chain.size()), 4);
  for (std::size_t i = 1; i <= depth; ++i) {
    Put(chain, 6 * i, 0x1234, 2);
    Put(chain, 6 * i + 2, 6, 4);
  }
  TLoaded3DS db(chain);
  std::size_t children = 0;
  for (TChunkNode3DS *c = db.Root().FirstChild.get(); c; c = c->NextSibling.get())
    ++children;
  EXPECT_EQ(children, depth);
}

TEST(Hostile3DS, LyingLengthsDoNotSizeAllocations) {
  // A smoothing chunk whose length claims 4 GB, and raw data past the end of the file.
  TChunkWriter3DS faces(FaceList);
  faces.Word(1).Word(0).Word(1).Word(2).Word(0);
  faces.Add(std::move(TChunkWriter3DS(SmoothGroups).Integer(1).ForceLength(0xFFFFFFF0)));
  TChunkWriter3DS object(NamedObject);
  object.String("x").Add(TChunkWriter3DS(TriangleMesh).Add(std::move(faces)));
  TChunkWriter3DS top(ModelFile);
  top.Add(TChunkWriter3DS(MeshSection).Add(std::move(object)));
  top.Add(std::move(TChunkWriter3DS(0x1234).Raw({1, 2}).ForceLength(0x7FFFFFF0)));
  const std::vector<std::uint8_t> bytes = top.Bytes();
  ResetLargestAllocation();
  const std::string error = LoadAll(bytes);
  EXPECT_EQ(error, SReadError);
  EXPECT_LE(LargestAllocation(), 32 * bytes.size() + 4096);
}
