#include <driftfield/Meshes/GLFileOBJ.h>

#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/ModelAxes.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/TextureFiles.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "Internal/ModelFiles.h"

#include <tiny_obj_loader.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace driftfield {

namespace {

// Modelling tools write caps of a few hundred corners; a concave polygon is clipped ear by ear, in
// time that grows with the square of its corners (the parser's own clipping took a minute for a
// face of 100,000).
constexpr std::size_t MaxOBJPolygonCorners = 1024;
// The ear tests all concave polygons of a model may take together: a file of many concave
// polygons at the corner limit would otherwise cost hours (about a second's work).
constexpr std::uint64_t MaxOBJClippingSteps = 1u << 28;

// The text's faults the parser would pass over silently, found line by line before it runs: an
// index wider than int (it would be cut, "f 4294967297" read as 1), a coordinate outside the
// float range (1e39 read as inf), a polygon of more corners than MaxOBJPolygonCorners. The
// message names the line. faceCorners receives the corner count of every face of three or more:
// the parser keeps a polygon's count in a byte.
std::string TextFault(const std::string &text, std::vector<std::uint32_t> &faceCorners) {
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    ++line;
    std::vector<std::string_view> tokens;
    for (std::size_t i = at; i < end;) {
      while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
        ++i;
      const std::size_t start = i;
      while (i < end && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
        ++i;
      if (i > start)
        tokens.emplace_back(text.data() + start, i - start);
    }
    at = end + 1;
    if (tokens.empty())
      continue;
    const std::string_view keyword = tokens[0];
    const std::string where = "line " + std::to_string(line) + ": ";
    if (keyword == "v" || keyword == "vn" || keyword == "vt") {
      for (std::size_t k = 1; k < tokens.size(); ++k) {
        const std::string number(tokens[k]);
        const double value = std::strtod(number.c_str(), nullptr);
        if (!(std::fabs(value) <= FLT_MAX))
          return where + "the coordinate " + number + " lies outside the float range (+-3.4e38)";
      }
    } else if (keyword == "f" || keyword == "l" || keyword == "p") {
      if (keyword == "f" && tokens.size() - 1 > MaxOBJPolygonCorners)
        return where + "a face of " + std::to_string(tokens.size() - 1) + " corners, more than the " +
               std::to_string(MaxOBJPolygonCorners) + " a polygon may have";
      if (keyword == "f" && tokens.size() > 3)
        faceCorners.push_back(static_cast<std::uint32_t>(tokens.size() - 1));
      for (std::size_t k = 1; k < tokens.size(); ++k) {
        std::string_view rest = tokens[k];
        while (!rest.empty()) {
          const std::size_t slash = std::min(rest.find('/'), rest.size());
          const std::string_view index = rest.substr(0, slash);
          const std::string_view digits =
              index.substr(!index.empty() && (index[0] == '-' || index[0] == '+'));
          if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647"))
            return where + "the index " + std::string(index) + " is outside the range of indexes (+-" +
                   std::to_string(INT_MAX) + ")";
          rest = rest.substr(std::min(slash + 1, rest.size()));
        }
      }
    }
  }
  return {};
}

// Material files named by "mtllib" are looked up by the texture rule, relative to the model.
class TMaterialFiles : public tinyobj::MaterialReader {
public:
  // bytesRead: the model's own file, to which the material files it names are added.
  TMaterialFiles(const std::string &sourceName, std::int64_t bytesRead)
      : sourceName_(sourceName), bytesRead_(bytesRead) {}

