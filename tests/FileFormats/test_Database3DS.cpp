// The database: name lists, material and mesh records, and the errors of its queries.

#include <driftfield/FileFormats/Const3DS.h>

#include "FileFormats/Internal/Utils3DS.h"
#include "Loaded3DS.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

using namespace driftfield;

using namespace Chunk3DS;

namespace {

// Puts the entries, in the order given, into one section and returns the bytes of a file around
// it. With the default top the section is a MeshSection inside a ModelFile chunk. With
// MaterialLibrary the section is itself the root, so the file has one level less. Material() below
// supplies most of the entries.
std::vector<std::uint8_t> ModelWithSection(std::vector<TChunkWriter3DS> entries,
                                           std::uint16_t top = ModelFile) {
  TChunkWriter3DS section(top == MaterialLibrary ? MaterialLibrary : MeshSection);
  for (TChunkWriter3DS &entry : entries)
    section.Add(std::move(entry));
  // A library holds its entries directly, so wrapping it in top as below would put a second
  // library chunk around the first.
  if (top == MaterialLibrary)
    return section.Bytes();
  return TChunkWriter3DS(top).Add(std::move(section)).Bytes();
}

// A material entry named name with the given sub-chunks after its name.
TChunkWriter3DS Material(const std::string &name, std::vector<TChunkWriter3DS> subChunks) {
  TChunkWriter3DS entry(MaterialEntry);
  entry.Add(TChunkWriter3DS(MaterialName).String(name));
  // The sub-chunks keep the caller's order. The transparency test depends on this, because there
  // the order changes the result.
  for (TChunkWriter3DS &sub : subChunks)
    entry.Add(std::move(sub));
  return entry;
}

// A chunk whose contents are just three colour bytes. It serves both as a sub-chunk of a colour
// such as MaterialDiffuse and, with MapTintFirst as kind, directly as an entry of a map. A byte of
// 255 reads back as 1.
TChunkWriter3DS Color(std::uint16_t kind, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::move(TChunkWriter3DS(kind).Byte(r).Byte(g).Byte(b));
}

// The smallest mesh the tests need: three vertices and one face. Texture vertices, smoothing and
// material groups are not set here, so a test that depends on them has to add them itself.
TMeshSpec3DS Triangle(const std::string &name) {
  TMeshSpec3DS mesh;
  mesh.Name = name;
  mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.Faces = {{0, 1, 2, 7}};
  return mesh;
}

// Runs action and returns the message of the Exception it throws, or "" when it throws nothing, so
// a test can compare success and failure in one expression. Exceptions of types not derived from
// Exception pass through and fail the test.
std::string ErrorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const Exception &error) {
    return error.Message();
  }
  return "";
}

} // namespace

