#include <driftfield/Meshes/GLFileOBJ.h>

#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/TextureFiles.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "Internal/ModelFiles.h"

#include <tiny_obj_loader.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

namespace driftfield {

namespace {

constexpr std::uint64_t MaxOBJCorners = 1u << 28;

// Material files named by "mtllib" are looked up by the texture rule, relative to the model.
class TMaterialFiles : public tinyobj::MaterialReader {
public:
  explicit TMaterialFiles(const std::string &sourceName) : sourceName_(sourceName) {}

  bool operator()(const std::string &name, std::vector<tinyobj::material_t> *materials,
                  std::map<std::string, int> *names, std::string *warn, std::string *) override {
    try {
      const std::string path = FindTextureFile(name, sourceName_);
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      if (!in || static_cast<std::int64_t>(in.tellg()) > MaxModelFileBytes)
        throw EOBJError(sourceName_ + ": material file \"" + name + "\" cannot be read or is too large");
      in.seekg(0);
      tinyobj::LoadMtl(names, materials, &in, warn, nullptr);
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
  std::string missing_;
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
  TOBJConversion(TGLOBJVectorFile &file, const tinyobj::attrib_t &attrib,
                 const std::vector<tinyobj::material_t> &materials)
      : file_(file), attrib_(attrib), materials_(materials), keys_(materials.size()) {}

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
    const std::size_t faces = mesh.indices.size() / 3;
    for (std::size_t f = 0; f < faces; ++f) {
      const int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
      TFGVertexIndexList *&group = groups[material];
      if (!group) {
        group = TFGVertexIndexList::CreateIn(&mo.Groups);
        group->MaterialKey = MaterialKey(material);
      }
      const unsigned smoothing = f < mesh.smoothing_group_ids.size() ? mesh.smoothing_group_ids[f] : 0;
      const tinyobj::index_t *face = &mesh.indices[f * 3];
      const TAffineVector n = FaceNormal(face);
      for (int k = 0; k < 3; ++k) {
        const tinyobj::index_t &i = face[k];
        const bool fileNormal = i.normal_index >= 0;
        const TCornerKey key{i.vertex_index, i.texcoord_index, fileNormal ? i.normal_index : -1,
                             fileNormal ? 0 : smoothing ? std::int64_t(smoothing) : -1 - std::int64_t(f)};
        auto [it, added] = corners.try_emplace(key, mo.Positions.Count());
        if (added) {
          if (static_cast<std::uint64_t>(mo.Positions.Count()) >= MaxOBJCorners)
            Fail("object \"" + shape.name + "\" has more corners than a mesh object may hold");
          mo.Positions.Append(Vector(attrib_.vertices, i.vertex_index));
          mo.VertexNormals.Append(fileNormal ? Vector(attrib_.normals, i.normal_index) : TAffineVector{0, 0, 0});
          firstNormals.push_back(fileNormal ? TAffineVector{0, 0, 0} : n);
          if (texCoords)
            mo.TextureCoords.AppendTexPoint(i.texcoord_index < 0 ? TTexPoint{0, 0} : TexPoint(i.texcoord_index));
        }
        if (!fileNormal)
          mo.VertexNormals[it->second] += n;
        group->AddIndex(it->second);
      }
    }
    NormalizeWithFallback(mo.VertexNormals, 0, firstNormals);
  }

private:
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

  static TAffineVector Vector(const std::vector<tinyobj::real_t> &v, int index) {
    const auto i = static_cast<std::size_t>(index) * 3;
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
  std::vector<std::string> keys_;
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
  std::istringstream in(std::move(text));
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warning, error;
  TMaterialFiles materialFiles(SourceName());
  const bool read = tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &in, &materialFiles, true, false);
  if (!read)
    throw EOBJError(SourceName() + ": " + (error.empty() ? "not an OBJ file" : error.substr(0, error.find('\n'))));
  // The parser drops a face whose vertex index is out of range with a warning; a file that
  // points outside itself is broken, and its other faces are not to be trusted either.
  if (const std::size_t at = warning.find("invalid vertex index"); at != std::string::npos)
    throw EOBJError(SourceName() + ": a face has a vertex index out of range");
  TOBJConversion conversion(*this, attrib, materials);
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
