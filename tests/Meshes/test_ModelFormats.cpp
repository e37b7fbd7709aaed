// The glTF 2.0 and OBJ formats: models written here in each form the readers take, read into
// free forms through the registry, and broken or hostile files refused with the file and the
// cause named.

#include <driftfield/Meshes/GLFileGLTF.h>
#include <driftfield/Meshes/GLFileOBJ.h>
#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Meshes/ModelAxes.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Warnings.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

std::string Base64(const std::vector<std::uint8_t> &bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

template <typename T> void AppendRaw(std::vector<std::uint8_t> &out, std::initializer_list<T> values) {
  for (T v : values) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof v);
    out.insert(out.end(), raw, raw + sizeof v);
  }
}

// The unit square as four vertices (48 bytes of positions, then 32 of texture coordinates) and
// six 16-bit indexes (from byte 80), counter-clockwise seen from +Z.
std::vector<std::uint8_t> SquareBuffer() {
  std::vector<std::uint8_t> bin;
  AppendRaw<float>(bin, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  AppendRaw<float>(bin, {0, 1, 1, 1, 1, 0, 0, 0});
  AppendRaw<std::uint16_t>(bin, {0, 1, 2, 0, 2, 3});
  return bin;
}

// What the glTF of the square may change, to make a sound file or a broken one.
struct TGltfSpec {
  std::string BufferUri; // empty: the binary chunk
  std::size_t BufferLength = 92;
  int IndexCount = 6;
  int PositionCount = 4;
  std::string Mode; // "" (triangles), or ",\"mode\":5" ...
  bool Indexed = true;
  std::string Node = R"({"name":"Quad","mesh":0,"translation":[10,0,0],"scale":[2,2,2]})";
  std::string Extra;    // more top-level members, each with a leading comma
  std::string Material; // a material for the primitive, "" for none
  std::string Images;   // the images array, when there is a material texture
};

std::string GltfJson(const TGltfSpec &s) {
  std::string buffer = "{\"byteLength\":" + std::to_string(s.BufferLength);
  if (!s.BufferUri.empty())
    buffer += ",\"uri\":\"" + s.BufferUri + "\"";
  buffer += "}";
  std::string primitive = R"({"attributes":{"POSITION":0,"TEXCOORD_0":1})";
  if (s.Indexed)
    primitive += R"(,"indices":2)";
  if (!s.Material.empty())
    primitive += R"(,"material":0)";
  primitive += s.Mode + "}";
  std::string json =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + s.Node +
      R"(],"meshes":[{"name":"QuadMesh","primitives":[)" + primitive + "]}]," +
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(s.PositionCount) +
      R"(,"type":"VEC3"},{"bufferView":1,"componentType":5126,"count":4,"type":"VEC2"},)" +
      R"({"bufferView":2,"componentType":5123,"count":)" + std::to_string(s.IndexCount) +
      R"(,"type":"SCALAR"}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},)" +
      R"({"buffer":0,"byteOffset":48,"byteLength":32},{"buffer":0,"byteOffset":80,"byteLength":12}],)" +
      R"("buffers":[)" + buffer + "]";
  if (!s.Material.empty())
    json += R"(,"materials":[)" + s.Material + "]";
  if (!s.Images.empty())
    json += R"(,"textures":[{"source":0}],"images":)" + s.Images;
  return json + s.Extra + "}";
}

std::vector<std::uint8_t> Glb(std::string json, std::vector<std::uint8_t> bin) {
  while (json.size() % 4)
    json += ' ';
  while (bin.size() % 4)
    bin.push_back(0);
  std::vector<std::uint8_t> out;
  const auto u32 = [&](std::uint32_t v) { AppendRaw<std::uint32_t>(out, {v}); };
  u32(0x46546C67);
  u32(2);
  u32(static_cast<std::uint32_t>(28 + json.size() + bin.size()));
  u32(static_cast<std::uint32_t>(json.size()));
  u32(0x4E4F534A);
  out.insert(out.end(), json.begin(), json.end());
  u32(static_cast<std::uint32_t>(bin.size()));
  u32(0x004E4942);
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

class GltfAndObj : public testing::Test {
protected:
  void SetUp() override {
    RegisterMeshesClasses();
    dir_ = fs::temp_directory_path() / ("model-formats-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    mesh_.SetMaterialLibrary(&library_);
    // The models here are written in the engine's own axes; the turn has a test of its own.
    SetYUpModels(TYUpModels::ymAsStored);
  }
  void TearDown() override {
    SetYUpModels(TYUpModels::ymTurnToZUp);
    fs::remove_all(dir_);
  }

  std::string Save(const std::string &name, const std::string &text) {
    return Save(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::string Save(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // The message of the error that loading fileName raises, or "" when it loads.
  template <typename E> std::string LoadError(const std::string &fileName) {
    try {
      mesh_.LoadModelFile(fileName);
    } catch (const E &e) {
      return e.what();
    }
    return "";
  }

  const TMeshObject &Object(int i) const { return *mesh_.MeshList().ItemAt(i); }
  const TFGVertexIndexList &Group(int object, int group) const {
    return dynamic_cast<const TFGVertexIndexList &>(*Object(object).Groups.ItemAt(group));
  }

  fs::path dir_;
  TGLMaterialLibrary library_{nullptr};
  TGLFreeForm mesh_{nullptr};
};

void ExpectNear(const TAffineVector &a, const TAffineVector &b) {
  EXPECT_NEAR(a.X, b.X, 1e-6);
  EXPECT_NEAR(a.Y, b.Y, 1e-6);
  EXPECT_NEAR(a.Z, b.Z, 1e-6);
}

} // namespace

TEST_F(GltfAndObj, TheRegistryOffersGltfGlbAndObj) {
  EXPECT_EQ(ModelFormats().FindByExtension("gltf"), &TGLGLTFVectorFile::Class());
  EXPECT_EQ(ModelFormats().FindByExtension("GLB"), &TGLGLTFVectorFile::Class());
  EXPECT_EQ(ModelFormats().FindByExtension("obj"), &TGLOBJVectorFile::Class());
}

// A .gltf with its buffer in a data URI and without normals: the node's transform is applied
// and every triangle is flat, with corners of its own.
TEST_F(GltfAndObj, GltfAppliesNodeTransformsAndComputesFlatNormals) {
  TGltfSpec spec;
  spec.BufferUri = "data:application/octet-stream;base64," + Base64(SquareBuffer());
  mesh_.LoadModelFile(Save("square.gltf", GltfJson(spec)));

  ASSERT_EQ(mesh_.MeshList().Count(), 1);
  const TMeshObject &mo = Object(0);
  EXPECT_EQ(mo.MeshName, "Quad");
  ASSERT_EQ(mo.Positions.Count(), 6);
  EXPECT_EQ(mo.CountTriangles(), 2);
  const TFGVertexIndexList &group = Group(0, 0);
  ExpectNear(mo.Positions[group.PositionIndexes[2]], {12, 2, 0}); // corner (1, 1, 0) of the first triangle
  ExpectNear(mo.Positions[group.PositionIndexes[5]], {10, 2, 0}); // corner (0, 1, 0) of the second
  for (int i = 0; i < 6; ++i)
    ExpectNear(mo.VertexNormals[i], {0, 0, 1});
  // glTF counts t from the picture's top: v = 1 at the bottom edge is t = 0.
  ExpectNear(mo.TextureCoords[group.PositionIndexes[0]], {0, 0, 0});
  ExpectNear(mo.TextureCoords[group.PositionIndexes[2]], {1, 1, 0});

  // A mirroring node turns the faces' winding and their normals back to the front.
  spec.Node = R"({"mesh":0,"scale":[-1,1,1]})";
  mesh_.LoadModelFile(Save("mirrored.gltf", GltfJson(spec)));
  const TMeshObject &mirrored = Object(0);
  const TFGVertexIndexList &corners = Group(0, 0);
  const TAffineVector &a = mirrored.Positions[corners.PositionIndexes[0]];
  const TAffineVector &b = mirrored.Positions[corners.PositionIndexes[1]];
  const TAffineVector &c = mirrored.Positions[corners.PositionIndexes[2]];
  EXPECT_GT((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X), 0);
  ExpectNear(mirrored.VertexNormals[0], {0, 0, 1});
}

// A .glb holding its texture, with the strip and the fan forms of the square: each gives the
// same two triangles; the material's base colour and texture go to the library.
TEST_F(GltfAndObj, GlbReadsStripsFansAndItsEmbeddedTexture) {
  const std::vector<std::uint8_t> png = EncodePNG(ColourImage(4, 2));
  for (const auto &[mode, order] : std::vector<std::pair<std::string, std::vector<std::uint16_t>>>{
           {",\"mode\":5", {1, 2, 0, 3}}, {",\"mode\":6", {0, 1, 2, 3}}}) {
    SCOPED_TRACE(mode);
    std::vector<std::uint8_t> bin = SquareBuffer();
    bin.resize(80);
    AppendRaw<std::uint16_t>(bin, {order[0], order[1], order[2], order[3]});
    bin.resize(92);
    const std::size_t imageAt = bin.size();
    bin.insert(bin.end(), png.begin(), png.end());
    TGltfSpec spec;
    spec.BufferLength = bin.size();
    spec.IndexCount = 4;
    spec.Mode = mode;
    spec.Node = R"({"mesh":0})";
    spec.Material = R"({"name":"Painted","pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,1],)"
                    R"("baseColorTexture":{"index":0}}})";
    spec.Images = R"([{"bufferView":3,"mimeType":"image/png"}])";
    std::string json = GltfJson(spec);
    json.insert(json.find("]", json.find("\"bufferViews\"")),
                ",{\"buffer\":0,\"byteOffset\":" + std::to_string(imageAt) +
                    ",\"byteLength\":" + std::to_string(png.size()) + "}");
    while (library_.Count() > 0)
      library_.DeleteMaterial(0);
    mesh_.LoadModelFile(Save("square.glb", Glb(json, bin)));

    ASSERT_EQ(mesh_.MeshList().Count(), 1);
    EXPECT_EQ(Object(0).MeshName, "QuadMesh") << "a node without a name takes its mesh's";
    EXPECT_EQ(Object(0).CountTriangles(), 2);
    const TFGVertexIndexList &group = Group(0, 0);
    EXPECT_EQ(group.MaterialKey, "Painted");
    for (int t = 0; t < 2; ++t) { // both triangles face +Z: the strip's and fan's winding kept
      const TAffineVector &a = Object(0).Positions[group.PositionIndexes[t * 3]];
      const TAffineVector &b = Object(0).Positions[group.PositionIndexes[t * 3 + 1]];
      const TAffineVector &c = Object(0).Positions[group.PositionIndexes[t * 3 + 2]];
      EXPECT_GT((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X), 0);
    }
    const TGLLibMaterial *material = library_.LibMaterialByName("Painted");
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->Material().FrontProperties().Diffuse.G, 0.25f);
    EXPECT_EQ(material->Material().Texture().Image().Width(), 4);
    EXPECT_FALSE(material->Material().Texture().Disabled());
  }
}

// Files beside the model are found in any letter case, as 3DS textures are; names that leave
// the model's folder are refused.
TEST_F(GltfAndObj, GltfFindsItsFilesByTheTextureRule) {
  const std::vector<std::uint8_t> bin = SquareBuffer();
  Save("model/quad.bin", bin);
  Save("model/Tex.PNG", EncodePNG(ColourImage(2, 2)));
  Save("secret.bin", bin);
  TGltfSpec spec;
  spec.BufferUri = "QUAD.BIN";
  spec.Material = R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})";
  spec.Images = R"([{"uri":"tex.png"}])";
  mesh_.LoadModelFile(Save("model/square.gltf", GltfJson(spec)));
  EXPECT_EQ(Object(0).CountTriangles(), 2);
  ASSERT_NE(library_.LibMaterialByName("material0"), nullptr);
  EXPECT_EQ(library_.LibMaterialByName("material0")->Material().Texture().Image().Width(), 2);

  for (const auto &[uri, cause] :
       std::vector<std::pair<std::string, std::string>>{{"../secret.bin", "parent folder"},
                                                        {(dir_ / "secret.bin").string(), "absolute"},
                                                        {"none.bin", "Cannot find"}}) {
    spec.BufferUri = uri;
    spec.Material.clear();
    const std::string file = Save("model/escape.gltf", GltfJson(spec));
    const std::string error = LoadError<EGLTFError>(file);
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(cause), std::string::npos) << error;
  }
}

