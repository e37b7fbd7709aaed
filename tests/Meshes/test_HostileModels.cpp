// Hostile glTF and OBJ files, each made here: integers wider than the parsers keep, offsets near
// 2^64, coordinates past the float range, links out of the model's folder, and a few bytes that
// name gigabytes. Each is refused with the file, the value and the limit named, before the
// memory is taken.

#include <driftfield/Meshes/GLFileGLTF.h>
#include <driftfield/Meshes/GLFileOBJ.h>
#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/Texture.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// The unit square's four positions (48 bytes) and six 16-bit indexes (12 bytes).
std::vector<std::uint8_t> HostileSquareBin(float firstX = 0) {
  const float positions[] = {firstX, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::uint16_t indexes[] = {0, 1, 2, 0, 2, 3};
  std::vector<std::uint8_t> bin(60);
  std::memcpy(bin.data(), positions, 48);
  std::memcpy(bin.data() + 48, indexes, 12);
  return bin;
}

// The square as glTF, with markers a case replaces: @NODE (the node), @POSITIONS (the positions
// accessor's extra members), @BUFFER (the buffer's members after its length), @MORE (top-level
// members, each with a leading comma).
const char *const HostileSquareJson =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[@NODE],)"
    R"("meshes":[{"name":"Square","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"@POSITIONS},)"
    R"({"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}],)"
    R"("bufferViews":[{"buffer":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],)"
    R"("buffers":[{"byteLength":60@BUFFER}]@MORE})";

struct THostileGltf {
  std::string Node = R"({"name":"Tile","mesh":0})", Positions, Buffer, More;
};

std::string HostileJson(const THostileGltf &c) {
  std::string json = HostileSquareJson;
  for (const auto &[marker, value] : {std::pair<std::string, std::string>{"@NODE", c.Node},
                                      {"@POSITIONS", c.Positions},
                                      {"@BUFFER", c.Buffer},
                                      {"@MORE", c.More}})
    json.replace(json.find(marker), marker.size(), value);
  return json;
}

