#include <driftfield/Meshes/GLFileGLTF.h>

#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/ModelAxes.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/TextureFiles.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "Internal/ModelFiles.h"

// The library's own build holds the parser; this is the only unit that sees its declarations.
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace driftfield {

namespace {

// Deeper JSON than any real glTF file holds (they nest about six levels) is refused before it
// is parsed: a parser that recurses would otherwise run out of stack on "[[[[...".
constexpr int MaxJsonDepth = 64;

using TMatrix4 = std::array<double, 16>; // column-major, as glTF stores it

constexpr TMatrix4 Identity4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// glTF's Y-up turned into the engine's Z-up: (x, y, z) -> (x, -z, y), a quarter turn about X.
constexpr TMatrix4 YUpToZUp{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};

TMatrix4 Multiply(const TMatrix4 &a, const TMatrix4 &b) {
  TMatrix4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(c * 4 + k)];
      r[static_cast<std::size_t>(c * 4 + row)] = sum;
    }
  return r;
}

// translation * rotation * scale, as a node without a matrix gives them.
TMatrix4 NodeMatrix(const tinygltf::Node &node) {
  if (node.matrix.size() == 16) {
    TMatrix4 m;
    std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
    return m;
  }
  const auto at = [](const std::vector<double> &v, std::size_t i, double otherwise) {
    return v.size() > i ? v[i] : otherwise;
  };
  const double x = at(node.rotation, 0, 0), y = at(node.rotation, 1, 0), z = at(node.rotation, 2, 0),
               w = at(node.rotation, 3, 1);
  const double sx = at(node.scale, 0, 1), sy = at(node.scale, 1, 1), sz = at(node.scale, 2, 1);
  TMatrix4 m{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
             2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
             2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
             at(node.translation, 0, 0), at(node.translation, 1, 0), at(node.translation, 2, 0), 1};
  for (int row = 0; row < 3; ++row) {
    m[static_cast<std::size_t>(row)] *= sx;
    m[static_cast<std::size_t>(4 + row)] *= sy;
    m[static_cast<std::size_t>(8 + row)] *= sz;
  }
  return m;
}

// False when the point lands outside the float range: a double beyond it has no float.
bool TransformPoint(const TMatrix4 &m, const float *p, TAffineVector &out) {
  double r[3];
  for (std::size_t i = 0; i < 3; ++i) {
    r[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
    if (!(std::fabs(r[i]) <= FLT_MAX))
      return false;
  }
  out = {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])};
  return true;
}

// Normals go through the inverse transpose of the upper 3x3: its cofactor matrix, which differs
// from it by the determinant's factor alone (the normal is normalised afterwards).
std::array<double, 9> NormalMatrix(const TMatrix4 &m) {
  const auto e = [&](int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; };
  std::array<double, 9> c{}; // row-major
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      c[static_cast<std::size_t>(r * 3 + k)] = e(r1, k1) * e(r2, k2) - e(r1, k2) * e(r2, k1);
    }
  return c;
}