// Broken and hostile files: each is refused with an EGLTFError naming the file and the cause,
// and nothing is read outside the file's buffers (the sanitizer builds check that).
TEST_F(GltfAndObj, BrokenGltfFilesAreRefusedWithTheirCause) {
  const std::vector<std::uint8_t> bin = SquareBuffer();
  const auto glb = [&](const TGltfSpec &spec) { return Glb(GltfJson(spec), bin); };
  TGltfSpec indexPastVertices, accessorOutside, viewOutside, draco, cycle, bomb, zeros;
  std::vector<std::uint8_t> patched = bin;
  patched[80 + 5 * 2] = 7;
  accessorOutside.PositionCount = 40;
  viewOutside.BufferLength = 92;
  draco.Extra =
      R"(,"extensionsUsed":["KHR_draco_mesh_compression"],"extensionsRequired":["KHR_draco_mesh_compression"])";
  cycle.Node = R"({"mesh":0,"children":[0]})";
  bomb.Extra = ",\"extras\":" + std::string(100000, '[') + std::string(100000, ']');
  // A few bytes that would make gigabytes: an accessor of zeros, a mesh placed ten thousand times.
  zeros.PositionCount = 100000000;
  zeros.Indexed = false;
  std::string nodes, roots;
  for (int i = 0; i < 5000; ++i) {
    nodes += std::string(i ? "," : "") + R"({"mesh":0})";
    roots += (i ? "," : "") + std::to_string(i);
  }
  const std::string instances =
      R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[)" + roots + R"(]}],"nodes":[)" + nodes +
      R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"accessors":[{"bufferView":0,)"
      R"("componentType":5126,"count":600,"type":"VEC3"}],"bufferViews":[{"buffer":0,"byteLength":7200}],)"
      R"("buffers":[{"byteLength":7200,"uri":"data:application/octet-stream;base64,)" +
      Base64(std::vector<std::uint8_t>(7200, 0)) + R"("}]})";
  std::string positionsWithoutView = GltfJson(zeros);
  positionsWithoutView.replace(positionsWithoutView.find(R"("bufferView":0,)"), 15, "");
  std::vector<std::uint8_t> truncated = glb({});
  truncated.resize(truncated.size() - 20);
  std::vector<std::uint8_t> shortView =
      Glb(GltfJson(viewOutside), std::vector<std::uint8_t>(bin.begin(), bin.begin() + 60));
  // The binary chunk says it holds 60 bytes, the file's buffer 92: the buffer is cut short.
  const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases{
      {Glb(GltfJson(indexPastVertices), patched), "index 7 past its 4 vertices"},
      {glb(accessorOutside), "reaches past its buffer view"},
      {shortView, "binary size = 60"},
      {glb(draco), "\"KHR_draco_mesh_compression\""},
      {glb(cycle), "twice"},
      {glb(bomb), "nests deeper"},
      {Glb(positionsWithoutView, bin), "100000000 elements without a buffer view"},
      {std::vector<std::uint8_t>(instances.begin(), instances.end()), "vertices in all"},
      {truncated, "truncated"},
      {{'g', 'l', 'T', 'F', 2, 0}, "truncated"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string file = Save("broken" + std::to_string(i) + ".glb", cases[i].first);
    const std::string error = LoadError<EGLTFError>(file);
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(cases[i].second), std::string::npos) << error;
  }
  EXPECT_EQ(LoadError<EGLTFError>(Save("points.gltf", std::string(R"({"asset":{"version":"1.0"}})"))),
            dir_.string() + "/points.gltf: glTF version \"1.0\" (only 2.x is read)");
}