  bool operator()(const std::string &name, std::vector<tinyobj::material_t> *materials,
                  std::map<std::string, int> *names, std::string *warn, std::string *) override {
    try {
      const std::string path = FindModelFile(name, sourceName_);
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      const std::int64_t size = in ? static_cast<std::int64_t>(in.tellg()) : -1;
      if (size < 0 || size > MaxModelFileBytes)
        throw EOBJError(sourceName_ + ": material file \"" + name + "\" cannot be read or is too large");
      // The same file named forty times is read forty times: the bound is on the whole model.
      if (size > MaxModelBytes - bytesRead_)
        throw EOBJError(sourceName_ + ": material file \"" + name + "\" of " + std::to_string(size) +
                        " bytes brings what the model reads to " + std::to_string(bytesRead_ + size) +
                        " bytes, more than the " + std::to_string(MaxModelBytes >> 20) +
                        " MB a model may read in all");
      bytesRead_ += size;
      std::string text(static_cast<std::size_t>(size), '\0');
      in.seekg(0);
      in.read(text.data(), size);
      // Counted before the parser makes them: a material costs it about a kilobyte.
      std::int64_t defined = 0;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t word = text.find_first_not_of(" \t", at);
        if (word < end && text.compare(word, 6, "newmtl") == 0)
          ++defined;
        at = end + 1;
      }
      if (static_cast<std::int64_t>(materials->size()) + defined > MaxModelMaterials)
        throw EOBJError(sourceName_ + ": material file \"" + name + "\" brings the materials it defines to " +
                        std::to_string(static_cast<std::int64_t>(materials->size()) + defined) +
                        ", more than the " + std::to_string(MaxModelMaterials) + " a model may define");
      std::istringstream stream(std::move(text));
      tinyobj::LoadMtl(names, materials, &stream, warn, nullptr);
      return true;
    } catch (const ETexture &e) {
      // A material file that is not there leaves the faces with the default material, as a
      // missing texture does; one that names outside the model's folders is refused.
      if (e.Message().rfind("Refused", 0) == 0)
        throw EOBJError(sourceName_ + ": material file refused: " + e.Message());
      missing_ = e.Message();
      return false;
    }
  }

  const std::string &Missing() const { return missing_; }

private:
  std::string sourceName_;
  std::int64_t bytesRead_;
  std::string missing_;
};

// A polygon's triangles, as its corner numbers, three each, in its winding; steps counts the ear
// tests, against a model's bound. A quad is split along its shorter diagonal; a convex polygon,
// nearly every other one that real files hold, is a fan (in linear time); a concave one is
// clipped ear by ear in its plane, and a polygon that has no ear left (it crosses itself) is
// finished as a fan.
class TPolygonTriangles {
public:
  void Triangulate(const std::vector<TAffineVector> &p, std::vector<int> &out, std::uint64_t &steps) {
    const int n = static_cast<int>(p.size());
    out.clear();
    if (n == 4) {
      const bool short02 = VectorNorm(p[2] - p[0]) < VectorNorm(p[3] - p[1]);
      out = short02 ? std::vector<int>{0, 1, 2, 0, 2, 3} : std::vector<int>{0, 1, 3, 1, 2, 3};
      return;
    }
    Project(p);
    bool convex = true;
    for (int i = 0; i < n && convex; ++i)
      convex = Turn((i + n - 1) % n, i, (i + 1) % n) >= 0;
    next_.resize(static_cast<std::size_t>(n));
    prev_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      next_[static_cast<std::size_t>(i)] = (i + 1) % n;
      prev_[static_cast<std::size_t>(i)] = (i + n - 1) % n;
    }
    int remaining = n, at = 0, tried = 0;
    while (remaining > 3 && !convex) {
      const int a = prev_[static_cast<std::size_t>(at)], c = next_[static_cast<std::size_t>(at)];
      if (IsEar(a, at, c, steps)) {
        out.insert(out.end(), {a, at, c});
        next_[static_cast<std::size_t>(a)] = c;
        prev_[static_cast<std::size_t>(c)] = a;
        --remaining;
        at = c;
        tried = 0;
      } else if (++tried > remaining) {
        break;
      } else {
        at = c;
      }
    }
    // What is left: the whole convex polygon, the last triangle, or a ring without an ear.
    for (int b = next_[static_cast<std::size_t>(at)]; next_[static_cast<std::size_t>(b)] != at;
         b = next_[static_cast<std::size_t>(b)])
      out.insert(out.end(), {at, b, next_[static_cast<std::size_t>(b)]});
  }