double Determinant3(const TMatrix4 &m) {
  const auto e = [&](int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// Normalised in double: the cofactors of a large scale pass the float range. A normal without
// a length comes back zero, for the fallback to replace.
TAffineVector TransformNormal(const std::array<double, 9> &c, const float *n) {
  double r[3];
  for (std::size_t i = 0; i < 3; ++i)
    r[i] = c[i * 3] * n[0] + c[i * 3 + 1] * n[1] + c[i * 3 + 2] * n[2];
  const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  if (!(length > 0 && length <= DBL_MAX))
    return {0, 0, 0};
  return {static_cast<float>(r[0] / length), static_cast<float>(r[1] / length),
          static_cast<float>(r[2] / length)};
}

// Members whose numbers are real numbers, or the author's own data, which is never read.
bool HoldsFreeNumbers(std::string_view key) {
  static const std::set<std::string_view> keys{"extras",
                                               "translation",
                                               "rotation",
                                               "scale",
                                               "matrix",
                                               "min",
                                               "max",
                                               "weights",
                                               "baseColorFactor",
                                               "emissiveFactor",
                                               "metallicFactor",
                                               "roughnessFactor",
                                               "alphaCutoff",
                                               "strength",
                                               "yfov",
                                               "znear",
                                               "zfar",
                                               "aspectRatio",
                                               "xmag",
                                               "ymag"};
  return keys.count(key) > 0;
}

// What is checked in a file's JSON text before the parser builds anything from it.
struct TJsonFacts {
  int Depth = 0;                    // past MaxJsonDepth: the scan stopped there
  std::string WideKey, WideInteger; // the first integer the parser would cut to 32 bits
  std::uint64_t Materials = 0;
  std::uint64_t BufferBytes = 0; // the lengths the buffers declare, together
};

// Every glTF index, count, offset and length fits 31 bits in a file we read (files are smaller
// than 2 GB), while the parser casts wider integers to int without a word: mesh 4294967296
// would be mesh 0. So an integer outside int wherever the format has integers is found here,
// with the member that holds it; one in a member of real numbers is a number like any other.
TJsonFacts ScanJson(const char *text, std::size_t size) {
  struct TLevel {
    bool Object, Free;
    std::string_view Key, Member; // the member this level is the value of; an object's current one
  };
  TJsonFacts facts;
  std::vector<TLevel> levels;
  std::string_view lastString;
  const auto valueKey = [&] {
    return levels.empty()         ? std::string_view()
           : levels.back().Object ? levels.back().Member
                                  : levels.back().Key;
  };
  const auto valueFree = [&] {
    return !levels.empty() && (levels.back().Free || HoldsFreeNumbers(valueKey()));
  };
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t start = ++i;
      while (i < size && text[i] != '"')
        i += text[i] == '\\' ? 2 : 1;
      lastString = std::string_view(text + start, std::min(i, size) - start);
    } else if (c == ':') {
      if (!levels.empty())
        levels.back().Member = lastString;
    } else if (c == '{' || c == '[') {
      if (c == '{' && levels.size() == 2 && levels[0].Object && !levels[1].Object &&
          levels[1].Key == "materials")
        ++facts.Materials;
      levels.push_back({c == '{', valueFree(), valueKey(), {}});
      facts.Depth = std::max(facts.Depth, static_cast<int>(levels.size()));
      if (facts.Depth > MaxJsonDepth)
        return facts;
    } else if (c == '}' || c == ']') {
      if (!levels.empty())
        levels.pop_back();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      bool integer = true;
      while (i + 1 < size && std::strchr("0123456789+-.eE", text[i + 1])) {
        integer = integer && std::strchr(".eE", text[i + 1]) == nullptr;
        ++i;
      }
      const std::string_view number(text + start, i + 1 - start);
      const std::string_view digits = number.substr(number[0] == '-' ? 1 : 0);
      const bool wide =
          integer && (digits.size() > 10 ||
                      (digits.size() == 10 && digits > (number[0] == '-' ? "2147483648" : "2147483647")));
      if (wide && !valueFree() && facts.WideInteger.empty()) {
        facts.WideKey = valueKey();
        facts.WideInteger = number;
      }
      if (integer && !wide && number[0] != '-' && levels.size() == 3 && levels[1].Key == "buffers" &&
          levels[2].Object && levels[2].Member == "byteLength")
        facts.BufferBytes += std::stoull(std::string(number));
    }
  }
  return facts;
}

std::uint32_t Le32(const std::string &bytes, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The extensions a file says it needs, found in its text: the parser may fail on what such an
// extension changes (a compressed mesh has accessors without buffer views) before it reports
// them.
std::vector<std::string> RequiredExtensions(const char *json, std::size_t size) {
  const std::string_view text(json, size);
  std::vector<std::string> names;
  const std::size_t key = text.find("\"extensionsRequired\"");
  if (key == std::string_view::npos)
    return names;
  const std::size_t open = text.find('[', key), close = text.find(']', key);
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return names;
  for (std::size_t at = open; at < close;) {
    const std::size_t start = text.find('"', at);
    if (start == std::string_view::npos || start > close)
      break;
    const std::size_t end = text.find('"', start + 1);
    if (end == std::string_view::npos || end > close)
      break;
    names.emplace_back(text.substr(start + 1, end - start - 1));
    at = end + 1;
  }
  return names;
}

std::string ExtensionsCause(const std::vector<std::string> &required) {
  std::string names;
  for (const std::string &name : required)
    names += (names.empty() ? "\"" : ", \"") + name + "\"";
  return "needs the extension" + std::string(required.size() > 1 ? "s " : " ") + names +
         ", which this reader does not read";
}

// What the parser leaves to the reader: the files a .gltf names are looked up by the texture
// rule, and pictures are kept as they came, to be decoded by the engine's own decoders.
struct TLoadContext {
  std::string SourceName;
  std::string FileError;
  std::int64_t BytesRead = 0; // the model's own file and those it named so far
};

bool FileExists(const std::string &name, void *user) {
  auto &context = *static_cast<TLoadContext *>(user);
  try {
    FindModelFile(name, context.SourceName);
    return true;
  } catch (const ETexture &e) {
    // The parser asks for "name" and then "./name": the first answer says it.
    if (context.FileError.empty())
      context.FileError = "a file it names cannot be read: " + e.Message();
    return false;
  }
}

std::string ExpandFilePath(const std::string &name, void *) { return name; }

bool ReadWholeFile(std::vector<unsigned char> *out, std::string *err, const std::string &name, void *user) {
  auto &context = *static_cast<TLoadContext *>(user);
  try {
    const std::string path = FindModelFile(name, context.SourceName);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || size > MaxModelFileBytes) {
      *err = size < 0 ? "cannot be opened" : "larger than a model file may be";
      context.FileError = "file \"" + name + "\" " + *err;
      return false;
    }
    // One file named forty times is read forty times: the bound is on the model's reading.
    if (size > MaxModelBytes - context.BytesRead) {
      *err = "passes the model's bound";
      context.FileError = "file \"" + name + "\" of " + std::to_string(size) +
                          " bytes brings what the model reads to " +
                          std::to_string(context.BytesRead + size) + " bytes, more than the " +
                          std::to_string(MaxModelBytes >> 20) + " MB a model may read in all";
      return false;
    }
    context.BytesRead += size;
    out->resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(out->data()), size);
    return static_cast<bool>(in);
  } catch (const ETexture &e) {
    context.FileError = "a file it names cannot be read: " + e.Message();
    *err = e.Message();
    return false;
  }
}