TEST(Database3DS, WrittenModelReadsBackWhole) {
  TMaterialSpec3DS red;
  red.Name = "Red";
  red.Ambient = {0.2f, 0.0f, 0.0f};
  red.Diffuse = {1.0f, 0.0f, 0.0f};
  red.Specular = {1.0f, 1.0f, 1.0f};
  red.ShininessPercent = 40;
  red.ShinStrengthPercent = 25;
  red.TransparencyPercent = 10;
  red.TwoSided = true;
  red.TextureFile = "hull.jpg";
  red.TextureAmountPercent = 80;
  TMeshSpec3DS quad;
  quad.Name = "Quad";
  quad.Vertices = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, -1}};
  quad.TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  quad.Faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
  quad.SmoothGroups = {1, 3};
  // Face 1 is in both groups, and no material called "Blue" is in the file. The reader is expected
  // to keep the groups as written, neither resolving names nor removing the overlap.
  quad.Groups = {{"Red", {1}}, {"Blue", {0, 1}}};

  TLoaded3DS db(ModelFile3DS({red}, {quad}).Bytes());
  ASSERT_EQ(db.File.Materials().MaterialCount(), 1);
  const TMaterial3DS &m = *db.File.Materials().MaterialAt(0);
  EXPECT_EQ(m.NameText, "Red");
  // The file holds the colour as bytes: 0.2 * 255 = 51, which comes back as 51 / 255.
  EXPECT_EQ(m.AmbientColor, (TRGB3DS{51 / 255.0f, 0, 0}));
  EXPECT_EQ(m.DiffuseColor, (TRGB3DS{1, 0, 0}));
  EXPECT_EQ(m.SpecularColor, (TRGB3DS{1, 1, 1}));
  EXPECT_FLOAT_EQ(m.ShininessPct, 0.40f);
  EXPECT_FLOAT_EQ(m.ShinStrengthPct, 0.25f);
  EXPECT_FLOAT_EQ(m.TransparencyPct, 0.10f);
  EXPECT_TRUE(m.DoubleSided);
  EXPECT_EQ(m.TextureMap.MapBitmap.ImageFileName, "hull.jpg");
  EXPECT_FLOAT_EQ(m.TextureMap.MapBitmap.Amount, 0.8f);
  // The test sets no wire thickness, shading mode or bump map, so this and the next two checks pin
  // the values a material has without them.
  EXPECT_EQ(m.WireThickness, 1.0f);
  EXPECT_EQ(m.ShadingMode, 3);
  EXPECT_EQ(m.BumpMap.MapBitmap.ImageFileName, "");

  ASSERT_EQ(db.File.Objects().MeshCount(), 1);
  const TMesh3DS &mesh = *db.File.Objects().MeshAt(0);
  EXPECT_EQ(mesh.NameText, "Quad");
  EXPECT_FALSE(mesh.Hidden);
  EXPECT_EQ(mesh.VertexCount, 4);
  EXPECT_EQ(mesh.VertexList.at(3), (TTriple3DS{0, 3, -1}));
  EXPECT_EQ(mesh.TexVertexCount, 4);
  EXPECT_EQ(mesh.TexVertexList.at(2), (TUV3DS{1, 1}));
  EXPECT_EQ(mesh.FaceCount, 2);
  EXPECT_EQ(mesh.FaceList.at(1), (TTriangle3DS{0, 2, 3, 7}));
  ASSERT_TRUE(mesh.SmoothMaskList.has_value());
  EXPECT_EQ(*mesh.SmoothMaskList, (std::vector<std::uint32_t>{1, 3}));
  ASSERT_EQ(mesh.MaterialGroupCount, 2);
  EXPECT_EQ(mesh.MaterialGroupList[0].NameText, "Red");
  EXPECT_EQ(mesh.MaterialGroupList[0].FaceIndexList, (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(mesh.MaterialGroupList[1].NameText, "Blue");
  EXPECT_EQ(mesh.MaterialGroupList[1].FaceCount, 2);
  EXPECT_EQ(mesh.MeshMatrix[0], 1.0f);
  // Records are read once and kept.
  EXPECT_EQ(db.File.Objects().MeshAt(0), &mesh);
  // The lower-case name has to lead to the very record MaterialAt returned, not to a second copy
  // of it.
  EXPECT_EQ(db.File.Materials().MaterialByName("red"), &m);
}

// The list of masks is fitted to the number of faces, here three. A short list is filled up with
// zeros, so {5} reads as {5, 0, 0}. A long one is cut, so {1, 2, 4, 8} loses its 8. A mesh without
// smoothing has no list at all, rather than a list of zeros.
TEST(Database3DS, SmoothingMasksAreOnePerFace) {
  struct TCase {
    std::vector<std::uint32_t> Written;
    std::vector<std::uint32_t> Read;
  };
  for (const TCase &c : {TCase{{5}, {5, 0, 0}}, TCase{{1, 2, 4, 8}, {1, 2, 4}}}) {
    TMeshSpec3DS mesh = Triangle("t");
    mesh.Faces = {{0, 1, 2, 0}, {0, 1, 2, 0}, {0, 1, 2, 0}};
    mesh.SmoothGroups = c.Written;
    TLoaded3DS db(ModelFile3DS({}, {mesh}).Bytes());
    // SmoothMaskList is an optional, and an empty one never equals a vector, so this also checks
    // that the list is present.
    EXPECT_EQ(db.File.Objects().MeshAt(0)->SmoothMaskList, c.Read);
  }
  TLoaded3DS without(ModelFile3DS({}, {Triangle("t")}).Bytes());
  EXPECT_FALSE(without.File.Objects().MeshAt(0)->SmoothMaskList.has_value());
}

// Mesh indices count meshes, not named objects. The camera comes first in the file, yet the mesh
// after it has index 0.
TEST(Database3DS, OnlyNamedObjectsWithAMeshAreMeshes) {
  TChunkWriter3DS camera(NamedObject);
  // The 32 bytes match the camera's layout of two triples and two singles: 8 values of 4 bytes.
  camera.String("Camera01").Add(TChunkWriter3DS(Camera).Raw(std::vector<std::uint8_t>(32, 0)));
  TMeshSpec3DS hidden = Triangle("Second");
  hidden.Hidden = true;
  TLoaded3DS db(ModelWithSection({std::move(camera), NamedObjectChunk3DS(hidden)}));
  ASSERT_EQ(db.File.Objects().MeshCount(), 1);
  EXPECT_EQ(db.File.Objects().MeshAt(0)->NameText, "Second");
  EXPECT_TRUE(db.File.Objects().MeshAt(0)->Hidden);
  EXPECT_EQ(ErrorOf([&] { db.File.Objects().MeshAt(1); }), "Invalid index 1.");
  // MeshAt throws for an index past the end, while MeshByIndex reports nothing and clears the
  // record. The stale name makes that clearing visible.
  TMesh3DS past;
  past.NameText = "stale";
  db.File.MeshByIndex(1, past);
  EXPECT_EQ(past.NameText, "") << "an index past the meshes leaves the record cleared";
}

TEST(Database3DS, MeshOneLevelDeeperIsCountedButCannotBeRead) {
  TChunkWriter3DS object(NamedObject);
  // 0x2D2D groups sub-chunks, so the walk finds the mesh inside it.
  object.String("Deep").Add(TChunkWriter3DS(0x2D2D).Add(TriangleMeshChunk3DS(Triangle("Deep"))));
  TLoaded3DS db(ModelWithSection({std::move(object)}));
  EXPECT_EQ(db.File.Objects().MeshCount(), 1);
  EXPECT_EQ(ErrorOf([&] { db.File.Objects().MeshAt(0); }), S3DSWrongObject);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // message starts with this text.
  EXPECT_EQ(std::string(S3DSWrongObject).rfind("The Name passed to the functions exists", 0), 0u);
}

// The sub-chunks are judged when the material is read, not when the file is loaded: the database
// is built outside ErrorOf, and only MaterialAt may fail.
TEST(Database3DS, MaterialSubChunksOutsideTheReaderAreInvalid) {
  struct TCase {
    std::uint16_t Id;
    bool Valid;
  };
  for (const TCase &c :
       {TCase{0xA054, false}, TCase{0xA082, true}, TCase{0x8010, true}, TCase{0xA323, false}}) {
    TLoaded3DS db(ModelWithSection({Material("M", {TChunkWriter3DS(c.Id).Raw({1, 2})})}));
    const std::string error = ErrorOf([&] { db.File.Materials().MaterialAt(0); });
    EXPECT_EQ(error, c.Valid ? "" : S3DSInvalidChunk) << std::hex << c.Id;
  }
  // ReadMaterial is handed the section instead of a material entry, which has to give the same
  // error as a bad sub-chunk.
  TLoaded3DS db(ModelWithSection({Material("M", {})}));
  TMaterial3DS record;
  EXPECT_EQ(ErrorOf([&] { db.File.ReadMaterial(SearchChunk(&db.Root(), MeshSection), record); }),
            S3DSInvalidChunk);
}

// The kind of the colour chunk decides, not its place. LinearColor24 is taken over ColorF and
// Color24 even when it is written first, and ColorF is taken over the Color24 before it.
// LinearColorF alone leaves the colour black.
TEST(Database3DS, LaterColourChunksWin) {
  struct TCase {
    const char *Name;
    std::vector<std::uint16_t> Kinds;
    TRGB3DS Expected;
  };
  // 0x0011 holds 255,0,0; 0x0010 holds 0,1,0; 0x0012 holds 0,0,255; 0x0013 holds 0.5s.
  const std::vector<TCase> cases = {
      {"bytes then linear bytes", {Color24, LinearColor24}, {0, 0, 1}},
      {"linear bytes then bytes", {LinearColor24, Color24}, {0, 0, 1}},
      {"bytes and singles", {Color24, ColorF}, {0, 1, 0}},
      {"all three", {LinearColor24, ColorF, Color24}, {0, 0, 1}},
      {"linear singles are not used", {LinearColorF}, {0, 0, 0}},
  };
  for (const TCase &c : cases) {
    TChunkWriter3DS diffuse(MaterialDiffuse);
    for (std::uint16_t kind : c.Kinds) {
      if (kind == Color24)
        diffuse.Add(Color(Color24, 255, 0, 0));
      else if (kind == LinearColor24)
        diffuse.Add(Color(LinearColor24, 0, 0, 255));
      else
        diffuse.Add(std::move(TChunkWriter3DS(kind)
                                  .Single(kind == ColorF ? 0 : 0.5f)
                                  .Single(kind == ColorF ? 1 : 0.5f)
                                  .Single(kind == ColorF ? 0 : 0.5f)));
    }
    TLoaded3DS withColour(ModelWithSection({Material("M", {std::move(diffuse)})}));
    EXPECT_EQ(withColour.File.Materials().MaterialAt(0)->DiffuseColor, c.Expected) << c.Name;
  }
}

TEST(Database3DS, TransparencyFalloffInFlipsTheTransparencyReadSoFar) {
  // Builds a material with a transparency of 50 percent and the flag before or after it, and
  // returns the value read. The number is returned rather than the record, because db ends with
  // the lambda.
  auto transparency = [](bool flagAfter) {
    std::vector<TChunkWriter3DS> subs;
    if (!flagAfter)
      subs.push_back(TChunkWriter3DS(MaterialTransFalloffIn));
    subs.push_back(PercentChunk3DS(MaterialTransparency, 50));
    if (flagAfter)
      subs.push_back(TChunkWriter3DS(MaterialTransFalloffIn));
    TLoaded3DS db(ModelWithSection({Material("M", std::move(subs))}));
    return db.File.Materials().MaterialAt(0)->TransparencyPct;
  };
  // With the flag last, 0.5 has already been read and becomes -0.5. With the flag first, only the
  // initial 0 is there to negate, and the percentage read afterwards sets 0.5.
  EXPECT_FLOAT_EQ(transparency(true), -0.5f);
  EXPECT_FLOAT_EQ(transparency(false), 0.5f);
}

TEST(Database3DS, PercentagesAsIntegersOrSingles) {
  TChunkWriter3DS single(MaterialShininess);
  // A single is taken as the fraction itself, whereas an integer percentage is divided by 100, as
  // 40 becomes 0.40 in the first test. The shininess strength chunk has no percentage inside and
  // has to read as 0.
  single.Add(TChunkWriter3DS(FloatPercentage).Single(0.75f));
  TLoaded3DS db(
      ModelWithSection({Material("M", {std::move(single), TChunkWriter3DS(MaterialShinStrength)})}));
  EXPECT_FLOAT_EQ(db.File.Materials().MaterialAt(0)->ShininessPct, 0.75f);
  EXPECT_FLOAT_EQ(db.File.Materials().MaterialAt(0)->ShinStrengthPct, 0.0f);
}

// In a library the mesh count is simply 0, but asking for a mesh is an error that names the wrong
// kind of database. A caller that loops up to the count never meets it.
TEST(Database3DS, MaterialLibraryHasMaterialsButNoMeshes) {
  TLoaded3DS db(ModelWithSection({Material("Stone", {}), Material("Wood", {})}, MaterialLibrary));
  EXPECT_EQ(db.Root().ChunkID, MaterialLibrary);
  ASSERT_EQ(db.File.Materials().MaterialCount(), 2);
  EXPECT_EQ(db.File.Materials().MaterialAt(1)->NameText, "Wood");
  EXPECT_EQ(db.File.Objects().MeshCount(), 0);
  TMesh3DS mesh;
  EXPECT_EQ(ErrorOf([&] { db.File.MeshByIndex(0, mesh); }), S3DSWrongDatabase);
}

TEST(Database3DS, MaterialByNameIgnoresCaseAndTakesTheFirst) {
  // Only the first of the two names that differ in case is two-sided, so DoubleSided tells which
  // entry was found.
  TLoaded3DS db(ModelWithSection({Material("Chrome", {TChunkWriter3DS(MaterialTwoSided)}),
                                  Material("CHROME", {}), Material("Glass", {})}));
  TMaterial3DS *found = db.File.Materials().MaterialByName("chrome");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->NameText, "Chrome");
  EXPECT_TRUE(found->DoubleSided);
  EXPECT_EQ(db.File.Materials().MaterialByName("glass")->NameText, "Glass");
  // The whole name has to match; the beginning of "Glass" is not enough.
  EXPECT_EQ(db.File.Materials().MaterialByName("Glas"), nullptr);
  EXPECT_EQ(ErrorOf([&] { db.File.Materials().MaterialAt(3); }), "Invalid index 3.");
  EXPECT_EQ(ErrorOf([&] { db.File.Materials().MaterialAt(-1); }), "Invalid index -1.");
}

