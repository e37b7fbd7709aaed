// 3DS files turned into mesh objects and library materials.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include "FileFormats/Internal/Utils3DS.h"
#include "MeshFixtures.h"
#include "PictureFixtures.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// The cast is to a reference, so a group of another class throws std::bad_cast and fails the test
// instead of being misread. The indexes are copied into a plain vector so that they compare
// directly with an expected list.
std::vector<int> Indexes(const TFaceGroup *group) {
  const auto &list = dynamic_cast<const TFGVertexIndexList &>(*group).PositionIndexes;
  return {list.begin(), list.end()};
}

// Compares axis by axis within 1e-5, since normalized vectors carry rounding that an exact
// comparison would reject. The label and the axis number tell which element of a loop failed.
void ExpectNear(const TAffineVector &actual, const TAffineVector &expected, const std::string &what) {
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(actual[axis], expected[axis], 1e-5f) << what << " axis " << axis;
}

TMaterialSpec3DS NamedMaterial(const std::string &name, const std::string &texture = "") {
  TMaterialSpec3DS material;
  material.Name = name;
  material.TextureFile = texture;
  return material;
}

TAffineVector Unit(float x, float y, float z) { return VectorNormalize(TAffineVector{x, y, z}); }

// A folder of its own for files a test writes.
class TScratchDir {
public:
  // The process id keeps test processes that run side by side out of each other's files. Two
  // objects alive in one process would share the folder, and the first one destroyed would empty
  // it for both.
  TScratchDir() : path_(fs::temp_directory_path() / ("mesh-3ds-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~TScratchDir() { fs::remove_all(path_); }
  std::string File(const std::string &name) const { return (path_ / name).string(); }

private:
  fs::path path_;
};

// The picture is 4 x 4 pixels, a size the texture test checks later to prove that this file was
// decoded.
std::string WritePicture(const TScratchDir &dir, const std::string &name) {
  const std::string path = dir.File(name);
  SaveBytes3DS(path, EncodePNG(ColourImage(4, 4)));
  return path;
}

} // namespace

struct TSmoothingCase {
  const char *Name;
  // Without a value the square keeps the smoothing groups that SquareMesh3DS gave it, which is how
  // the case without a smoothing chunk is made. Otherwise there is one mask for each of the two
  // faces.
  std::optional<std::vector<std::uint32_t>> Masks;
  int Positions;
  // Position indexes in face order, three to a face. In 0, 1, 2, 4, 5, 3 the second face, whose
  // corners are 0, 2 and 3, uses copies 4 and 5 for corners 0 and 2, which the first face has
  // taken, and keeps the unused 3. That gives 4 + 2 = 6 positions.
  std::vector<int> Indexes;
};

class SmoothingGroups : public testing::TestWithParam<TSmoothingCase> {};

// Both faces of the square face +Z: whether they share corners is the smoothing masks' doing.
TEST_P(SmoothingGroups, DecideWhichCornersShareAPosition) {
  const TSmoothingCase &c = GetParam();
  // Inverting may turn the normals but must not change which corners are shared, so both
  // orientations are held to the same counts and indexes.
  for (const TMeshNormalsOrientation orientation :
       {TMeshNormalsOrientation::mnoDefault, TMeshNormalsOrientation::mnoInvert}) {
    TMeshSpec3DS square = SquareMesh3DS();
    if (c.Masks)
      square.SmoothGroups = *c.Masks;
    TGLFreeForm mesh(nullptr);
    mesh.SetNormalsOrientation(orientation);
    LoadModel3DS(mesh, {}, {square});

    // An ASSERT rather than an EXPECT, because the lines below take the first mesh object and need
    // it to exist.
    ASSERT_EQ(mesh.MeshList().Count(), 1);
    const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
    EXPECT_EQ(mo.MeshName, "Square");
    EXPECT_EQ(mo.DrawMode, TMeshObjectDrawMode::odmFaceGroups);
    EXPECT_EQ(mo.Positions.Count(), c.Positions);
    EXPECT_EQ(mo.VertexNormals.Count(), c.Positions);
    ASSERT_EQ(mo.Groups.Count(), 1);
    EXPECT_EQ(Indexes(mo.Groups.ItemAt(0)), c.Indexes);
    EXPECT_EQ(mo.Groups.ItemAt(0)->MaterialKey, "");
    // The square is wound counter-clockwise in the plane Z = 0: (1, 0, 0) x (1, 1, 0) = (0, 0, 1).
    // Its normal is therefore +Z by default and -Z when inverted.
    const float z = orientation == TMeshNormalsOrientation::mnoDefault ? 1 : -1;
    for (int i = 0; i < mo.VertexNormals.Count(); ++i)
      ExpectNear(mo.VertexNormals[i], {0, 0, z}, "normal " + std::to_string(i));
    // Every copy stands where its original stands.
    const std::vector<TAffineVector> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                                {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Goes through the indexes, so a copy is checked against the corner it serves: in the split
    // cases the fourth index is 4, and position 4 must be (0, 0, 0) again.
    for (std::size_t k = 0; k < c.Indexes.size(); ++k)
      EXPECT_EQ(mo.Positions[c.Indexes[k]], corners[k]) << "corner " << k;
  }
}

// Faces share corners when the lowest set bits of their masks agree, not when the masks merely
// overlap. Masks 3 and 1 both have lowest bit 1 and share; 2 and 3 have bit 2 in common, but their
// lowest bits are 2 and 1, so they split. A mask of 0 shares nothing.
INSTANTIATE_TEST_SUITE_P(
    Square, SmoothingGroups,
    testing::Values(TSmoothingCase{"NoSmoothingChunk", std::nullopt, 6, {0, 1, 2, 4, 5, 3}},
                    TSmoothingCase{"SameGroup", std::vector<std::uint32_t>{1, 1}, 4, {0, 1, 2, 0, 2, 3}},
                    TSmoothingCase{"OtherGroups", std::vector<std::uint32_t>{1, 2}, 6, {0, 1, 2, 4, 5, 3}},
                    TSmoothingCase{"SameLowestBit", std::vector<std::uint32_t>{3, 1}, 4, {0, 1, 2, 0, 2, 3}},
                    TSmoothingCase{"OtherLowestBit", std::vector<std::uint32_t>{2, 3}, 6, {0, 1, 2, 4, 5, 3}},
                    TSmoothingCase{
                        "UnsmoothedAfterSmoothed", std::vector<std::uint32_t>{1, 0}, 6, {0, 1, 2, 4, 5, 3}}),
    [](const testing::TestParamInfo<TSmoothingCase> &info) { return info.param.Name; });

TEST(File3DSConversion, SmoothedCornersSumTheFaceNormalsWeightedByArea) {
  // A fold: the second face rises towards its last corner.
  TMeshSpec3DS fold = SquareMesh3DS("Fold");
  // Lifting the last corner tilts the second face alone: (1, 1, 0) x (0, 1, 1) = (1, -1, 1). The
  // first face stays flat.
  fold.Vertices[3] = {0, 1, 1};
  fold.SmoothGroups = {1, 1};
  TGLFreeForm mesh(nullptr);
  LoadModel3DS(mesh, {}, {fold});
  const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
  ASSERT_EQ(mo.Positions.Count(), 4);
  // First face (area 1/2): (0, 0, 1); second (area sqrt(3)/2): (1, -1, 1).
  ExpectNear(mo.VertexNormals[0], Unit(1, -1, 2), "shared corner 0");
  // Summing unit normals without the area weight would give about (0.58, -0.58, 1.58), an X to Z
  // ratio of 0.37 instead of 0.5, so the two methods cannot be confused within the tolerance.
  ExpectNear(mo.VertexNormals[2], Unit(1, -1, 2), "shared corner 2");
  ExpectNear(mo.VertexNormals[1], {0, 0, 1}, "corner of the first face only");
  ExpectNear(mo.VertexNormals[3], Unit(1, -1, 1), "corner of the second face only");
}

TEST(File3DSConversion, FacesThatCancelOutOrHaveNoAreaStillGiveUnitNormals) {
  // Two faces back to back in one smoothing group: their normals sum to nothing at the
  // shared corners, which take the first face's normal. A face without area has no normal of
  // its own; its corners point up.
  TMeshSpec3DS backToBack;
  backToBack.Name = "Card";
  backToBack.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  // The first two faces have the same corners in opposite order, hence equal areas and opposite
  // normals. The third uses one vertex three times, so its cross product is zero.
  backToBack.Faces = {{0, 1, 2, 0}, {0, 2, 1, 0}, {3, 3, 3, 0}};
  // The face without area has a group of its own, which keeps it apart from the pair that cancels
  // out.
  backToBack.SmoothGroups = {1, 1, 2};
  TGLFreeForm mesh(nullptr);
  LoadModel3DS(mesh, {}, {backToBack});
  const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
  ASSERT_EQ(mo.VertexNormals.Count(), mo.Positions.Count());
  for (int i = 0; i < mo.VertexNormals.Count(); ++i) {
    const TAffineVector &n = mo.VertexNormals[i];
    // Dividing a zero sum by its length would give NaN, so finiteness is asserted before the
    // length is measured.
    ASSERT_TRUE(std::isfinite(n.X) && std::isfinite(n.Y) && std::isfinite(n.Z)) << "vertex " << i;
    EXPECT_NEAR(VectorLength(n), 1, 1e-6f) << "vertex " << i;
  }
  // Vertex 1 is shared by both faces as well, so its normal is a fallback too. The check on Z
  // leaves the sign open, and vertex 0 must then agree with it.
  const TAffineVector firstFace = mo.VertexNormals[1];
  EXPECT_NEAR(std::fabs(firstFace.Z), 1, 1e-6f) << "the first face's normal, along Z";
  ExpectNear(mo.VertexNormals[0], firstFace, "a shared corner takes the first face's normal");
  ExpectNear(mo.VertexNormals[3], {0, 0, 1}, "a corner of a face without area points up");
}

TEST(File3DSConversion, CopiedPositionsCopyTheirTextureCoordinates) {
  TMeshSpec3DS square = SquareMesh3DS();
  // No smoothing groups are set, so the second face gets copies of corners 0 and 2 as positions 4
  // and 5. Their texture coordinates must be (0, 0) and (1, 1) again, with a zero third component.
  square.TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  TGLFreeForm mesh(nullptr);
  LoadModel3DS(mesh, {}, {square});
  const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
  ASSERT_EQ(mo.TextureCoords.Count(), 6);
  const std::vector<TAffineVector> expected = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                               {0, 1, 0}, {0, 0, 0}, {1, 1, 0}};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(mo.TextureCoords[i], expected[static_cast<std::size_t>(i)]) << i;
}

TEST(File3DSConversion, HiddenAndTwoVertexObjectsMakeNoMeshObject) {
  TMeshSpec3DS hidden = SquareMesh3DS("Hidden");
  hidden.Hidden = true;
  TMeshSpec3DS line;
  line.Name = "Line";
  line.Vertices = {{0, 0, 0}, {1, 0, 0}};
  TGLFreeForm mesh(nullptr);
  // The visible square comes last, so a count of one also shows that the skipped objects neither
  // stop the load nor leave an empty mesh object behind.
  LoadModel3DS(mesh, {}, {hidden, line, SquareMesh3DS("Shown")});
  ASSERT_EQ(mesh.MeshList().Count(), 1);
  EXPECT_EQ(mesh.MeshList().ItemAt(0)->MeshName, "Shown");
}

TEST(File3DSConversion, MaterialGroupsBecomeFaceGroupsAndNewMaterialsJoinTheLibrary) {
  TGLMaterialLibrary library(nullptr);
  TGLLibMaterial &existing = *library.AddMaterial("R");
  // A copy, not a reference: a reference would follow the material through the load and always
  // compare equal to itself.
  const TFaceProperties kept = existing.Material().FrontProperties();
  TMaterialSpec3DS r = NamedMaterial("R");
  r.Diffuse = {1, 0, 0};
  TMaterialSpec3DS b = NamedMaterial("B");
  b.Ambient = {0.1f, 0.2f, 0.3f};
  b.Diffuse = {0, 0, 1};
  b.Specular = {0.4f, 0.6f, 0.8f};
  // At 50 percent the specular factor is 1 - 0.5 = 0.5: red 0.4 becomes 0.2, blue 0.8 becomes 0.4
  // and alpha 1 becomes 0.5.
  b.ShininessPercent = 50;
  b.ShinStrengthPercent = 25;
  TMeshSpec3DS square = SquareMesh3DS();
  // The groups list the faces in reverse. Face groups follow the order of the groups, while
  // corners are split in face order, so the first group holds face 1 with its copies: 4, 5, 3.
  square.Groups = {{"R", {1}}, {"B", {0}}};
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  LoadModel3DS(mesh, {r, b}, {square});

  const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
  ASSERT_EQ(mo.Groups.Count(), 2);
  EXPECT_EQ(mo.Groups.ItemAt(0)->MaterialKey, "R");
  EXPECT_EQ(mo.Groups.ItemAt(1)->MaterialKey, "B");
  EXPECT_EQ(Indexes(mo.Groups.ItemAt(0)), (std::vector<int>{4, 5, 3}));
  EXPECT_EQ(Indexes(mo.Groups.ItemAt(1)), (std::vector<int>{0, 1, 2}));

  ASSERT_EQ(library.Count(), 2);
  EXPECT_EQ(existing.Material().FrontProperties(), kept)
      << "a material already in the library stays as it is";
  const TGLLibMaterial &added = *library.LibMaterialByName("B");
  const TFaceProperties &front = added.Material().FrontProperties();
  EXPECT_NEAR(front.Ambient.R, 0.1f, 0.005f);
  EXPECT_NEAR(front.Ambient.B, 0.3f, 0.005f);
  EXPECT_EQ(front.Diffuse, (TColorVector{0, 0, 1, 1}));
  // Specular scaled by 1 - shininess, alpha too; shininess from the strength.
  EXPECT_NEAR(front.Specular.R, 0.2f, 0.005f);
  EXPECT_NEAR(front.Specular.B, 0.4f, 0.005f);
  EXPECT_FLOAT_EQ(front.Specular.A, 0.5f);
  EXPECT_EQ(front.Shininess, 96);
  EXPECT_TRUE(added.Material().Texture().Disabled());
}

TEST(File3DSConversion, WithoutLibraryKeysAreEmptyButMaterialsMustExist) {
  TMeshSpec3DS square = SquareMesh3DS();
  square.Groups = {{"A", {0}}, {"B", {1}}};
  TGLFreeForm mesh(nullptr);
  LoadModel3DS(mesh, {NamedMaterial("A"), NamedMaterial("B")}, {square});
  const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
  ASSERT_EQ(mo.Groups.Count(), 2);
  EXPECT_EQ(mo.Groups.ItemAt(0)->MaterialKey, "");
  EXPECT_EQ(mo.Groups.ItemAt(1)->MaterialKey, "");

  TGLFreeForm other(nullptr);
  try {
    // The second group names B, which this file does not define. The check applies even though no
    // library is set and the keys would stay empty.
    LoadModel3DS(other, {NamedMaterial("A")}, {square});
    FAIL() << "a group naming a material the file lacks must fail";
  } catch (const E3DSError &e) {
    EXPECT_NE(std::string(e.what()).find("\"B\""), std::string::npos) << e.what();
  }
}

TEST(File3DSConversion, GroupingByMaterialCanBeSwitchedOff) {
  TMeshSpec3DS square = SquareMesh3DS();
  square.Groups = {{"A", {1}}};
  GroupFacesByMaterial = false;
  TGLFreeForm mesh(nullptr);
  LoadModel3DS(mesh, {NamedMaterial("A")}, {square});
  // The switch is global. It is set back before the first assertion, because a failing ASSERT
  // leaves the test at once and would keep grouping off for later tests.
  GroupFacesByMaterial = true;
  const TMeshObject &mo = *mesh.MeshList().ItemAt(0);
  ASSERT_EQ(mo.Groups.Count(), 1);
  // The only material group names face 1, yet both faces land in a single face group, in face
  // order.
  EXPECT_EQ(Indexes(mo.Groups.ItemAt(0)), (std::vector<int>{0, 1, 2, 4, 5, 3}));
}

TEST(File3DSConversion, TexturesLoadOrAreSkippedWhenAsked) {
  TScratchDir dir;
  WritePicture(dir, "skin.png");
  TMeshSpec3DS square = SquareMesh3DS();
  square.Groups = {{"Skin", {0, 1}}};
  const std::string modelFile = dir.File("model.3ds");
  // The bytes are built in memory; modelFile supplies the folder in which the texture name is
  // looked up.
  auto load = [&](TGLFreeForm &mesh, const std::string &texture) {
    LoadModelBytes(mesh, ModelFile3DS({NamedMaterial("Skin", texture)}, {square}).Bytes(), modelFile);
  };

  // Found next to the model, whatever the working folder, in any letter case.
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  load(mesh, "SKIN.PNG");
  const TTexture &texture = library.LibMaterialByName("Skin")->Material().Texture();
  EXPECT_FALSE(texture.Disabled());
  EXPECT_EQ(texture.TextureMode(), TTextureMode::tmDecal);
  EXPECT_EQ(texture.Image().Width(), 4);

  // Missing, or refused for reaching outside the model's folder: an error, or skipped.
  for (const std::string &name :
       std::vector<std::string>{"missing.png", dir.File("skin.png"), "../skin.png"}) {
    SCOPED_TRACE(name);
    // Fresh libraries for each load: a material already in the library is left as it is, so a
    // reused one would hide what this load did with the texture.
    TGLMaterialLibrary strict(nullptr);
    TGLFreeForm failing(nullptr);
    failing.SetMaterialLibrary(&strict);
    EXPECT_THROW(load(failing, name), ETexture);

    TGLMaterialLibrary lenient(nullptr);
    TGLFreeForm skipping(nullptr);
    skipping.SetMaterialLibrary(&lenient);
    skipping.SetSkipMissingTextures(true);
    load(skipping, name);
    ASSERT_EQ(skipping.MeshList().Count(), 1);
    EXPECT_TRUE(lenient.LibMaterialByName("Skin")->Material().Texture().Disabled());
  }
}

// A texture within every limit that still does not fit in the memory left is a texture the
// model cannot have, not the end of the program. The memory limit needs a process of its own;
// the sanitizers reserve their shadow memory up front and cannot run under such a limit.
TEST(File3DSConversion, ATextureThatDoesNotFitInMemoryIsSkippedLikeAMissingOne) {
  if (BuiltWithSanitizer)
    GTEST_SKIP() << "a memory limit cannot be set under a sanitizer";
  TScratchDir dir;
  // 16384 x 16384 grey pixels in runs of 128: 4 MiB on disk, 1 GiB once decoded.
  std::vector<std::uint8_t> runs = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 8, 0x20};
  // A packet is two bytes: 0xFF marks a run of 127 + 1 = 128 pixels and 0x80 is their grey value.
  // 2^28 / 128 = 2097152 packets make the 4 MiB.
  for (int packet = 0; packet < 16384 * 16384 / 128; ++packet)
    runs.insert(runs.end(), {0xFF, 0x80});
  SaveBytes3DS(dir.File("huge.tga"), runs);
  TMeshSpec3DS square = SquareMesh3DS();
  square.Groups = {{"Skin", {0, 1}}};
  const std::vector<std::uint8_t> model = ModelFile3DS({NamedMaterial("Skin", "HUGE.TGA")}, {square}).Bytes();