bool WriteWholeFile(std::string *, const std::string &, const std::vector<unsigned char> &, void *) { return false; }

bool KeepImageBytes(tinygltf::Image *image, const int, std::string *, std::string *, int, int,
                    const unsigned char *bytes, int size, void *) {
  image->image.assign(bytes, bytes + size);
  image->width = image->height = 0;
  return true;
}

int ComponentCount(int type) {
  switch (type) {
  case TINYGLTF_TYPE_SCALAR:
    return 1;
  case TINYGLTF_TYPE_VEC2:
    return 2;
  case TINYGLTF_TYPE_VEC3:
    return 3;
  case TINYGLTF_TYPE_VEC4:
    return 4;
  default:
    return 0;
  }
}

int ComponentSize(int componentType) {
  switch (componentType) {
  case TINYGLTF_COMPONENT_TYPE_BYTE:
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
    return 1;
  case TINYGLTF_COMPONENT_TYPE_SHORT:
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    return 2;
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
  case TINYGLTF_COMPONENT_TYPE_FLOAT:
    return 4;
  default:
    return 0;
  }
}

template <typename T> T LoadAs(const unsigned char *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One component as a float; integers count as normalised when the accessor says so.
float ComponentValue(const unsigned char *p, int componentType, bool normalized) {
  switch (componentType) {
  case TINYGLTF_COMPONENT_TYPE_FLOAT:
    return LoadAs<float>(p);
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
    return normalized ? *p / 255.0f : *p;
  case TINYGLTF_COMPONENT_TYPE_BYTE: {
    const auto v = static_cast<std::int8_t>(*p);
    return normalized ? std::max(v / 127.0f, -1.0f) : v;
  }
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
    const auto v = LoadAs<std::uint16_t>(p);
    return normalized ? v / 65535.0f : v;
  }
  case TINYGLTF_COMPONENT_TYPE_SHORT: {
    const auto v = LoadAs<std::int16_t>(p);
    return normalized ? std::max(v / 32767.0f, -1.0f) : v;
  }
  default:
    return static_cast<float>(LoadAs<std::uint32_t>(p));
  }
}

// An accessor's elements, checked against their buffer view and buffer before one is read.
struct TAccessorView {
  const unsigned char *Data = nullptr; // null: all zero (no buffer view)
  std::size_t Count = 0, Stride = 0;
  int Components = 0, ComponentType = 0;
  bool Normalized = false;

  float At(std::size_t element, int component) const {
    if (!Data)
      return 0;
    return ComponentValue(Data + element * Stride + static_cast<std::size_t>(component * ComponentSize(ComponentType)),
                          ComponentType, Normalized);
  }
  std::uint32_t Index(std::size_t element) const {
    const unsigned char *p = Data + element * Stride;
    switch (ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return *p;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return LoadAs<std::uint16_t>(p);
    default:
      return LoadAs<std::uint32_t>(p);
    }
  }
};

struct TPrimitiveData {
  std::vector<float> Positions, Normals, TexCoords; // 3, 3 and 2 per vertex
  std::vector<std::uint32_t> Triangles;             // three corners each
};

class TGLTFConversion {
public:
  // inputBytes, the file's and those of the files it names, bound what the model may make: a
  // few bytes of JSON can name a mesh of a million vertices from a thousand nodes, one
  // accessor from two thousand primitives, or an accessor of any count without a buffer (all
  // zeros).
  TGLTFConversion(TGLGLTFVectorFile &file, tinygltf::Model &model, std::uint64_t inputBytes)
      : file_(file), model_(model), zeroElementsLeft_(std::max<std::uint64_t>(1024, inputBytes)),
        verticesLeft_(
            std::min<std::uint64_t>(MaxModelVertices, std::max<std::uint64_t>(1u << 20, 16 * inputBytes))) {}

  void Convert() {
    CheckExtensions();
    const int scene = model_.defaultScene >= 0 ? model_.defaultScene : model_.scenes.empty() ? -1 : 0;
    if (scene >= static_cast<int>(model_.scenes.size()))
      Fail("the default scene " + std::to_string(scene) + " does not exist");
    std::vector<int> roots;
    if (scene >= 0)
      roots = model_.scenes[static_cast<std::size_t>(scene)].nodes;
    else
      roots = ParentlessNodes();
    materialKeys_.assign(model_.materials.size(), std::nullopt);
    WalkNodes(roots);
  }

private:
  [[noreturn]] void Fail(const std::string &cause) const { throw EGLTFError(file_.SourceName() + ": " + cause); }

  void CheckExtensions() const {
    if (!model_.extensionsRequired.empty())
      Fail(ExtensionsCause(model_.extensionsRequired));
  }