// An entry without a name still counts and takes an index, with "" as its name. Were it left out
// of the name list, "named" would be found at place 0 and lead to the wrong entry.
TEST(Database3DS, MaterialWithoutANameKeepsItsPlace) {
  TChunkWriter3DS unnamed(MaterialEntry);
  unnamed.Add(PercentChunk3DS(MaterialShininess, 20));
  TLoaded3DS db(ModelWithSection({std::move(unnamed), Material("Named", {})}));
  ASSERT_EQ(db.File.Materials().MaterialCount(), 2);
  EXPECT_EQ(db.File.Materials().MaterialAt(0)->NameText, "");
  EXPECT_FLOAT_EQ(db.File.Materials().MaterialAt(0)->ShininessPct, 0.2f);
  EXPECT_EQ(db.File.Materials().MaterialByName("named"), db.File.Materials().MaterialAt(1));
}

TEST(Database3DS, TilingWordSetsTheMapModes) {
  struct TCase {
    std::uint16_t Word;
    int TilingMode, FilterMode, TintSource;
    bool Mirrored, Inverted, AlphaIgnored;
  };
  // Tiling depends on two bits together: 0x01 alone gives mode 2, 0x11 gives mode 1, and 0x10
  // alone changes nothing. For the tint source 0x40 counts 1 and 0x80 counts 2, so 0xC0 gives 3,
  // but 0x200 gives 4 whether or not 0x40 is set. The word 0x002A sets three bits and changes
  // three settings at once, so a failure there does not tell which bit was misread.
  const std::vector<TCase> cases = {
      {0x0000, 0, 0, 0, false, false, false}, {0x0011, 1, 0, 0, false, false, false},
      {0x0001, 2, 0, 0, false, false, false}, {0x0010, 0, 0, 0, false, false, false},
      {0x00C0, 0, 0, 3, false, false, false}, {0x0080, 0, 0, 2, false, false, false},
      {0x0240, 0, 0, 4, false, false, false}, {0x0040, 0, 0, 1, false, false, false},
      {0x0200, 0, 0, 4, false, false, false}, {0x002A, 0, 1, 0, true, true, false},
      {0x0100, 0, 0, 0, false, false, true},
  };
  for (const TCase &c : cases) {
    TChunkWriter3DS map(TextureMap);
    map.Add(TChunkWriter3DS(MapTiling).Word(c.Word));
    TLoaded3DS db(ModelWithSection({Material("M", {std::move(map)})}));
    const TBitmap3DS &bitmap = db.File.Materials().MaterialAt(0)->TextureMap.MapBitmap;
    EXPECT_EQ(bitmap.TilingMode, c.TilingMode) << std::hex << c.Word;
    EXPECT_EQ(bitmap.FilterMode, c.FilterMode) << std::hex << c.Word;
    EXPECT_EQ(bitmap.TintSource, c.TintSource) << std::hex << c.Word;
    EXPECT_EQ(bitmap.Mirrored, c.Mirrored) << std::hex << c.Word;
    EXPECT_EQ(bitmap.Inverted, c.Inverted) << std::hex << c.Word;
    EXPECT_EQ(bitmap.AlphaIgnored, c.AlphaIgnored) << std::hex << c.Word;
  }
}

