// modelinfo and 3ds2gltf, run as a user would: on our own models, on real 3DS files that we did
// not make (when their packages are installed) and on files written here.

#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/MeshesClasses.h>

#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include "AutoplayRun.h"
#include "PictureFixtures.h"
#include "Writer3DS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

fs::path ModelinfoPath() { return BuiltProgramPath("tools/modelinfo/modelinfo"); }
fs::path ThreeDSToGltfPath() { return BuiltProgramPath("tools/3ds2gltf/3ds2gltf"); }

class ModelTools : public testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(ModelinfoPath()) || !fs::exists(ThreeDSToGltfPath()))
      GTEST_SKIP() << "modelinfo and 3ds2gltf are not built beside the tests";
    RegisterMeshesClasses();
    dir_ = fs::temp_directory_path() / ("model-tools-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty())
      fs::remove_all(dir_);
  }
  std::string SaveText(const std::string &name, const std::string &text) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }
  fs::path dir_;
};

// One triangle corner as the mesh model holds it.
struct TModelCorner {
  TAffineVector Position, Normal, TexCoord;
  bool HasTexCoord;
};

// The corners of every face group with triangles, in order: what a conversion must keep.
std::vector<std::vector<TModelCorner>> ModelCorners(const std::string &fileName) {
  TGLFreeForm mesh(nullptr);
  mesh.LoadModelFile(fileName);
  std::vector<std::vector<TModelCorner>> groups;
  for (const TMeshObject *mo : mesh.MeshList())
    for (const TFaceGroup *face : mo->Groups) {
      const auto &group = dynamic_cast<const TFGVertexIndexList &>(*face);
      if (group.CountTriangles() == 0)
        continue;
      const bool uv = mo->TextureCoords.Count() == mo->Positions.Count();
      std::vector<TModelCorner> corners;
      for (int k = 0; k < group.PositionIndexes.Count(); ++k) {
        const int v = group.PositionIndexes[k];
        corners.push_back({mo->Positions[v], mo->VertexNormals[v], uv ? mo->TextureCoords[v] : TAffineVector{}, uv});
      }
      groups.push_back(std::move(corners));
    }
  return groups;
}

// Within 1e-5, relative above 1: a coordinate of 300 is stored in steps of 3e-5.
void ExpectClose(const TAffineVector &a, const TAffineVector &b, int components, const char *what) {
  for (int c = 0; c < components; ++c)
    ASSERT_LE(std::fabs(a[c] - b[c]), 1e-5 * std::max(1.0f, std::fabs(a[c]))) << what << " component " << c;
}

void ExpectSameCorners(const std::string &model, const std::string &glb) {
  SCOPED_TRACE(model);
  const auto original = ModelCorners(model), back = ModelCorners(glb);
  ASSERT_EQ(original.size(), back.size());
  for (std::size_t g = 0; g < original.size(); ++g) {
    ASSERT_EQ(original[g].size(), back[g].size()) << "face group " << g;
    for (std::size_t k = 0; k < original[g].size(); ++k) {
      const TModelCorner &a = original[g][k], &b = back[g][k];
      ExpectClose(a.Position, b.Position, 3, "position");
      ExpectClose(a.Normal, b.Normal, 3, "normal");
      ASSERT_EQ(a.HasTexCoord, b.HasTexCoord);
      ExpectClose(a.TexCoord, b.TexCoord, 2, "texture coordinate");
    }
  }
}

// The bounds of a .glb's positions as its JSON gives them (the writer gives every position
// accessor its min and max, and no other accessor any).
std::pair<TAffineVector, TAffineVector> GlbBounds(const std::string &glb) {
  std::ifstream in(glb, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t jsonLength = 0;
  std::memcpy(&jsonLength, bytes.data() + 12, 4);
  const std::string json = bytes.substr(20, jsonLength);
  TAffineVector min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
  for (std::size_t at = json.find("\"min\":["); at != std::string::npos;
       at = json.find("\"min\":[", at + 1)) {
    float a[3], b[3];
    EXPECT_EQ(std::sscanf(json.c_str() + at, "\"min\":[%f,%f,%f],\"max\":[%f,%f,%f]", &a[0], &a[1], &a[2],
                          &b[0], &b[1], &b[2]),
              6);
    for (int c = 0; c < 3; ++c) {
      min[c] = std::min(min[c], a[c]);
      max[c] = std::max(max[c], b[c]);
    }
  }
  return {min, max};
}

} // namespace