  std::vector<int> ParentlessNodes() const {
    std::vector<bool> child(model_.nodes.size(), false);
    for (const tinygltf::Node &node : model_.nodes)
      for (int c : node.children)
        if (c >= 0 && c < static_cast<int>(child.size()))
          child[static_cast<std::size_t>(c)] = true;
    std::vector<int> roots;
    for (std::size_t i = 0; i < child.size(); ++i)
      if (!child[i])
        roots.push_back(static_cast<int>(i));
    return roots;
  }

  // Depth first with a stack of our own: a file decides how deep its node tree is. A node
  // reached twice (a cycle, or a node shared by two parents) is an error.
  void WalkNodes(const std::vector<int> &roots) {
    std::vector<bool> visited(model_.nodes.size(), false);
    std::vector<std::pair<int, TMatrix4>> stack;
    const TMatrix4 &root = YUpModels() == TYUpModels::ymTurnToZUp ? YUpToZUp : Identity4;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
      stack.emplace_back(*it, root);
    while (!stack.empty()) {
      const auto [index, parent] = stack.back();
      stack.pop_back();
      if (index < 0 || index >= static_cast<int>(model_.nodes.size()))
        Fail("names node " + std::to_string(index) + " of " + std::to_string(model_.nodes.size()));
      if (visited[static_cast<std::size_t>(index)])
        Fail("reaches node " + std::to_string(index) + " twice (a node has one parent)");
      visited[static_cast<std::size_t>(index)] = true;
      const tinygltf::Node &node = model_.nodes[static_cast<std::size_t>(index)];
      const TMatrix4 matrix = Multiply(parent, NodeMatrix(node));
      if (node.mesh >= 0)
        AddMeshObject(node, matrix);
      for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
        stack.emplace_back(*c, matrix);
    }
  }

  void AddMeshObject(const tinygltf::Node &node, const TMatrix4 &matrix) {
    if (node.mesh >= static_cast<int>(model_.meshes.size()))
      Fail("node \"" + node.name + "\" names mesh " + std::to_string(node.mesh) + " of " +
           std::to_string(model_.meshes.size()));
    const tinygltf::Mesh &mesh = model_.meshes[static_cast<std::size_t>(node.mesh)];
    std::vector<TPrimitiveData> primitives;
    std::vector<int> materials;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
      const std::string where = "primitive " + std::to_string(p) + " of mesh \"" + mesh.name + "\"";
      if (std::optional<TPrimitiveData> data = ReadPrimitive(mesh.primitives[p], where)) {
        primitives.push_back(std::move(*data));
        materials.push_back(mesh.primitives[p].material);
      }
    }
    if (primitives.empty())
      return;