TEST(Database3DS, MapSettingsBumpStrengthProcedureDataAndAutoReflection) {
  TChunkWriter3DS bump(BumpMap);
  bump.Add(TChunkWriter3DS(IntPercentage).Short(30));
  bump.Add(TChunkWriter3DS(MapFileName).String("bumps.png"));
  bump.Add(TChunkWriter3DS(MapScaleU).Single(2));
  bump.Add(TChunkWriter3DS(MapOffsetV).Single(0.25f));
  bump.Add(Color(MapTintFirst, 255, 0, 255));
  // The map already has an amount of 30 percent from its IntPercentage. The bump percentage
  // replaces it, and its sign is kept: -40 reads as -0.4.
  bump.Add(TChunkWriter3DS(BumpPercent).Short(-40));
  TChunkWriter3DS cubic(AutoCubicMap);
  cubic.Byte(0).Byte(0).Word(0x0010).Integer(256).Integer(4);
  TLoaded3DS db(
      ModelWithSection({Material("M", {std::move(bump), TChunkWriter3DS(BumpMapData).Raw({9, 8, 7}),
                                       std::move(cubic), std::move(TChunkWriter3DS(MaterialShading).Short(1)),
                                       TChunkWriter3DS(MaterialWireSize).Single(2.5f)})}));
  const TMaterial3DS &m = *db.File.Materials().MaterialAt(0);
  const TBitmap3DS &b = m.BumpMap.MapBitmap;
  EXPECT_EQ(b.ImageFileName, "bumps.png");
  EXPECT_FLOAT_EQ(b.Amount, -0.4f);
  EXPECT_EQ(b.ScaleU, 2.0f);
  // No V scale and no second tint are written, so these show what a map has without them: scale 1
  // and white.
  EXPECT_EQ(b.ScaleV, 1.0f);
  EXPECT_EQ(b.OffsetV, 0.25f);
  EXPECT_EQ(b.TintFirst, (TRGB3DS{1, 0, 1}));
  EXPECT_EQ(b.TintSecond, (TRGB3DS{1, 1, 1}));
  EXPECT_EQ(b.ProcedureDataSize, 3);
  EXPECT_EQ(b.ProcedureData, (TBytes3DS{9, 8, 7}));
  EXPECT_TRUE(m.ReflectMap.HasAutoReflection);
  EXPECT_FALSE(m.ReflectMap.AutoMap.OnlyFirstFrame);
  EXPECT_TRUE(m.ReflectMap.AutoMap.FlatMirrored);
  EXPECT_EQ(m.ReflectMap.AutoMap.CubeMapSize, 256);
  EXPECT_EQ(m.ReflectMap.AutoMap.FrameInterval, 4);
  EXPECT_EQ(m.ShadingMode, 1);
  EXPECT_EQ(m.WireThickness, 2.5f);
}