std::vector<std::uint8_t> HostileGlb(std::string json, std::vector<std::uint8_t> bin) {
  while (json.size() % 4)
    json += ' ';
  while (bin.size() % 4)
    bin.push_back(0);
  std::vector<std::uint8_t> out;
  const auto u32 = [&](std::uint32_t v) {
    const auto *raw = reinterpret_cast<const std::uint8_t *>(&v);
    out.insert(out.end(), raw, raw + 4);
  };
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

class HostileModels : public testing::Test {
protected:
  void SetUp() override {
    RegisterMeshesClasses();
    dir_ = fs::temp_directory_path() / ("hostile-models-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "model");
    mesh_.SetMaterialLibrary(&library_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Save(const std::string &name, const std::string &text) {
    return Save(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::string Save(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // The message of what loading fileName raises, or "" when it loads.
  std::string LoadError(const std::string &fileName) {
    try {
      mesh_.LoadModelFile(fileName);
    } catch (const std::exception &e) {
      return e.what();
    }
    return "";
  }

  // Each file is refused with a message that starts with its name and holds every part.
  void ExpectRefused(const std::string &file, const std::vector<std::string> &parts) {
    const std::string error = LoadError(file);
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
    for (const std::string &part : parts)
      EXPECT_NE(error.find(part), std::string::npos) << "wanted \"" << part << "\" in: " << error;
  }

  fs::path dir_;
  TGLMaterialLibrary library_{nullptr};
  TGLFreeForm mesh_{nullptr};
};

} // namespace

// Integers the parser would cut to 32 bits or wrap an offset with, and positions that are or
// become infinite: refused, naming the member or vertex and the limit.
TEST_F(HostileModels, GltfValuesOutOfRangeAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    THostileGltf Spec;
    std::vector<std::uint8_t> Bin;
    std::vector<std::string> Parts;
  };
  THostileGltf offset, mesh, attribute, negative, huge, scaled, nested;
  offset.Positions = R"(,"byteOffset":18446744073709551604)";
  mesh.Node = R"({"mesh":4294967296})";
  negative.Node = R"({"mesh":-2147483649})";
  huge.Positions = R"(,"byteOffset":100000000000000000000)";
  scaled.Node = R"({"name":"Far","mesh":0,"scale":[1e308,1e308,1e308]})";
  nested.Node = R"({"name":"Far","children":[1],"scale":[1e30,1,1]},{"mesh":0,"scale":[1e30,1,1]})";
  std::string sharedIndexes = HostileJson(attribute);
  sharedIndexes.replace(sharedIndexes.find(R"("POSITION":0)"), 12, R"("POSITION":4294967296)");
  const std::vector<TCase> cases{
      {offset, HostileSquareBin(), {"\"byteOffset\" is 18446744073709551604", "-2147483648 to 2147483647"}},
      {mesh, HostileSquareBin(), {"\"mesh\" is 4294967296", "2147483647"}},
      {negative, HostileSquareBin(), {"\"mesh\" is -2147483649"}},
      {huge, HostileSquareBin(), {"\"byteOffset\" is 100000000000000000000"}},
      {scaled, HostileSquareBin(), {"node \"Far\"", "vertex 1 of mesh \"Square\"", "+-3.4e38"}},
      {nested, HostileSquareBin(), {"outside the range of float positions"}},
      {{}, HostileSquareBin(inf), {"POSITION has a coordinate that is not a finite number (inf, vertex 0)"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectRefused(
        Save("range" + std::to_string(i) + ".glb", HostileGlb(HostileJson(cases[i].Spec), cases[i].Bin)),
        cases[i].Parts);
  }
  ExpectRefused(Save("attribute.glb", HostileGlb(sharedIndexes, HostileSquareBin())),
                {"\"POSITION\" is 4294967296"});

  // Wide numbers where the format has real numbers, or in the author's extras, are numbers.
  THostileGltf sound;
  sound.Node = R"({"mesh":0,"scale":[10000000000,1,1],"extras":{"stamp":1700000000000}})";
  EXPECT_EQ(LoadError(Save("sound.glb", HostileGlb(HostileJson(sound), HostileSquareBin()))), "");
  ASSERT_EQ(mesh_.MeshList().Count(), 1);
  EXPECT_FLOAT_EQ(mesh_.MeshList().ItemAt(0)->Positions[2].X, 1e10f);
}

// A model's files are resolved through links: one that leads out of the model's folder is
// refused as a climbing name is, whatever it names; a link that stays inside is followed; a
// name holding NUL is refused, not cut there.
TEST_F(HostileModels, LinksOutOfTheModelsFolderAndNulNamesAreRefused) {
  Save("outside.bin", HostileSquareBin());
  Save("model/inside.bin", HostileSquareBin());
  fs::create_symlink(dir_ / "outside.bin", dir_ / "model" / "x.bin");
  fs::create_symlink("inside.bin", dir_ / "model" / "y.bin");
  fs::create_directory_symlink(dir_, dir_ / "model" / "up");

  THostileGltf linked;
  linked.Buffer = R"(,"uri":"y.bin")";
  EXPECT_EQ(LoadError(Save("model/inside.gltf", HostileJson(linked))), "");
  EXPECT_EQ(mesh_.MeshList().Count(), 1);

  for (const std::string uri : {"x.bin", "up/outside.bin", "X.BIN"}) {
    SCOPED_TRACE(uri);
    THostileGltf spec;
    spec.Buffer = ",\"uri\":\"" + uri + "\"";
    ExpectRefused(Save("model/out.gltf", HostileJson(spec)), {"Refused", "a link takes it outside"});
  }
  THostileGltf nul;
  nul.Buffer = R"(,"uri":"inside.bin\u0000.png")";
  ExpectRefused(Save("model/nul.gltf", HostileJson(nul)), {"Refused", "NUL"});

  // The same rule for an OBJ's material file and its texture.
  Save("outside.mtl", std::string("newmtl Red\nKd 1 0 0\n"));
  fs::create_symlink(dir_ / "outside.mtl", dir_ / "model" / "a.mtl");
  ExpectRefused(Save("model/linked.obj", std::string("mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n")),
                {"material file refused", "a link takes it outside"});
  Save("model/b.mtl", std::string("newmtl Painted\nmap_Kd t.png\n"));
  fs::create_symlink(dir_ / "outside.bin", dir_ / "model" / "t.png");
  const std::string obj = Save("model/textured.obj", std::string("mtllib b.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                                                                 "usemtl Painted\nf 1 2 3\n"));
  EXPECT_NE(LoadError(obj).find("a link takes it outside"), std::string::npos) << LoadError(obj);
}

// Bounds on the whole model: what it reads from all the files it names, the vertices all its
// primitives make (each charged before it is read), and the materials it defines.
TEST_F(HostileModels, GltfBoundsHoldForTheWholeModel) {
  // One file of 100 MiB named by three buffers: refused on their declared lengths, before a
  // byte of it is read (the file need not even be there).
  {
    THostileGltf spec;
    spec.Buffer = R"(,"uri":"big.bin"},{"byteLength":104857600,"uri":"big.bin"},)"
                  R"({"byteLength":104857600,"uri":"big.bin")";
    std::string json = HostileJson(spec);
    json.replace(json.find(R"("byteLength":60)"), 15, R"("byteLength":104857600)");
    ExpectRefused(Save("model/thrice.gltf", json), {"declare 314572800 bytes together", "256 MB"});
  }
  // One accessor of 1000 positions named by 1000 primitives: charged one by one.
  {
    std::string primitives;
    for (int i = 0; i < 1000; ++i)
      primitives += std::string(i ? "," : "") + R"({"attributes":{"POSITION":0}})";
    const std::string json =
        R"({"asset":{"version":"2.0"},"nodes":[{"mesh":0}],"meshes":[{"primitives":[)" + primitives +
        R"(]}],"accessors":[{"bufferView":0,"componentType":5126,"count":1000,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":12000}],"buffers":[{"byteLength":12000}]})";
    ExpectRefused(Save("shared.glb", HostileGlb(json, std::vector<std::uint8_t>(12000, 0))),
                  {"primitive ", "past 1048576 vertices in all"});
  }
  // Materials counted in the text, before the parser makes any.
  {
    std::string materials;
    for (int i = 0; i < 65537; ++i)
      materials += i ? ",{}" : "{}";
    THostileGltf spec;
    spec.More = ",\"materials\":[" + materials + "]";
    ExpectRefused(Save("materials.glb", HostileGlb(HostileJson(spec), HostileSquareBin())),
                  {"defines 65537 materials", "65536"});
  }
}

// OBJ's text checked before the parser reads it: wide indexes, coordinates past the float
// range, polygons past the corner limit, and more materials than a model may define. A polygon
// at the limit is read.
TEST_F(HostileModels, ObjValuesOutOfRangeAreRefused) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
  std::string polygon, corners;
  for (int i = 0; i < 1025; ++i) {
    const double a = 2 * M_PI * i / 1025;
    polygon += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    corners += " " + std::to_string(i + 1);
  }
  std::string materials;
  for (int i = 0; i < 65537; ++i)
    materials += "newmtl m" + std::to_string(i) + "\n";
  Save("many.mtl", materials);
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {triangle + "f 4294967297 2 3\n", {"line 4: the index 4294967297", "2147483647"}},
      {triangle + "f 1/1/-4294967297 2 3\n", {"line 4: the index -4294967297"}},
      {"v 1e39 0 0\n" + triangle + "f 1 2 3\n", {"line 1: the coordinate 1e39", "+-3.4e38"}},
      {triangle + "vn nan 0 1\nf 1 2 3\n", {"line 4: the coordinate nan"}},
      {polygon + "f" + corners + "\n", {"line 1026: a face of 1025 corners, more than the 1024"}},
      {"mtllib many.mtl\n" + triangle + "f 1 2 3\n", {"65537", "more than the 65536 a model may define"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectRefused(Save("range" + std::to_string(i) + ".obj", cases[i].first), cases[i].second);
  }
}

// Polygons are cut into triangles in their own plane: convex ones at the corner limit, concave
// ones (a star, a comb whose teeth are all reflex corners), one standing upright, a quad. Each
// gives n - 2 triangles that cover its area exactly, none turned against the polygon.
TEST_F(HostileModels, ObjPolygonsAreTriangulatedInTheirPlane) {
  struct TPolygon {
    std::string Name;
    std::vector<std::array<double, 2>> Points;
    bool Upright = false; // in the file's XZ plane rather than its XY plane
  };
  std::vector<TPolygon> polygons{
      {"circle", {}}, {"star", {}}, {"comb", {}}, {"upright comb", {}, true}, {"quad", {}}};
  for (int i = 0; i < 1024; ++i)
    polygons[0].Points.push_back({std::cos(2 * M_PI * i / 1024), std::sin(2 * M_PI * i / 1024)});
  for (int i = 0; i < 40; ++i) {
    const double r = i % 2 ? 0.4 : 1, a = M_PI * i / 20;
    polygons[1].Points.push_back({r * std::cos(a), r * std::sin(a)});
  }
  polygons[2].Points = {{0, -1}, {199, -1}}; // the back, then the teeth from right to left
  for (int i = 199; i >= 0; --i)
    polygons[2].Points.push_back({static_cast<double>(i), i % 2 ? 10.0 : 0.0});
  polygons[3].Points = polygons[2].Points;
  polygons[4].Points = {{0, 0}, {3, 0}, {3, 1}, {0, 1}};
  for (const TPolygon &polygon : polygons) {
    SCOPED_TRACE(polygon.Name);
    std::string text, face = "f";
    double area = 0; // by the shoelace formula, positive for counter-clockwise
    const std::size_t n = polygon.Points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto &p = polygon.Points[i], &q = polygon.Points[(i + 1) % n];
      area += (p[0] * q[1] - q[0] * p[1]) / 2;
      // Upright: the file's (x, 0, -y), whose normal is the file's +Y.
      text += "v " + std::to_string(p[0]) +
              (polygon.Upright ? " 0 " + std::to_string(-p[1]) : " " + std::to_string(p[1]) + " 0") + "\n";
      face += " " + std::to_string(i + 1);
    }
    ASSERT_EQ(LoadError(Save("polygon.obj", text + face + "\n")), "");
    const TMeshObject &mo = *mesh_.MeshList().ItemAt(0);
    const auto &group = dynamic_cast<const TFGVertexIndexList &>(*mo.Groups.ItemAt(0));
    ASSERT_EQ(group.PositionIndexes.Count(), static_cast<int>(3 * (n - 2)));
    // The polygon's normal as loaded: the file's +Z, or +Y for the upright one; turned Z-up.
    const TAffineVector normal = polygon.Upright ? TAffineVector{0, 0, 1} : TAffineVector{0, -1, 0};
    double covered = 0;
    for (int t = 0; t < group.PositionIndexes.Count(); t += 3) {
      const TAffineVector &a = mo.Positions[group.PositionIndexes[t]],
                          &b = mo.Positions[group.PositionIndexes[t + 1]],
                          &c = mo.Positions[group.PositionIndexes[t + 2]];
      const double twice = VectorDotProduct(VectorCrossProduct(b - a, c - a), normal);
      ASSERT_GE(twice, -1e-6) << "triangle " << t / 3 << " is turned against the polygon";
      covered += twice / 2;
    }
    EXPECT_NEAR(covered, area, 1e-4 * std::fabs(area));
  }
}