// glTF and OBJ are Y-up: by default a model is turned into the engine's Z-up, (x, y, z) ->
// (x, -z, y), a rotation, so its faces keep their winding and their normals turn with them;
// ymAsStored keeps the file's coordinates.
TEST_F(GltfAndObj, YUpFormatsAreTurnedZUpUnlessKept) {
  EXPECT_TRUE(IsYUpFormat(TGLGLTFVectorFile::Class()));
  EXPECT_TRUE(IsYUpFormat(TGLOBJVectorFile::Class()));
  EXPECT_FALSE(IsYUpFormat(*ModelFormats().FindByExtension("3ds")));
  EXPECT_THROW(SetYUpModels(static_cast<TYUpModels>(7)), EInvalidArgument);
  EXPECT_EQ(YUpModels(), TYUpModels::ymAsStored) << "a refused value changes nothing";
  TGltfSpec spec; // the unit square, standing along +Y and facing +Z in the file
  spec.BufferUri = "data:application/octet-stream;base64," + Base64(SquareBuffer());
  spec.Node = R"({"mesh":0})";
  const std::string gltf = Save("square.gltf", GltfJson(spec));
  const std::string obj =
      Save("square.obj", std::string("v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n"));
  for (const auto &[mode, top, normal] :
       {std::tuple{TYUpModels::ymTurnToZUp, TAffineVector{1, 0, 1}, TAffineVector{0, -1, 0}},
        std::tuple{TYUpModels::ymAsStored, TAffineVector{1, 1, 0}, TAffineVector{0, 0, 1}}})
    for (const std::string &file : {gltf, obj}) {
      SCOPED_TRACE(file + (mode == TYUpModels::ymAsStored ? " as stored" : " turned"));
      SetYUpModels(mode);
      mesh_.LoadModelFile(file);
      const TMeshObject &mo = Object(0);
      const TFGVertexIndexList &group = Group(0, 0);
      const TAffineVector &a = mo.Positions[group.PositionIndexes[0]],
                          &b = mo.Positions[group.PositionIndexes[1]],
                          &c = mo.Positions[group.PositionIndexes[2]];
      ExpectNear(c, top); // the corner (1, 1, 0) of the first triangle
      ExpectNear(mo.VertexNormals[group.PositionIndexes[0]], normal);
      EXPECT_GT(VectorDotProduct(VectorCrossProduct(b - a, c - a), normal), 0)
          << "the winding faces the normal";
    }
}

