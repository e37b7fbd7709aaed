// modelinfo [--as-stored] FILE...: one JSON line per model file of any registered format, as the
// mesh model holds it after loading: which axis is up in the file and in the bounds given, its
// mesh objects (vertices, triangles, bounds, face groups), the materials it added to a library
// and whether their textures were found; or the error that stopped the load. The exit status is
// 1 when any file failed.

#include <driftfield/Meshes/GLVectorFileObjects.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Meshes/ModelAxes.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include "ToolJson.h"

#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

using namespace driftfield;

namespace {

std::string VectorJson(const TAffineVector &v) {
  return "[" + JsonNumber(v.X) + ", " + JsonNumber(v.Y) + ", " + JsonNumber(v.Z) + "]";
}

std::string BoundsJson(const TAffineVector &min, const TAffineVector &max) {
  return "{\"min\": " + VectorJson(min) + ", \"max\": " + VectorJson(max) + "}";
}

std::string MeshObjectJson(const TMeshObject &mo) {
  TAffineVector min, max;
  mo.ComputeBounds(min, max);
  std::ostringstream out;
  out << "{\"name\": " << JsonString(mo.MeshName) << ", \"vertices\": " << mo.Positions.Count()
      << ", \"normals\": " << mo.VertexNormals.Count() << ", \"texcoords\": " << mo.TextureCoords.Count()
      << ", \"triangles\": " << mo.CountTriangles() << ", \"bounds\": " << BoundsJson(min, max) << ", \"groups\": [";
  for (int i = 0; i < mo.Groups.Count(); ++i) {
    const TFaceGroup &group = *mo.Groups.ItemAt(i);
    out << (i ? ", " : "") << "{\"material\": " << JsonString(group.MaterialKey)
        << ", \"triangles\": " << group.CountTriangles() << "}";
  }
  out << "]}";
  return out.str();
}

std::string ColorJson(const TColorVector &c) {
  return "[" + JsonNumber(c.R) + ", " + JsonNumber(c.G) + ", " + JsonNumber(c.B) + ", " + JsonNumber(c.A) + "]";
}

std::string MaterialJson(const TGLLibMaterial &lib) {
  const TMaterial &m = lib.Material();
  const TTexture &texture = m.Texture();
  std::string json = "{\"name\": " + JsonString(lib.Name()) + ", \"diffuse\": " + ColorJson(m.FrontProperties().Diffuse);
  if (texture.Image().Empty())
    json += ", \"texture\": null";
  else
    json += ", \"texture\": {\"width\": " + std::to_string(texture.Image().Width()) +
            ", \"height\": " + std::to_string(texture.Image().Height()) + "}";
  return json + "}";
}

// Loads fileName with its materials. A texture that is missing or refused is named in
// missing and the load repeated without it (the reader stops at the first one it cannot load).
void Load(TGLFreeForm &mesh, TGLMaterialLibrary &library, const std::string &fileName, std::string &missing) {
  try {
    mesh.LoadModelFile(fileName);
  } catch (const ETexture &e) {
    missing = e.Message();
    while (library.Count() > 0)
      library.DeleteMaterial(library.Count() - 1);
    mesh.SetSkipMissingTextures(true);
    mesh.LoadModelFile(fileName);
  }
}

bool Describe(const std::string &fileName, std::string &line) {
  TGLMaterialLibrary library(nullptr);
  TGLFreeForm mesh(nullptr);
  mesh.SetMaterialLibrary(&library);
  line = "{\"file\": " + JsonString(fileName);
  std::string missing;
  bool yUp = false;
  try {
    yUp = IsYUpFormat(ModelFormats().FindForFileName(fileName));
    Load(mesh, library, fileName, missing);
  } catch (const std::exception &e) {
    line += ", \"error\": " + JsonString(e.what()) + "}";
    return false;
  }
  // Y-up files (glTF, OBJ) are turned Z-up on loading unless kept as stored.
  const bool kept = yUp && YUpModels() == TYUpModels::ymAsStored;
  line += std::string(", \"file_up\": \"") + (yUp ? "Y" : "Z") + "\", \"up\": \"" + (kept ? "Y" : "Z") + "\"";
  TAffineVector min, max;
  mesh.ComputeModelBounds(min, max);
  int vertices = 0, triangles = 0;
  std::string objects;
  for (int i = 0; i < mesh.MeshList().Count(); ++i) {
    const TMeshObject &mo = *mesh.MeshList().ItemAt(i);
    vertices += mo.Positions.Count();
    triangles += mo.CountTriangles();
    objects += (i ? ", " : "") + MeshObjectJson(mo);
  }
  std::string materials;
  for (int i = 0; i < library.Count(); ++i)
    materials += (i ? ", " : "") + MaterialJson(*library.Materials(i));
  line += ", \"meshes\": " + std::to_string(mesh.MeshList().Count()) + ", \"vertices\": " + std::to_string(vertices) +
          ", \"triangles\": " + std::to_string(triangles) + ", \"bounds\": " + BoundsJson(min, max) +
          ", \"mesh_objects\": [" + objects + "], \"materials\": [" + materials + "]";
  if (!missing.empty())
    line += ", \"missing_texture\": " + JsonString(missing);
  line += "}";
  return true;
}

} // namespace

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--as-stored") {
    SetYUpModels(TYUpModels::ymAsStored);
    ++first;
  }
  if (argc <= first || std::string(argv[first]) == "--help" || std::string(argv[first]) == "-h") {
    std::fputs("usage: modelinfo [--as-stored] FILE...\n"
               "  one JSON line per model file (3DS, glTF 2.0 .gltf/.glb, OBJ): the axis that is up in the\n"
               "  file (\"file_up\") and in the bounds (\"up\"), its mesh objects with vertices, triangles,\n"
               "  bounds and face groups, its materials and their textures. glTF and OBJ files are Y-up\n"
               "  and turned into the engine's Z-up, (x, y, z) -> (x, -z, y), unless --as-stored.\n",
               argc <= first ? stderr : stdout);
    return argc <= first ? 2 : 0;
  }
  RegisterMeshesClasses();
  bool failed = false;
  for (int i = first; i < argc; ++i) {
    std::string line;
    failed |= !Describe(argv[i], line);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