// The ship written Y-up, as glTF is: its height, along the engine's Z, lies along Y in the
// file's bounds, and its length along -Z; read back, it is Z-up again.
TEST_F(ModelTools, ThreeDSToGltfWritesYUp) {
  const std::string nave = DRIFTFIELD_SOURCE_DIR "/assets/nave.3ds", glb = (dir_ / "nave.glb").string();
  const TCommandRun run =
      RunCommand(ThreeDSToGltfPath().string() + " --check '" + nave + "' '" + glb + "' 2>&1");
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
  TGLFreeForm ship(nullptr);
  ship.LoadModelFile(nave);
  TAffineVector min, max;
  ship.ComputeModelBounds(min, max);
  const auto [fileMin, fileMax] = GlbBounds(glb);
  EXPECT_NEAR(fileMin.X, min.X, 1e-4);
  EXPECT_NEAR(fileMax.X, max.X, 1e-4);
  EXPECT_NEAR(fileMin.Y, min.Z, 1e-4);
  EXPECT_NEAR(fileMax.Y, max.Z, 1e-4);
  EXPECT_NEAR(fileMin.Z, -max.Y, 1e-4);
  EXPECT_NEAR(fileMax.Z, -min.Y, 1e-4);
  EXPECT_LT(max.Z - min.Z, max.Y - min.Y) << "the ship is lower than it is long";
}

// Our own models, and a few real files with smoothing groups, textures in another letter
// case and several materials: the .glb read back gives the same triangles, normals and
// texture coordinates.
TEST_F(ModelTools, ThreeDSToGltfKeepsTrianglesNormalsAndTextureCoordinates) {
  std::vector<std::string> models{DRIFTFIELD_SOURCE_DIR "/assets/disk.3ds", DRIFTFIELD_SOURCE_DIR "/assets/nave.3ds"};
  for (const char *real : {"/usr/share/assimp/models/3DS/test1.3ds", "/usr/share/assimp/models/3DS/cubes_with_alpha.3DS",
                           "/usr/share/glmark2/models/cube.3ds"})
    if (fs::exists(real))
      models.push_back(real);
  for (std::size_t i = 0; i < models.size(); ++i) {
    const std::string glb = (dir_ / ("model" + std::to_string(i) + ".glb")).string();
    const TCommandRun run = RunCommand(ThreeDSToGltfPath().string() + " '" + models[i] + "' '" + glb + "' 2>&1");
    ASSERT_EQ(run.ExitStatus, 0) << run.Output;
    ExpectSameCorners(models[i], glb);
  }
}

TEST_F(ModelTools, ThreeDSToGltfConvertsAFolderAndNamesWhatFails) {
  fs::create_directories(dir_ / "in/ships");
  fs::copy_file(DRIFTFIELD_SOURCE_DIR "/assets/nave.3ds", dir_ / "in/ships/nave.3DS");
  fs::copy_file(DRIFTFIELD_SOURCE_DIR "/assets/disk.3ds", dir_ / "in/disk.3ds");
  SaveText("in/broken.3ds", "not a 3DS file");
  // A linked model is written beside the others, not next to the file it points at.
  fs::create_directories(dir_ / "elsewhere");
  fs::copy_file(DRIFTFIELD_SOURCE_DIR "/assets/disk.3ds", dir_ / "elsewhere/linked.3ds");
  fs::create_symlink(dir_ / "elsewhere/linked.3ds", dir_ / "in/linked.3ds");
  const TCommandRun run = RunCommand(ThreeDSToGltfPath().string() + " --check --folder '" + (dir_ / "in").string() +
                                     "' '" + (dir_ / "out").string() + "' 2>&1");
  EXPECT_EQ(run.ExitStatus, 1) << run.Output;
  EXPECT_TRUE(fs::exists(dir_ / "out/ships/nave.glb"));
  EXPECT_TRUE(fs::exists(dir_ / "out/disk.glb"));
  EXPECT_TRUE(fs::exists(dir_ / "out/linked.glb"));
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere/linked.glb"));
  EXPECT_NE(run.Output.find((dir_ / "in/broken.3ds").string() + ": "), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("4 files, 3 converted, 1 failed"), std::string::npos) << run.Output;
}