// Before a load, the queries for a mesh or a material chunk throw, while the counts are just 0.
TEST(Database3DS, QueriesNeedALoadedDatabase) {
  TFile3DS file;
  TMesh3DS mesh;
  EXPECT_EQ(ErrorOf([&] { file.MeshByIndex(0, mesh); }), S3DSNoDatabase);
  EXPECT_EQ(ErrorOf([&] { file.MaterialChunk(0); }), S3DSNoDatabase);
  EXPECT_EQ(file.Materials().MaterialCount(), 0);
  EXPECT_EQ(file.Objects().MeshCount(), 0);
}

TEST(Database3DS, ReloadingForgetsEverythingOfTheFirstStream) {
  TLoaded3DS db(ModelFile3DS({}, {Triangle("First")}).Bytes());
  // Reading the mesh makes the database keep a record for index 0. Without this step the reload
  // would have no old record to forget.
  ASSERT_EQ(db.File.Objects().MeshAt(0)->NameText, "First");
  TMemoryStream second(ModelFile3DS({}, {Triangle("A"), Triangle("B")}).Bytes());
  db.File.ReadFromStream(second);
  ASSERT_EQ(db.File.Objects().MeshCount(), 2);
  EXPECT_EQ(db.File.Objects().MeshAt(1)->NameText, "B");
}

