// 3dsinfo-meshes [--meshes] FILE...: what 3dsinfo --meshes writes (3dsinfo hands such runs on
// to this program): each file's line with the mesh objects that loading it into a free form
// (without a material library) makes.

#include <driftfield/Meshes/GLFile3DS.h>
#include <driftfield/Meshes/GLVectorFileObjects.h>

#include "Describe3DS.h"
#include "ToolJson.h"

#include <cstdio>
#include <sstream>
#include <string>

using namespace driftfield;

namespace {

std::string MeshObjectJson(const TMeshObject &mo) {
  std::ostringstream out;
  out << "{\"name\": " << JsonString(mo.MeshName) << ", \"positions\": " << mo.Positions.Count()
      << ", \"normals\": " << mo.VertexNormals.Count() << ", \"texcoords\": " << mo.TextureCoords.Count()
      << ", \"groups\": [";
  for (int i = 0; i < mo.Groups.Count(); ++i) {
    const TFaceGroup &group = *mo.Groups.ItemAt(i);
    const auto *indexed = dynamic_cast<const TFGVertexIndexList *>(&group);
    out << (i ? ", " : "") << "{\"material\": " << JsonString(group.MaterialKey)
        << ", \"indexes\": " << (indexed ? indexed->PositionIndexes.Count() : 0) << "}";
  }
  out << "]}";
  return out.str();
}

std::string MeshObjectsJson(const std::string &fileName) {
  RegisterGLFile3DSClasses();
  TGLFreeForm mesh(nullptr);
  mesh.LoadModelFile(fileName);
  std::string objects;
  for (int i = 0; i < mesh.MeshList().Count(); ++i)
    objects += (i ? ", " : "") + MeshObjectJson(*mesh.MeshList().ItemAt(i));
  return ", \"mesh_objects\": [" + objects + "]";
}

} // namespace

int main(int argc, char **argv) {
  const int first = argc > 1 && std::string(argv[1]) == "--meshes" ? 2 : 1;
  if (argc <= first) {
    std::fputs("usage: 3dsinfo --meshes FILE...\n", stderr);
    return 2;
  }
  return Describe3DSFiles(argc, argv, first, MeshObjectsJson);
}