// Objects and groups become mesh objects; quads are triangulated and negative indexes count
// back from the last vertex. Without normals in the file, a smoothing group shares its corners
// and one normal, while faces outside any group are flat.
TEST_F(GltfAndObj, ObjReadsObjectsSmoothingGroupsAndMaterials) {
  Save("maps/Brick.PNG", EncodePNG(ColourImage(2, 2)));
  Save("walls.mtl", "newmtl brick\nKd 0.5 0.25 1\nmap_Kd maps/brick.png\n");
  const std::string file = Save("walls.obj", "mtllib walls.mtl\n"
                                             "o Bent\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 1\n"
                                             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                             "usemtl brick\ns 1\nf -4/1 -3/2 -2/3 -1/4\n"
                                             "g Flat\ns off\nf 1 2 3\nf 1 3 4\n");
  mesh_.LoadModelFile(file);

  ASSERT_EQ(mesh_.MeshList().Count(), 2);
  const TMeshObject &bent = Object(0), &flat = Object(1);
  EXPECT_EQ(bent.MeshName, "Bent");
  EXPECT_EQ(flat.MeshName, "Flat");
  EXPECT_EQ(bent.Positions.Count(), 4) << "one smoothing group shares its corners";
  EXPECT_EQ(bent.CountTriangles(), 2);
  EXPECT_EQ(bent.TextureCoords.Count(), 4);
  const TAffineVector shared = bent.VertexNormals[Group(0, 0).PositionIndexes[0]];
  // (0, 0, 1) of area 1 and (1, -1, 1) / sqrt(3) of area sqrt(3): larger faces weigh more.
  EXPECT_NEAR(shared.Z, 2 / std::sqrt(6.0f), 1e-6) << "the sum of both faces' normals";
  EXPECT_EQ(flat.Positions.Count(), 6) << "faces outside a group have corners of their own";
  ExpectNear(flat.VertexNormals[Group(1, 0).PositionIndexes[0]], {0, 0, 1});

  EXPECT_EQ(Group(0, 0).MaterialKey, "brick");
  const TGLLibMaterial *brick = library_.LibMaterialByName("brick");
  ASSERT_NE(brick, nullptr);
  EXPECT_FLOAT_EQ(brick->Material().FrontProperties().Diffuse.G, 0.25f);
  EXPECT_EQ(brick->Material().Texture().Image().Width(), 2) << "found in another letter case";
}