TEST(Database3DS, CountsPastTheirChunkAreCorruptChunks) {
  TChunkWriter3DS vertices(VertexList);
  // The count claims 1000 vertices, 12000 bytes of singles, but only one vertex of 12 bytes
  // follows. Loading still succeeds; the error comes when the mesh is read, and it has to name the
  // chunk and the count.
  vertices.Word(1000).Triple({1, 2, 3});
  TChunkWriter3DS object(NamedObject);
  object.String("bad").Add(TChunkWriter3DS(TriangleMesh).Add(std::move(vertices)));
  TLoaded3DS db(ModelWithSection({std::move(object)}));
  const std::string error = ErrorOf([&] { db.File.Objects().MeshAt(0); });
  EXPECT_NE(error.find("Invalid chunk 0x4110"), std::string::npos) << error;
  EXPECT_NE(error.find("count 1000"), std::string::npos) << error;
}

TEST(Database3DS, KeyFrameNodesGetTheirParentsNames) {
  // Makes one node that names its parent by id, with -1 for none. An empty instance writes no
  // InstanceName chunk at all.
  auto node = [](std::uint16_t kind, const std::string &name, std::int16_t parent, std::int16_t id,
                 const std::string &instance) {
    TChunkWriter3DS chunk(kind);
    chunk.Add(TChunkWriter3DS(NodeId).Short(id));
    chunk.Add(TChunkWriter3DS(NodeHeader).String(name).Word(0).Word(0).Short(parent));
    if (!instance.empty())
      chunk.Add(TChunkWriter3DS(InstanceName).String(instance));
    return chunk;
  };
  TChunkWriter3DS keyFrames(KeyFrameSection);
  keyFrames.Add(node(ObjectNode, "Body", -1, 0, "left"));
  keyFrames.Add(node(ObjectNode, "Wing", 0, 1, ""));
  keyFrames.Add(node(CameraNode, "Cam", 1, 2, ""));
  // No node has the id 7, so this one must be left without a parent name instead of causing an
  // error.
  keyFrames.Add(node(ObjectNode, "Orphan", 7, 3, ""));
  TChunkWriter3DS top(ModelFile);
  top.Add(TChunkWriter3DS(MeshSection)).Add(std::move(keyFrames));
  TLoaded3DS db(top.Bytes());

  std::vector<TNodeList> nodes = db.File.BuildNodeList();
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].NodeName, "Body");
  EXPECT_EQ(nodes[0].InstanceName, "left");
  EXPECT_EQ(nodes[1].ParentNodeID, 0);
  EXPECT_EQ(nodes[2].NodeTag, CameraNode);

  std::vector<std::string> parentNames;
  TChunkNode3DS *section = SearchChunk(&db.Root(), KeyFrameSection);
  for (TChunkNode3DS *n = section->FirstChild.get(); n; n = n->NextSibling.get()) {
    // The test writes no ParentName chunks, so a name found here was put there by the reader. A
    // node without one adds "-", which keeps one entry for each node.
    const std::string *name = ChunkValue<std::string>(SearchChunk(SearchChunk(n, NodeHeader), ParentName));
    parentNames.push_back(name ? *name : "-");
  }
  // A parent with an instance name is given as name, dot, instance, hence "Body.left" for Wing.
  // Wing has no instance, so Cam gets the plain "Wing". Body has no parent, and the parent of
  // Orphan does not exist.
  EXPECT_EQ(parentNames, (std::vector<std::string>{"-", "Body.left", "Wing", "-"}));
}
