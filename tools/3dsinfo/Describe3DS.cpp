/*
 * Describes 3DS files as JSON, one line for each. Describe3DSFiles goes through the command line
 * and has Describe3DS build each line, which reads the file and joins the text MeshJson and
 * MaterialJson make of its records. An exception on the way turns the line into an error line, and
 * the remaining files are still described.
 */
#include "Describe3DS.h"

#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Platform/Core/Streams.h>

#include "ToolJson.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

using namespace driftfield;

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
  // The map sorts by name, so this keeps the order in which the names first appear. Groups A with
  // 10 faces, B with 4 and A with 6 come out as A: 16, B: 4.
  std::vector<std::string> order;
  for (const TObjMat3DS &group : mesh.MaterialGroupList) {
    // Has to be asked before the sum below, whose [] adds the missing name.
    if (!groups.contains(group.NameText))
      order.push_back(group.NameText);
    groups[group.NameText] += group.FaceCount;
  }
  out << ", \"groups\": {";
  for (std::size_t i = 0; i < order.size(); ++i)
    out << (i ? ", " : "") << JsonString(order[i]) << ": " << groups[order[i]];
  out << "}, \"smooth\": ";
  // Null tells a mesh without a smoothing list from one whose list is empty.
  if (mesh.SmoothMaskList) {
    out << "[";
    for (std::size_t i = 0; i < mesh.SmoothMaskList->size(); ++i)
      out << (i ? ", " : "") << (*mesh.SmoothMaskList)[i];
    out << "]";
  } else {
    out << "null";
  }
  // A mesh without vertices has no bounds, and the key is left out.
  if (!mesh.VertexList.empty()) {
    TTriple3DS low = mesh.VertexList.front(), high = low;
    for (const TTriple3DS &v : mesh.VertexList) {
      // fmin and fmax pass over a NaN when the other value is a number.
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

} // namespace

bool Describe3DS(const std::string &fileName, const TDescribeMore &more, std::string &line) {
  // Made outside the try, so that the error line names the file as well.
  const std::string head = "{\"file\": " + JsonString(fileName);
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    TFile3DS file;
    file.ReadFromStream(stream);
    std::string meshes, materials;
    // The texts are gathered apart from line, so an error halfway leaves no half-written
    // description in it.
    for (int i = 0; i < file.Objects().MeshCount(); ++i)
      meshes += (i ? ", " : "") + MeshJson(*file.Objects().MeshAt(i));
    for (int i = 0; i < file.Materials().MaterialCount(); ++i)
      materials += (i ? ", " : "") + MaterialJson(*file.Materials().MaterialAt(i));
    // The added text goes in as it is and must start with its own comma. An exception thrown by
    // more also makes this an error line.
    const std::string extra = more ? more(fileName) : "";
    line = head + ", \"meshes\": [" + meshes + "], \"materials\": [" + materials + "]" + extra + "}";
    return true;
  } catch (const std::exception &error) {
    line = head + ", \"error\": " + JsonString(error.what()) + "}";
    return false;
  }
}

int Describe3DSFiles(int argc, char **argv, int first, const TDescribeMore &more) {
  bool failed = false;
  for (int i = first; i < argc; ++i) {
    std::string line;
    // Describe3DS is called for each file whatever failed before, as |= does not short-circuit.
    failed |= !Describe3DS(argv[i], more, line);
    line += '\n';
    // A line at a time, so that a reader of the pipe sees each file as soon as it is done.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