private:
  // The corners in the plane that the polygon's (Newell) normal is most nearly at right angles
  // to, turned so that the polygon runs counter-clockwise there.
  void Project(const std::vector<TAffineVector> &p) {
    double normal[3] = {0, 0, 0};
    for (std::size_t i = 0; i < p.size(); ++i) {
      const TAffineVector &a = p[i], &b = p[(i + 1) % p.size()];
      normal[0] += (static_cast<double>(a.Y) - b.Y) * (static_cast<double>(a.Z) + b.Z);
      normal[1] += (static_cast<double>(a.Z) - b.Z) * (static_cast<double>(a.X) + b.X);
      normal[2] += (static_cast<double>(a.X) - b.X) * (static_cast<double>(a.Y) + b.Y);
    }
    int axis = 2;
    if (std::fabs(normal[0]) > std::fabs(normal[axis]))
      axis = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[axis]))
      axis = 1;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const double sign = normal[axis] < 0 ? -1 : 1;
    flat_.resize(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
      flat_[i] = {p[i][u] * sign, static_cast<double>(p[i][v])};
  }

  // Above 0 for a left turn a -> b -> c.
  double Turn(int a, int b, int c) const {
    const auto &pa = flat_[static_cast<std::size_t>(a)], &pb = flat_[static_cast<std::size_t>(b)],
               &pc = flat_[static_cast<std::size_t>(c)];
    return (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
  }

  // b is an ear when it turns left and no other remaining corner lies in the triangle a b c.
  bool IsEar(int a, int b, int c, std::uint64_t &steps) const {
    if (Turn(a, b, c) <= 0)
      return false;
    for (int k = next_[static_cast<std::size_t>(c)]; k != a; k = next_[static_cast<std::size_t>(k)]) {
      ++steps;
      if (Turn(a, b, k) >= 0 && Turn(b, c, k) >= 0 && Turn(c, a, k) >= 0)
        return false;
    }
    return true;
  }

  std::vector<std::array<double, 2>> flat_;
  std::vector<int> next_, prev_;
};

// A corner's place in the mesh object: the file's position and texture coordinate, and either
// the file's normal or the smoothing group whose faces share the corner (a flat face's corners
// get a key of their own).
struct TCornerKey {
  int Position, TexCoord, Normal;
  std::int64_t Group;
  bool operator==(const TCornerKey &) const = default;
};

struct TCornerHash {
  std::size_t operator()(const TCornerKey &k) const {
    std::size_t h = std::hash<std::int64_t>()(k.Group);
    for (int v : {k.Position, k.TexCoord, k.Normal})
      h = h * 1000003u ^ std::hash<int>()(v);
    return h;
  }
};

class TOBJConversion {
public:
  // faceCorners: every face's corner count, in the file's order (the parser keeps them in bytes).
  TOBJConversion(TGLOBJVectorFile &file, const tinyobj::attrib_t &attrib,
                 const std::vector<tinyobj::material_t> &materials,
                 const std::vector<std::uint32_t> &faceCorners)
      : file_(file), attrib_(attrib), materials_(materials), faceCorners_(faceCorners),
        keys_(materials.size()) {}

