// 3dsinfo [--meshes] FILE...: one JSON object per file, on its own line, with the meshes and
// materials the 3DS reader finds in it, or the error that stopped it. With --meshes each object
// also holds the mesh objects that loading the file into a free form (without a material
// library) makes. Exit status 1 when any file failed.

#include "File3DS.h"
#include "GLFile3DS.h"
#include "GLVectorFileObjects.h"
#include "Streams.h"
#include "ToolJson.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string JsonTriple(float a, float b, float c) {
  return "[" + JsonNumber(a) + ", " + JsonNumber(b) + ", " + JsonNumber(c) + "]";
}

std::string MeshJson(const TMesh3DS &mesh) {
  std::ostringstream out;
  out << "{\"name\": " << JsonString(mesh.NameText) << ", \"hidden\": " << (mesh.Hidden ? "true" : "false")
      << ", \"vertices\": " << mesh.VertexCount << ", \"faces\": " << mesh.FaceCount
      << ", \"texverts\": " << mesh.TexVertexCount;
  // A material named by two groups of the mesh counts the faces of both.
  std::map<std::string, long> groups;
  std::vector<std::string> order;
  for (const TObjMat3DS &group : mesh.MaterialGroupList) {
    if (!groups.contains(group.NameText))
      order.push_back(group.NameText);
    groups[group.NameText] += group.FaceCount;
  }
  out << ", \"groups\": {";
  for (std::size_t i = 0; i < order.size(); ++i)
    out << (i ? ", " : "") << JsonString(order[i]) << ": " << groups[order[i]];
  out << "}, \"smooth\": ";
  if (mesh.SmoothMaskList) {
    out << "[";
    for (std::size_t i = 0; i < mesh.SmoothMaskList->size(); ++i)
      out << (i ? ", " : "") << (*mesh.SmoothMaskList)[i];
    out << "]";
  } else {
    out << "null";
  }
  if (!mesh.VertexList.empty()) {
    TTriple3DS low = mesh.VertexList.front(), high = low;
    for (const TTriple3DS &v : mesh.VertexList) {
      low = {std::fmin(low.X, v.X), std::fmin(low.Y, v.Y), std::fmin(low.Z, v.Z)};
      high = {std::fmax(high.X, v.X), std::fmax(high.Y, v.Y), std::fmax(high.Z, v.Z)};
    }
    out << ", \"bounds\": [" << JsonTriple(low.X, low.Y, low.Z) << ", " << JsonTriple(high.X, high.Y, high.Z)
        << "]";
  }
  out << "}";
  return out.str();
}

std::string ColourJson(const TRGB3DS &c) { return JsonTriple(c.R, c.G, c.B); }

std::string MaterialJson(const TMaterial3DS &m) {
  return "{\"name\": " + JsonString(m.NameText) + ", \"ambient\": " + ColourJson(m.AmbientColor) +
         ", \"diffuse\": " + ColourJson(m.DiffuseColor) + ", \"specular\": " + ColourJson(m.SpecularColor) +
         ", \"shininess\": " + JsonNumber(m.ShininessPct) +
         ", \"shin_strength\": " + JsonNumber(m.ShinStrengthPct) +
         ", \"transparency\": " + JsonNumber(m.TransparencyPct) +
         ", \"texture\": " + JsonString(m.TextureMap.MapBitmap.ImageFileName) + "}";
}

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

// The line for one file; false when the file could not be read whole.
bool Describe(const std::string &fileName, bool meshObjects, std::string &line) {
  const std::string head = "{\"file\": " + JsonString(fileName);
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    TFile3DS file;
    file.ReadFromStream(stream);
    std::string meshes, materials;
    for (int i = 0; i < file.Objects().MeshCount(); ++i)
      meshes += (i ? ", " : "") + MeshJson(*file.Objects().MeshAt(i));
    for (int i = 0; i < file.Materials().MaterialCount(); ++i)
      materials += (i ? ", " : "") + MaterialJson(*file.Materials().MaterialAt(i));
    const std::string converted = meshObjects ? MeshObjectsJson(fileName) : "";
    line = head + ", \"meshes\": [" + meshes + "], \"materials\": [" + materials + "]" + converted + "}";
    return true;
  } catch (const std::exception &error) {
    line = head + ", \"error\": " + JsonString(error.what()) + "}";
    return false;
  }
}

} // namespace

int main(int argc, char **argv) {
  const bool meshObjects = argc > 1 && std::string(argv[1]) == "--meshes";
  const int first = meshObjects ? 2 : 1;
  if (argc <= first) {
    std::cerr << "usage: 3dsinfo [--meshes] FILE...\n";
    return 2;
  }
  bool failed = false;
  for (int i = first; i < argc; ++i) {
    std::string line;
    failed |= !Describe(argv[i], meshObjects, line);
    std::cout << line << '\n' << std::flush;
  }
  return failed ? 1 : 0;
}