TEST_F(GltfAndObj, ASkippedTextureIsReportedAsAWarningAsFor3DS) {
  Save("walls.mtl", "newmtl brick\nKd 0.5 0.25 1\nmap_Kd maps/gone.png\n");
  const std::string file = Save("walls.obj", "mtllib walls.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                                             "vt 0 0\nvt 1 0\nvt 1 1\nusemtl brick\nf 1/1 2/2 3/3\n");
  EXPECT_NE(LoadError<ETexture>(file), "") << "without SkipMissingTextures it is an error";

  std::vector<std::string> warnings;
  TWarningHandler previous =
      SetWarningHandler([&warnings](const std::string &message) { warnings.push_back(message); });
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm skipping(nullptr);
  skipping.SetMaterialLibrary(&library);
  skipping.SetSkipMissingTextures(true);
  skipping.LoadModelFile(file);
  SetWarningHandler(std::move(previous));

  EXPECT_EQ(skipping.MeshList().Count(), 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("texture skipped: ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("gone.png"), std::string::npos) << warnings[0];
}

TEST_F(GltfAndObj, BrokenObjFilesAreRefusedWithTheirCause) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 9\n", "vertex index out of range (9, the file has 3)"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 -9\n",
       "vertex index out of range (before the first, the file has 3)"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1/1 2/5 3/1\n",
       "texture coordinate index out of range (5, the file has 1)"},
      {"mtllib ../../etc/passwd\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", "parent folder"},
      {std::string("\xFE\xFF\0v\0 \0001", 8), "UTF-16"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    const std::string file = Save("broken" + std::to_string(i) + ".obj", cases[i].first);
    const std::string error = LoadError<EOBJError>(file);
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(cases[i].second), std::string::npos) << error;
  }
}