  void AddShape(const tinyobj::shape_t &shape) {
    const tinyobj::mesh_t &mesh = shape.mesh;
    CheckShape(shape);
    if (mesh.indices.size() < 3)
      return;
    TMeshObject &mo = *TMeshObject::CreateIn(&file_.TargetMesh().MeshList());
    mo.MeshName = shape.name;
    mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
    const bool texCoords = std::any_of(mesh.indices.begin(), mesh.indices.end(),
                                       [](const tinyobj::index_t &i) { return i.texcoord_index >= 0; });
    std::unordered_map<TCornerKey, int, TCornerHash> corners;
    std::vector<TAffineVector> firstNormals;
    std::map<int, TFGVertexIndexList *> groups;
    std::vector<TAffineVector> polygon;
    std::vector<int> triangles;
    std::int64_t triangle = 0; // a flat triangle's corners are its own: they take its number
    std::size_t first = 0;     // the polygon's first corner in the shape's indexes
    for (std::size_t f = 0; f < mesh.num_face_vertices.size(); ++f, ++face_) {
      // The faces come in the file's order, shape after shape, as the text scan counted them.
      const std::size_t count = face_ < faceCorners_.size() ? faceCorners_[face_] : 0;
      if (count % 256 != mesh.num_face_vertices[f] || first + count > mesh.indices.size())
        Fail("object \"" + shape.name + "\": the parser's face " + std::to_string(f) +
             " is not the one the text holds there");
      const tinyobj::index_t *polygonCorners = &mesh.indices[first];
      first += count;
      const int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
      TFGVertexIndexList *&group = groups[material];
      if (!group) {
        group = TFGVertexIndexList::CreateIn(&mo.Groups);
        group->MaterialKey = MaterialKey(material);
      }
      const unsigned smoothing = f < mesh.smoothing_group_ids.size() ? mesh.smoothing_group_ids[f] : 0;
      if (count == 3) {
        triangles = {0, 1, 2};
      } else {
        polygon.clear();
        for (std::size_t k = 0; k < count; ++k)
          polygon.push_back(Vector(attrib_.vertices, polygonCorners[k].vertex_index));
        triangulator_.Triangulate(polygon, triangles, clippingSteps_);
        if (clippingSteps_ > MaxOBJClippingSteps)
          Fail("object \"" + shape.name + "\": its concave polygons take more than the " +
               std::to_string(MaxOBJClippingSteps) + " ear tests a model may take to triangulate");
      }
      for (std::size_t t = 0; t + 2 < triangles.size(); t += 3, ++triangle) {
        const tinyobj::index_t face[3] = {polygonCorners[triangles[t]], polygonCorners[triangles[t + 1]],
                                          polygonCorners[triangles[t + 2]]};
        AddTriangle(mo, *group, face, smoothing ? std::int64_t(smoothing) : -1 - triangle, texCoords, corners,
                    firstNormals, shape.name);
      }
    }
    NormalizeWithFallback(mo.VertexNormals, 0, firstNormals);
  }

private:
  // sharing: the key by which corners without a normal of the file's are shared (a smoothing
  // group, or the triangle's own number).
  void AddTriangle(TMeshObject &mo, TFGVertexIndexList &group, const tinyobj::index_t *face,
                   std::int64_t sharing, bool texCoords,
                   std::unordered_map<TCornerKey, int, TCornerHash> &corners,
                   std::vector<TAffineVector> &firstNormals, const std::string &shapeName) {
    const TAffineVector n = FaceNormal(face);
    for (int k = 0; k < 3; ++k) {
      const tinyobj::index_t &i = face[k];
      const bool fileNormal = i.normal_index >= 0;
      const TCornerKey key{i.vertex_index, i.texcoord_index, fileNormal ? i.normal_index : -1,
                           fileNormal ? 0 : sharing};
      auto [it, added] = corners.try_emplace(key, mo.Positions.Count());
      if (added) {
        if (++vertices_ > MaxModelVertices)
          Fail("object \"" + shapeName + "\" takes the model past the " + std::to_string(MaxModelVertices) +
               " vertices a model may make");
        mo.Positions.Append(Vector(attrib_.vertices, i.vertex_index));
        mo.VertexNormals.Append(fileNormal ? Vector(attrib_.normals, i.normal_index)
                                           : TAffineVector{0, 0, 0});
        firstNormals.push_back(fileNormal ? TAffineVector{0, 0, 0} : n);
        if (texCoords)
          mo.TextureCoords.AppendTexPoint(i.texcoord_index < 0 ? TTexPoint{0, 0}
                                                               : TexPoint(i.texcoord_index));
      }
      if (!fileNormal)
        mo.VertexNormals[it->second] += n;
      group.AddIndex(it->second);
    }
  }