    TMeshObject &mo = *TMeshObject::CreateIn(&file_.TargetMesh().MeshList());
    mo.MeshName = node.name.empty() ? mesh.name : node.name;
    mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
    const std::array<double, 9> normalMatrix = NormalMatrix(matrix);
    const bool mirrored = Determinant3(matrix) < 0;
    const bool anyTexCoords =
        std::any_of(primitives.begin(), primitives.end(), [](const TPrimitiveData &d) { return !d.TexCoords.empty(); });
    std::uint64_t total = 0;
    for (const TPrimitiveData &data : primitives)
      total += data.Positions.size() / 3;
    const int count = static_cast<int>(total);
    mo.Positions.AppendZeroed(count);
    mo.VertexNormals.AppendZeroed(count);
    if (anyTexCoords)
      mo.TextureCoords.AppendZeroed(count);
    const bool identity = matrix == Identity4;
    int base = 0;
    for (std::size_t p = 0; p < primitives.size(); ++p) {
      const TPrimitiveData &data = primitives[p];
      const int vertices = static_cast<int>(data.Positions.size() / 3);
      TAffineVector *positions = mo.Positions.List() + base;
      TAffineVector *normals = mo.VertexNormals.List() + base;
      if (identity) {
        // Three packed floats each, as the vector lists hand them to GL.
        std::memcpy(static_cast<void *>(positions), data.Positions.data(), data.Positions.size() * sizeof(float));
        std::memcpy(static_cast<void *>(normals), data.Normals.data(), data.Normals.size() * sizeof(float));
      } else {
        for (int v = 0; v < vertices; ++v) {
          const std::size_t at = static_cast<std::size_t>(v) * 3;
          if (!TransformPoint(matrix, &data.Positions[at], positions[v]))
            Fail("node \"" + node.name + "\" places vertex " + std::to_string(v) + " of mesh \"" + mesh.name +
                 "\" outside the range of float positions (+-3.4e38): its transform is too large");
          // The cofactors carry the determinant's sign: a mirroring node would turn normals in.
          const TAffineVector n = TransformNormal(normalMatrix, &data.Normals[at]);
          normals[v] = mirrored ? -n : n;
        }
      }
      if (anyTexCoords && !data.TexCoords.empty()) {
        TAffineVector *uv = mo.TextureCoords.List() + base;
        for (int v = 0; v < vertices; ++v)
          uv[v] = {data.TexCoords[static_cast<std::size_t>(v) * 2], data.TexCoords[static_cast<std::size_t>(v) * 2 + 1], 0};
      }
      TFGVertexIndexList &group = *TFGVertexIndexList::CreateIn(&mo.Groups);
      group.MaterialKey = MaterialKey(materials[p]);
      const std::size_t corners = data.Triangles.size();
      group.PositionIndexes.AppendZeroed(static_cast<int>(corners));
      std::int32_t *indexes = group.PositionIndexes.List();
      const std::size_t second = mirrored ? 2 : 1, third = mirrored ? 1 : 2;
      for (std::size_t t = 0; t + 2 < corners; t += 3) {
        indexes[t] = base + static_cast<std::int32_t>(data.Triangles[t]);
        indexes[t + 1] = base + static_cast<std::int32_t>(data.Triangles[t + second]);
        indexes[t + 2] = base + static_cast<std::int32_t>(data.Triangles[t + third]);
      }
      base += vertices;
    }
    NormalizeWithFallback(mo.VertexNormals, 0, {});
  }

  std::optional<TPrimitiveData> ReadPrimitive(const tinygltf::Primitive &primitive, const std::string &where) {
    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    if (mode == TINYGLTF_MODE_POINTS || mode == TINYGLTF_MODE_LINE || mode == TINYGLTF_MODE_LINE_LOOP ||
        mode == TINYGLTF_MODE_LINE_STRIP)
      return std::nullopt;
    if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
      Fail(where + " has the unknown mode " + std::to_string(mode));
    const auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end())
      return std::nullopt;

    TPrimitiveData data;
    const TAccessorView positions = View(position->second, TINYGLTF_TYPE_VEC3, where + ", POSITION", false);
    Charge(positions.Count, where);
    ReadFloats(positions, 3, data.Positions);
    const std::size_t vertices = positions.Count;
    for (std::size_t i = 0; i < data.Positions.size(); ++i)
      if (!std::isfinite(data.Positions[i]))
        Fail(where + ", POSITION has a coordinate that is not a finite number (" +
             std::to_string(data.Positions[i]) + ", vertex " + std::to_string(i / 3) + ")");

    if (const auto uv = primitive.attributes.find("TEXCOORD_0"); uv != primitive.attributes.end()) {
      const TAccessorView texCoords = View(uv->second, TINYGLTF_TYPE_VEC2, where + ", TEXCOORD_0", false);
      RequireCount(texCoords, vertices, where + ", TEXCOORD_0");
      ReadFloats(texCoords, 2, data.TexCoords);
      // glTF counts t from the picture's top row, the engine from its bottom row.
      for (std::size_t i = 1; i < data.TexCoords.size(); i += 2)
        data.TexCoords[i] = 1 - data.TexCoords[i];
    }

    std::vector<std::uint32_t> corners; // in the primitive's own order
    if (primitive.indices >= 0) {
      const TAccessorView indices = View(primitive.indices, TINYGLTF_TYPE_SCALAR, where + ", indices", true);
      // Forty strips may share one accessor of indexes: each copy is charged.
      Charge(indices.Count, where);
      corners.resize(indices.Count);
      for (std::size_t i = 0; i < indices.Count; ++i) {
        corners[i] = indices.Index(i);
        if (corners[i] >= vertices)
          Fail(where + " has index " + std::to_string(corners[i]) + " past its " + std::to_string(vertices) +
               " vertices");
      }
    } else {
      corners.resize(vertices);
      for (std::size_t i = 0; i < vertices; ++i)
        corners[i] = static_cast<std::uint32_t>(i);
    }
    data.Triangles = Triangles(corners, mode);

    if (const auto n = primitive.attributes.find("NORMAL"); n != primitive.attributes.end()) {
      const TAccessorView normals = View(n->second, TINYGLTF_TYPE_VEC3, where + ", NORMAL", false);
      RequireCount(normals, vertices, where + ", NORMAL");
      ReadFloats(normals, 3, data.Normals);
    } else {
      Charge(data.Triangles.size(), where);
      FlatNormals(data);
    }
    return data;
  }

  // Charges what a primitive is about to make against the model's bound, before it is made.
  void Charge(std::uint64_t vertices, const std::string &where) {
    if (vertices > verticesLeft_)
      Fail(where + " would take the model past " + std::to_string(verticesLeft_ + charged_) +
           " vertices in all (corners counted), more than a model of its size may make");
    verticesLeft_ -= vertices;
    charged_ += vertices;
  }

  // Strips and fans as triangle lists, in the winding the format defines for them.
  static std::vector<std::uint32_t> Triangles(const std::vector<std::uint32_t> &c, int mode) {
    if (mode == TINYGLTF_MODE_TRIANGLES) {
      std::vector<std::uint32_t> t(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(c.size() / 3 * 3));
      return t;
    }
    std::vector<std::uint32_t> t;
    if (c.size() < 3)
      return t;
    t.reserve((c.size() - 2) * 3);
    for (std::size_t i = 0; i + 2 < c.size(); ++i) {
      if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
        t.insert(t.end(), {c[i + 1], c[i + 2], c[0]});
      else if (i % 2 == 0)
        t.insert(t.end(), {c[i], c[i + 1], c[i + 2]});
      else
        t.insert(t.end(), {c[i + 1], c[i], c[i + 2]});
    }
    return t;
  }

  // Without normals a primitive is drawn flat: every triangle gets corners of its own.
  static void FlatNormals(TPrimitiveData &data) {
    TPrimitiveData flat;
    flat.Positions.reserve(data.Triangles.size() * 3);
    flat.Normals.reserve(data.Triangles.size() * 3);
    for (std::size_t t = 0; t + 2 < data.Triangles.size(); t += 3) {
      const auto p = [&](int k) {
        const float *q = &data.Positions[data.Triangles[t + static_cast<std::size_t>(k)] * 3];
        return TAffineVector{q[0], q[1], q[2]};
      };
      const TAffineVector n = VectorCrossProduct(p(1) - p(0), p(2) - p(0));
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = data.Triangles[t + static_cast<std::size_t>(k)];
        flat.Positions.insert(flat.Positions.end(), &data.Positions[v * 3], &data.Positions[v * 3] + 3);
        flat.Normals.insert(flat.Normals.end(), {n.X, n.Y, n.Z});
        if (!data.TexCoords.empty())
          flat.TexCoords.insert(flat.TexCoords.end(), &data.TexCoords[v * 2], &data.TexCoords[v * 2] + 2);
        flat.Triangles.push_back(static_cast<std::uint32_t>(t + static_cast<std::size_t>(k)));
      }
    }
    data = std::move(flat);
  }

  void RequireCount(const TAccessorView &view, std::size_t vertices, const std::string &what) const {
    if (view.Count != vertices)
      Fail(what + " has " + std::to_string(view.Count) + " elements for " + std::to_string(vertices) + " vertices");
  }

  static void ReadFloats(const TAccessorView &view, int components, std::vector<float> &out) {
    out.resize(view.Count * static_cast<std::size_t>(components));
    // Tightly packed floats, as nearly every file has them, are one copy.
    const std::size_t packed = static_cast<std::size_t>(components) * sizeof(float);
    if (view.Data && view.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT && view.Stride == packed) {
      std::memcpy(out.data(), view.Data, view.Count * packed);
      return;
    }
    for (std::size_t i = 0; i < view.Count; ++i)
      for (int c = 0; c < components; ++c)
        out[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] = view.At(i, c);
  }

  // The accessor at index, of type, with every element inside its buffer view and the view
  // inside its buffer; indexes may only be unsigned integers.
  TAccessorView View(int index, int type, const std::string &what, bool indexes) const {
    if (index < 0 || index >= static_cast<int>(model_.accessors.size()))
      Fail(what + " names accessor " + std::to_string(index) + " of " + std::to_string(model_.accessors.size()));
    const tinygltf::Accessor &accessor = model_.accessors[static_cast<std::size_t>(index)];
    const std::string name = what + " (accessor " + std::to_string(index) + ")";
    if (accessor.type != type)
      Fail(name + " is not of the type this attribute takes");
    const int ct = accessor.componentType;
    const bool indexType = ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                           ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    if (ComponentSize(ct) == 0 || (indexes && !indexType) || (!indexes && ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
      Fail(name + " has the component type " + std::to_string(ct) + ", which it may not have");
    if (accessor.sparse.isSparse)
      Fail(name + " is sparse, which this reader does not read");

    TAccessorView view;
    view.Count = accessor.count;
    view.Components = ComponentCount(type);
    view.ComponentType = ct;
    view.Normalized = accessor.normalized;
    const std::uint64_t elementSize = static_cast<std::uint64_t>(view.Components) * ComponentSize(ct);
    if (accessor.bufferView < 0) {
      if (indexes)
        Fail(name + " has no buffer view");
      if (view.Count > zeroElementsLeft_)
        Fail(name + " has " + std::to_string(view.Count) +
             " elements without a buffer view, more than a file of its size may");
      zeroElementsLeft_ -= view.Count;
      return view;
    }
    if (accessor.bufferView >= static_cast<int>(model_.bufferViews.size()))
      Fail(name + " names buffer view " + std::to_string(accessor.bufferView) + " of " +
           std::to_string(model_.bufferViews.size()));
    const tinygltf::BufferView &bv = model_.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (bv.buffer < 0 || bv.buffer >= static_cast<int>(model_.buffers.size()))
      Fail(name + ": its buffer view names buffer " + std::to_string(bv.buffer) + " of " +
           std::to_string(model_.buffers.size()));
    const std::vector<unsigned char> &buffer = model_.buffers[static_cast<std::size_t>(bv.buffer)].data;
    const std::uint64_t viewStart = bv.byteOffset, viewLength = bv.byteLength;
    if (viewStart > buffer.size() || viewLength > buffer.size() - viewStart)
      Fail(name + ": its buffer view (" + std::to_string(viewLength) + " bytes from " + std::to_string(viewStart) +
           ") lies outside its buffer of " + std::to_string(buffer.size()) + " bytes");
    view.Stride = bv.byteStride ? bv.byteStride : elementSize;
    if (view.Stride < elementSize)
      Fail(name + " has elements of " + std::to_string(elementSize) + " bytes " + std::to_string(view.Stride) +
           " bytes apart");
    if (view.Count > 0) {
      const std::uint64_t offset = accessor.byteOffset;
      // The offset is compared alone first: near 2^64 it would wrap the sum. The other terms
      // are bounded (count and stride below 2^32), so theirs cannot.
      if (offset > viewLength || view.Count > 0xFFFFFFFFu || view.Stride > 0xFFFFFFFFu ||
          (view.Count - 1) * view.Stride + elementSize > viewLength - offset)
        Fail(name + " reaches past its buffer view: " + std::to_string(view.Count) + " elements from byte " +
             std::to_string(offset) + " of " + std::to_string(viewLength));
      view.Data = buffer.data() + viewStart + offset;
    }
    return view;
  }

  // The key of material index: the library material it stands for, added when the library
  // lacks it (as for 3DS files, a material of that name already there is used).
  std::string MaterialKey(int index) {
    TGLMaterialLibrary *library = file_.TargetMesh().MaterialLibrary();
    if (index < 0 || !library)
      return "";
    if (index >= static_cast<int>(model_.materials.size()))
      Fail("a primitive names material " + std::to_string(index) + " of " + std::to_string(model_.materials.size()));
    std::optional<std::string> &key = materialKeys_[static_cast<std::size_t>(index)];
    if (key)
      return *key;
    const tinygltf::Material &material = model_.materials[static_cast<std::size_t>(index)];
    std::string name = material.name.empty() ? "material" + std::to_string(index) : material.name;
    // Two materials of one file may share a name; the second gets one of its own.
    if (usedKeys_.count(name))
      name += "_" + std::to_string(index);
    usedKeys_.insert(name);
    key = name;
    if (!library->LibMaterialByName(name))
      MakeMaterial(*library->AddMaterial(name), material);
    return name;
  }

  void MakeMaterial(TGLLibMaterial &lib, const tinygltf::Material &material) {
    const std::vector<double> &factor = material.pbrMetallicRoughness.baseColorFactor;
    const auto component = [&](std::size_t i) { return factor.size() > i ? static_cast<float>(factor[i]) : 1.0f; };
    TFaceProperties front = lib.Material().FrontProperties();
    // An opaque material's alpha is 1 whatever the factor says.
    const bool blend = material.alphaMode == "BLEND", mask = material.alphaMode == "MASK";
    const float alpha = blend || mask ? component(3) : 1.0f;
    front.Diffuse = {component(0), component(1), component(2), alpha};
    front.Ambient = {component(0) * 0.2f, component(1) * 0.2f, component(2) * 0.2f, alpha};
    lib.Material().SetFrontProperties(front);
    if (blend)
      lib.Material().SetBlendingMode(TBlendingMode::bmTransparency);
    if (mask) {
      lib.Material().SetBlendingMode(TBlendingMode::bmAlphaTest);
      lib.Material().SetAlphaCutoff(static_cast<float>(std::clamp(material.alphaCutoff, 0.0, 1.0)));
    }
    const int texture = material.pbrMetallicRoughness.baseColorTexture.index;
    if (texture < 0)
      return;
    if (texture >= static_cast<int>(model_.textures.size()))
      Fail("material \"" + material.name + "\" names texture " + std::to_string(texture) + " of " +
           std::to_string(model_.textures.size()));
    const int source = model_.textures[static_cast<std::size_t>(texture)].source;
    if (source < 0)
      return;
    if (source >= static_cast<int>(model_.images.size()))
      Fail("texture " + std::to_string(texture) + " names image " + std::to_string(source) + " of " +
           std::to_string(model_.images.size()));
    const tinygltf::Image &image = model_.images[static_cast<std::size_t>(source)];
    TGLBaseMesh &mesh = file_.TargetMesh();
    if (!image.image.empty()) {
      const std::vector<std::uint8_t> bytes(image.image.begin(), image.image.end());
      LoadModelTextureBytes(mesh, lib, bytes, file_.SourceName() + " image " + std::to_string(source),
                            TTextureMode::tmModulate);
    } else if (!image.uri.empty() && image.uri.rfind("data:", 0) != 0) {
      LoadModelTexture(mesh, lib, image.uri, file_.SourceName(), TTextureMode::tmModulate);
    } else if (!mesh.SkipMissingTextures()) {
      throw ETexture("Cannot load image " + std::to_string(source) + " of " + file_.SourceName() +
                     ": it holds no picture");
    }
  }

  TGLGLTFVectorFile &file_;
  tinygltf::Model &model_;
  std::vector<std::optional<std::string>> materialKeys_;
  mutable std::uint64_t zeroElementsLeft_;
  std::uint64_t verticesLeft_, charged_ = 0;
  std::set<std::string> usedKeys_;
};

// The first line of the parser's message, which may hold several.
std::string FirstLine(const std::string &text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line.empty() ? "not a glTF file" : line;
}

// A binary file's frame: the header, then a JSON chunk, then an optional binary chunk, each
// within the file. Returns the JSON chunk's place.
std::pair<std::size_t, std::size_t> CheckBinaryFrame(const std::string &bytes, const std::string &source) {
  const auto fail = [&](const std::string &cause) { throw EGLTFError(source + ": " + cause); };
  if (bytes.size() < 20)
    fail("truncated: " + std::to_string(bytes.size()) + " bytes are too few for a binary glTF file");
  if (Le32(bytes, 4) != 2)
    fail("binary glTF version " + std::to_string(Le32(bytes, 4)) + " (only version 2 is read)");
  const std::uint64_t length = Le32(bytes, 8), jsonLength = Le32(bytes, 12);
  if (length > bytes.size())
    fail("truncated: the header announces " + std::to_string(length) + " bytes, the file has " +
         std::to_string(bytes.size()));
  if (Le32(bytes, 16) != 0x4E4F534Au)
    fail("the first chunk is not the JSON chunk");
  if (jsonLength == 0 || 20 + jsonLength > length)
    fail("the JSON chunk of " + std::to_string(jsonLength) + " bytes does not fit in the file");
  const std::uint64_t binStart = 20 + ((jsonLength + 3) & ~std::uint64_t(3));
  if (binStart + 8 <= length) {
    const std::uint64_t binLength = Le32(bytes, static_cast<std::size_t>(binStart));
    if (binStart + 8 + binLength > length)
      fail("truncated: the binary chunk announces " + std::to_string(binLength) + " bytes, " +
           std::to_string(length - binStart - 8) + " follow");
  }
  return {20, static_cast<std::size_t>(jsonLength)};
}

} // namespace