  // Runs in a child process and reports by exit code: 0 when the model loaded with its texture
  // disabled, 1 for ETexture, 2 for any other result of the load, 3 when the limit could not be
  // set.
  auto loadUnderLimit = [&](bool skip) {
    // 512 MiB of address space holds the 4 MiB file but not the 1 GiB picture.
    rlimit limit{512u << 20, 512u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      std::exit(3);
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm mesh(nullptr);
    mesh.SetMaterialLibrary(&library);
    mesh.SetSkipMissingTextures(skip);
    try {
      LoadModelBytes(mesh, model, dir.File("model.3ds"));
    } catch (const ETexture &e) {
      // The death test matches its pattern against stderr, so the message has to be printed before
      // the exit.
      std::fprintf(stderr, "%s\n", e.Message().c_str());
      std::exit(1);
    }
    std::exit(mesh.MeshList().Count() == 1 &&
                      library.LibMaterialByName("Skin")->Material().Texture().Disabled()
                  ? 0
                  : 2);
  };
  // std::exit does not unwind the stack, so the child skips the destructor of dir and the folder
  // is still there for the second run.
  EXPECT_EXIT(loadUnderLimit(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(loadUnderLimit(false), testing::ExitedWithCode(1), "huge.tga: out of memory");
}

TEST(File3DSConversion, BumpMapsAddAMaterialEachTimeTheyAreAsked) {
  TScratchDir dir;
  WritePicture(dir, "bump.png");
  TChunkWriter3DS material = MaterialChunk3DS(NamedMaterial("M"));
  // The bump map chunk is added to the material by hand, so the file is put together here from its
  // sections instead of by ModelFile3DS.
  material.Add(
      TChunkWriter3DS(Chunk3DS::BumpMap).Add(TChunkWriter3DS(Chunk3DS::MapFileName).String("bump.png")));
  TMeshSpec3DS first = SquareMesh3DS("First"), second = SquareMesh3DS("Second");
  first.Groups = second.Groups = {{"M", {0, 1}}};
  TChunkWriter3DS section(Chunk3DS::MeshSection);
  section.Add(TChunkWriter3DS(Chunk3DS::MeshVersion).Integer(3)).Add(std::move(material));
  section.Add(NamedObjectChunk3DS(first)).Add(NamedObjectChunk3DS(second));
  TChunkWriter3DS file(Chunk3DS::ModelFile);
  file.Add(std::move(section));

  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  LoadModelBytes(mesh, file.Bytes(), dir.File("model.3ds"));
  // One material from the file plus one bump material for each of the two objects that use it. The
  // second gets a number, bump_M1, to keep the names apart.
  ASSERT_EQ(library.Count(), 3);
  EXPECT_EQ(library.Materials(0)->Name(), "M");
  EXPECT_EQ(library.Materials(1)->Name(), "bump_M");
  EXPECT_EQ(library.Materials(2)->Name(), "bump_M1");
  EXPECT_FALSE(library.Materials(2)->Material().Texture().Disabled());
}

struct TBrokenMeshCase {
  const char *Name;
  // A plain function pointer, so the lambdas in the cases cannot capture anything; they work on
  // the mesh passed in.
  void (*Break)(TMeshSpec3DS &);
  const char *Cause;
};

class BrokenMeshes : public testing::TestWithParam<TBrokenMeshCase> {};

// The reader never reads past its arrays: such a mesh is refused, naming the file and the
// mesh, and what came before it stays.
TEST_P(BrokenMeshes, AreRefusedNamingFileAndMesh) {
  TMeshSpec3DS broken = SquareMesh3DS("Broken");
  GetParam().Break(broken);
  TGLFreeForm mesh(nullptr);
  try {
    RegisterGLFile3DSClasses();
    // Material A is defined so that the group case fails on its face number and not on an unknown
    // material. The good mesh comes first because it must survive the failure.
    TMemoryStream stream(ModelFile3DS({NamedMaterial("A")}, {SquareMesh3DS("Good"), broken}).Bytes());
    mesh.LoadModelStream("models/broken.3ds", stream);
    FAIL() << "the broken mesh was accepted";
  } catch (const E3DSError &e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("models/broken.3ds"), std::string::npos) << message;
    EXPECT_NE(message.find("\"Broken\""), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().Cause), std::string::npos) << message;
  }
  // Exactly one object: the good mesh is kept and nothing half-built remains of the broken one.
  ASSERT_EQ(mesh.MeshList().Count(), 1);
  EXPECT_EQ(mesh.MeshList().ItemAt(0)->MeshName, "Good");
}

// Each fault sits just past a bound: corner 4 where the vertices are 0 to 3, face 2 where the
// faces are 0 and 1, and two texture vertices for four positions.
INSTANTIATE_TEST_SUITE_P(Faults, BrokenMeshes,
                         testing::Values(TBrokenMeshCase{"CornerPastVertices",
                                                         [](TMeshSpec3DS &m) { m.Faces[1].V3 = 4; },
                                                         "face corner"},
                                         TBrokenMeshCase{"GroupFacePastFaces",
                                                         [](TMeshSpec3DS &m) {
                                                           m.Groups = {{"A", {0, 2}}};
                                                         },
                                                         "past its 2 faces"},
                                         TBrokenMeshCase{"FewerTextureVertices",
                                                         [](TMeshSpec3DS &m) {
                                                           m.TexVertices = {{0, 0}, {1, 0}};
                                                         },
                                                         "texture vertices"}),
                         [](const testing::TestParamInfo<TBrokenMeshCase> &info) { return info.param.Name; });