  [[noreturn]] void Fail(const std::string &cause) const { throw EOBJError(file_.SourceName() + ": " + cause); }

  void CheckShape(const tinyobj::shape_t &shape) const {
    const auto count = [](const std::vector<tinyobj::real_t> &v, int per) { return static_cast<long>(v.size() / per); };
    const long positions = count(attrib_.vertices, 3), normals = count(attrib_.normals, 3),
               texCoords = count(attrib_.texcoords, 2);
    const auto check = [&](int index, long size, bool optional, const char *what) {
      if ((optional && index == -1) || (index >= 0 && index < size))
        return;
      // The parser has turned relative indexes into absolute ones: below 0 points before the first.
      Fail("object \"" + shape.name + "\" has " + what + " index out of range (" +
           (index < 0 ? std::string("before the first") : std::to_string(index + 1)) + ", the file has " +
           std::to_string(size) + ")");
    };
    for (const tinyobj::index_t &i : shape.mesh.indices) {
      check(i.vertex_index, positions, false, "a vertex");
      check(i.normal_index, normals, true, "a normal");
      check(i.texcoord_index, texCoords, true, "a texture coordinate");
    }
    for (int material : shape.mesh.material_ids)
      if (material < -1 || material >= static_cast<int>(materials_.size()))
        Fail("object \"" + shape.name + "\" names material " + std::to_string(material) + " of " +
             std::to_string(materials_.size()));
  }

  // A position or normal, turned from the file's Y-up into the engine's Z-up unless kept.
  // Subtracted from +0 rather than negated: a 0 stays 0, not -0.
  TAffineVector Vector(const std::vector<tinyobj::real_t> &v, int index) const {
    const auto i = static_cast<std::size_t>(index) * 3;
    if (turnUp_)
      return {v[i], 0.0f - v[i + 2], v[i + 1]};
    return {v[i], v[i + 1], v[i + 2]};
  }
  TTexPoint TexPoint(int index) const {
    const auto i = static_cast<std::size_t>(index) * 2;
    return {attrib_.texcoords[i], attrib_.texcoords[i + 1]};
  }

  // Not normalised: larger faces weigh more in a smoothing group's sum, as for 3DS.
  TAffineVector FaceNormal(const tinyobj::index_t *face) const {
    const TAffineVector p0 = Vector(attrib_.vertices, face[0].vertex_index);
    const TAffineVector p1 = Vector(attrib_.vertices, face[1].vertex_index);
    const TAffineVector p2 = Vector(attrib_.vertices, face[2].vertex_index);
    return VectorCrossProduct(p1 - p0, p2 - p0);
  }

  std::string MaterialKey(int index) {
    TGLMaterialLibrary *library = file_.TargetMesh().MaterialLibrary();
    if (index < 0 || !library)
      return "";
    std::string &key = keys_[static_cast<std::size_t>(index)];
    if (!key.empty())
      return key;
    const tinyobj::material_t &m = materials_[static_cast<std::size_t>(index)];
    key = m.name.empty() ? "material" + std::to_string(index) : m.name;
    if (!library->LibMaterialByName(key))
      MakeMaterial(*library->AddMaterial(key), m);
    return key;
  }