const TVectorFileClass &TGLGLTFVectorFile::Class() {
  static const TVectorFileClass formatClass{"TGLGLTFVectorFile", ffcRead,
                                            [](TComponent *target) -> std::unique_ptr<TVectorFile> {
                                              return std::make_unique<TGLGLTFVectorFile>(target);
                                            }};
  return formatClass;
}

void TGLGLTFVectorFile::ReadModel(TStream &stream) {
  bool tooLarge = false;
  std::string bytes = ReadModelStream(stream, MaxModelFileBytes, tooLarge);
  if (tooLarge)
    throw EGLTFError(SourceName() + ": larger than the " + std::to_string(MaxModelFileBytes >> 20) +
                     " MB a model file may have");
  const bool binary = bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0;
  const auto [jsonStart, jsonLength] = binary ? CheckBinaryFrame(bytes, SourceName())
                                              : std::pair<std::size_t, std::size_t>{0, bytes.size()};
  const TJsonFacts facts = ScanJson(bytes.data() + jsonStart, jsonLength);
  if (facts.Depth > MaxJsonDepth)
    throw EGLTFError(SourceName() + ": its JSON nests deeper than " + std::to_string(MaxJsonDepth) + " levels");
  if (!facts.WideInteger.empty())
    throw EGLTFError(SourceName() + ": \"" + facts.WideKey + "\" is " + facts.WideInteger +
                     ", outside the integers this reader takes (" + std::to_string(INT_MIN) + " to " +
                     std::to_string(INT_MAX) + ")");
  if (facts.Materials > MaxModelMaterials)
    throw EGLTFError(SourceName() + ": it defines " + std::to_string(facts.Materials) +
                     " materials, more than the " + std::to_string(MaxModelMaterials) +
                     " a model may define");

  // Checked before a file is read: forty buffers may name one large file.
  if (facts.BufferBytes > static_cast<std::uint64_t>(MaxModelBytes))
    throw EGLTFError(SourceName() + ": its buffers declare " + std::to_string(facts.BufferBytes) +
                     " bytes together, more than the " + std::to_string(MaxModelBytes >> 20) +
                     " MB a model may read in all");

  TLoadContext context{SourceName(), {}, static_cast<std::int64_t>(bytes.size())};
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(KeepImageBytes, nullptr);
  loader.SetFsCallbacks({FileExists, ExpandFilePath, ReadWholeFile, WriteWholeFile, &context});
  tinygltf::Model model;
  std::string error, warning;
  const bool read =
      binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, reinterpret_cast<const unsigned char *>(bytes.data()),
                                           static_cast<unsigned int>(bytes.size()), "")
             : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(), static_cast<unsigned int>(bytes.size()), "");
  if (const std::vector<std::string> required = RequiredExtensions(bytes.data() + jsonStart, jsonLength);
      !read && !required.empty())
    throw EGLTFError(SourceName() + ": " + ExtensionsCause(required));
  if (!read) {
    // A file the model names and that we could not read says more than the parser's summary.
    const std::string cause = !context.FileError.empty() && error.find("File") != std::string::npos
                                  ? context.FileError
                                  : FirstLine(error);
    throw EGLTFError(SourceName() + ": " + cause);
  }
  if (model.asset.version.rfind("2.", 0) != 0)
    throw EGLTFError(SourceName() + ": glTF version \"" + model.asset.version + "\" (only 2.x is read)");
  bytes.clear();
  bytes.shrink_to_fit();
  TGLTFConversion(*this, model, static_cast<std::uint64_t>(context.BytesRead)).Convert();
}

void RegisterGLFileGLTFClasses() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  RegisterVectorFileObjectsClasses();
  RegisterModelFormat("gltf", "glTF 2.0 files", TGLGLTFVectorFile::Class());
  RegisterModelFormat("glb", "Binary glTF 2.0 files", TGLGLTFVectorFile::Class());
}

} // namespace driftfield