// The mesh model of any format as JSON; a texture that is not there is named, a file that
// cannot be read gives its error and the exit status 1.
TEST_F(ModelTools, ModelinfoDescribesAnyFormatAndNamesErrors) {
  SaveText("box.mtl", "newmtl paint\nKd 0 1 0\nmap_Kd nowhere.png\n");
  const std::string obj = SaveText("box.obj", "mtllib box.mtl\no Wedge\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 3\n"
                                              "usemtl paint\nf 1 2 3 4\n");
  const std::string broken = SaveText("broken.obj", "v 0 0 0\nf 1 2 3\n");
  const TCommandRun run = RunCommand(ModelinfoPath().string() + " '" + obj + "' " DRIFTFIELD_SOURCE_DIR
                                     "/assets/disk.3ds '" + broken + "'");
  EXPECT_EQ(run.ExitStatus, 1);
  const std::string line = run.Output.substr(0, run.Output.find('\n'));
  EXPECT_NE(line.find("\"meshes\": 1, \"vertices\": 6, \"triangles\": 2"), std::string::npos) << line;
  // OBJ is Y-up, turned into the engine's Z-up: (x, y, z) -> (x, -z, y).
  EXPECT_NE(line.find("\"file_up\": \"Y\", \"up\": \"Z\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"bounds\": {\"min\": [0, -3, 0], \"max\": [2, 0, 1]}"), std::string::npos) << line;
  EXPECT_NE(line.find("\"name\": \"Wedge\""), std::string::npos) << line;
  EXPECT_NE(line.find("{\"name\": \"paint\", \"diffuse\": [0, 1, 0, 1], \"texture\": null}"), std::string::npos)
      << line;
  EXPECT_NE(line.find("\"missing_texture\": \"Cannot find texture \\\"nowhere.png\\\""), std::string::npos) << line;
  EXPECT_NE(run.Output.find("disk.3ds\", \"file_up\": \"Z\", \"up\": \"Z\", \"meshes\": "), std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("broken.obj\", \"error\": \"" + broken + ": "), std::string::npos) << run.Output;

  const TCommandRun stored = RunCommand(ModelinfoPath().string() + " --as-stored '" + obj + "'");
  EXPECT_EQ(stored.ExitStatus, 0) << stored.Output;
  EXPECT_NE(stored.Output.find("\"file_up\": \"Y\", \"up\": \"Y\""), std::string::npos) << stored.Output;
  EXPECT_NE(stored.Output.find("\"bounds\": {\"min\": [0, 0, 0], \"max\": [2, 1, 3]}"), std::string::npos)
      << stored.Output;
}

// A TGA texture cannot travel in glTF: it is converted to PNG and embedded, with its pixels
// unchanged; the material's transparency becomes its base colour's alpha.
TEST_F(ModelTools, ThreeDSToGltfEmbedsATgaTextureAsPngWithTheMaterial) {
  const TRgbaImage picture = ColourImage(5, 3);
  const std::vector<std::uint8_t> tga = EncodeTGA(picture, TTgaLayout{});
  std::ofstream(dir_ / "PAINT.TGA", std::ios::binary).write(reinterpret_cast<const char *>(tga.data()),
                                                             static_cast<std::streamsize>(tga.size()));
  TMaterialSpec3DS material;
  material.Name = "Paint";
  material.Diffuse = {1, 0.5f, 0};
  material.TransparencyPercent = 25;
  material.TextureFile = "paint.tga";
  TMeshSpec3DS square;
  square.Name = "Square";
  square.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  square.Faces = {{0, 1, 2, 0}, {0, 2, 3, 0}};
  square.TexVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  square.Groups = {{"Paint", {0, 1}}};
  const std::string model = (dir_ / "painted.3ds").string(), glb = (dir_ / "painted.glb").string();
  SaveBytes3DS(model, ModelFile3DS({material}, {square}).Bytes());
  const TCommandRun run = RunCommand(ThreeDSToGltfPath().string() + " --check '" + model + "' '" + glb + "' 2>&1");
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;

  fs::remove(dir_ / "PAINT.TGA"); // whatever is read now comes from the .glb
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  mesh.LoadModelFile(glb);
  const TGLLibMaterial *paint = library.LibMaterialByName("Paint");
  ASSERT_NE(paint, nullptr);
  EXPECT_NEAR(paint->Material().FrontProperties().Diffuse.G, 0.5f, 1 / 255.0f); // 3DS keeps 8-bit colours
  EXPECT_FLOAT_EQ(paint->Material().FrontProperties().Diffuse.A, 0.75f);
  const TPicture &embedded = paint->Material().Texture().Image();
  EXPECT_EQ(embedded.Format(), TPictureFormat::pfPNG);
  ASSERT_EQ(embedded.Width(), 5);
  ASSERT_EQ(embedded.Height(), 3);
  EXPECT_TRUE(std::equal(picture.Rgba.begin(), picture.Rgba.end(), embedded.Pixels()));
}