  void MakeMaterial(TGLLibMaterial &lib, const tinyobj::material_t &m) {
    TFaceProperties front = lib.Material().FrontProperties();
    const float alpha = std::fmin(1.0f, std::fmax(0.0f, m.dissolve));
    front.Ambient = {m.ambient[0], m.ambient[1], m.ambient[2], alpha};
    front.Diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], alpha};
    front.Specular = {m.specular[0], m.specular[1], m.specular[2], alpha};
    // GL takes 0 to 128; MTL files give Ns up to 1000.
    front.Shininess = static_cast<int>(std::fmin(128.0f, std::fmax(0.0f, std::nearbyint(m.shininess))));
    lib.Material().SetFrontProperties(front);
    // d (or 1 - Tr) under 1: see-through.
    if (alpha < 1)
      lib.Material().SetBlendingMode(TBlendingMode::bmTransparency);
    if (!m.diffuse_texname.empty())
      LoadModelTexture(file_.TargetMesh(), lib, m.diffuse_texname, file_.SourceName(), TTextureMode::tmModulate);
  }

  TGLOBJVectorFile &file_;
  const tinyobj::attrib_t &attrib_;
  const std::vector<tinyobj::material_t> &materials_;
  const std::vector<std::uint32_t> &faceCorners_;
  std::size_t face_ = 0; // the next of faceCorners_
  std::vector<std::string> keys_;
  std::uint64_t vertices_ = 0; // of the whole model
  TPolygonTriangles triangulator_;
  std::uint64_t clippingSteps_ = 0; // of the whole model
  bool turnUp_ = YUpModels() == TYUpModels::ymTurnToZUp;
};

} // namespace

const TVectorFileClass &TGLOBJVectorFile::Class() {
  static const TVectorFileClass formatClass{"TGLOBJVectorFile", ffcRead,
                                            [](TComponent *target) -> std::unique_ptr<TVectorFile> {
                                              return std::make_unique<TGLOBJVectorFile>(target);
                                            }};
  return formatClass;
}

void TGLOBJVectorFile::ReadModel(TStream &stream) {
  bool tooLarge = false;
  std::string text = ReadModelStream(stream, MaxModelFileBytes, tooLarge);
  if (tooLarge)
    throw EOBJError(SourceName() + ": larger than the " + std::to_string(MaxModelFileBytes >> 20) +
                    " MB a model file may have");
  // The parser reads bytes as ASCII: UTF-16 text would pass for a file without a single line.
  if (text.size() >= 2 && ((text[0] == '\xFE' && text[1] == '\xFF') || (text[0] == '\xFF' && text[1] == '\xFE')))
    throw EOBJError(SourceName() + ": UTF-16 text, which this reader does not read (OBJ files are ASCII or UTF-8)");
  std::vector<std::uint32_t> faceCorners;
  if (const std::string fault = TextFault(text, faceCorners); !fault.empty())
    throw EOBJError(SourceName() + ": " + fault);
  const auto fileBytes = static_cast<std::int64_t>(text.size());
  std::istringstream in(std::move(text));
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warning, error;
  TMaterialFiles materialFiles(SourceName(), fileBytes);
  // Polygons are triangulated here, in linear time when convex (see TPolygonTriangles).
  const bool read =
      tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &in, &materialFiles, false, false);
  if (!read)
    throw EOBJError(SourceName() + ": " + (error.empty() ? "not an OBJ file" : error.substr(0, error.find('\n'))));
  // The parser drops a face whose vertex index is out of range with a warning; a file that
  // points outside itself is broken, and its other faces are not to be trusted either.
  if (const std::size_t at = warning.find("invalid vertex index"); at != std::string::npos)
    throw EOBJError(SourceName() + ": a face has a vertex index out of range");
  TOBJConversion conversion(*this, attrib, materials, faceCorners);
  for (const tinyobj::shape_t &shape : shapes)
    conversion.AddShape(shape);
}

void RegisterGLFileOBJClasses() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  RegisterVectorFileObjectsClasses();
  RegisterModelFormat("obj", "Wavefront OBJ files", TGLOBJVectorFile::Class());
}

} // namespace driftfield
