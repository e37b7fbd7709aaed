// 3ds2gltf: 3DS models as binary glTF 2.0 files, made from what the engine's 3DS conversion
// makes of them (smoothing-group normals, texture coordinates, materials with their textures
// embedded, the objects' names).
//
//   3ds2gltf [--check] IN.3ds OUT.glb
//   3ds2gltf [--check] --folder IN_FOLDER OUT_FOLDER   every .3ds and .prj file below IN_FOLDER,
//                                                      to the same place below OUT_FOLDER
//
// --check reads each written file back with the engine's glTF reader and compares its triangles,
// normals and texture coordinates with those of the 3DS file (within 1e-5).

#include "GlbWriter.h"
#include "ProgressLine.h"

#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Meshes/MeshesClasses.h>
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace driftfield;

namespace fs = std::filesystem;

namespace {

// Loads fileName into mesh with its materials in library; a texture that cannot be found is
// reported and left out.
void LoadWithMaterials(TGLFreeForm &mesh, TGLMaterialLibrary &library, const std::string &fileName) {
  try {
    mesh.LoadModelFile(fileName);
  } catch (const ETexture &e) {
    std::fprintf(stderr, "3ds2gltf: %s (converted without it)\n", e.what());
    while (library.Count() > 0)
      library.DeleteMaterial(library.Count() - 1);
    mesh.SetSkipMissingTextures(true);
    mesh.LoadModelFile(fileName);
  }
}

// The transparency and sidedness of the file's materials, which the library materials do not
// hold. The database reads its records from the stream when they are asked for.
struct TMaterialRecords {
  explicit TMaterialRecords(const std::string &fileName) : Stream(fileName, fmOpenRead) {
    File.ReadFromStream(Stream);
  }
  TMaterialExtras operator()(const std::string &name) {
    const TMaterial3DS *m = File.Materials().MaterialByName(name);
    return m ? TMaterialExtras{m->TransparencyPct, m->DoubleSided} : TMaterialExtras{};
  }
  TFileStream Stream;
  TFile3DS File;
};

// Every corner of every triangle of a mesh, mesh object by mesh object and face group by face
// group, leaving out what has no triangles.
struct TCorner {
  TAffineVector Position, Normal, TexCoord;
  bool HasTexCoord;
};

std::vector<std::vector<TCorner>> Corners(const TGLBaseMesh &mesh) {
  std::vector<std::vector<TCorner>> groups;
  for (int i = 0; i < mesh.MeshList().Count(); ++i) {
    const TMeshObject &mo = *mesh.MeshList().ItemAt(i);
    for (int g = 0; g < mo.Groups.Count(); ++g) {
      const auto *group = dynamic_cast<const TFGVertexIndexList *>(mo.Groups.ItemAt(g));
      if (!group || group->CountTriangles() == 0)
        continue;
      std::vector<TCorner> corners;
      for (int k = 0; k < group->PositionIndexes.Count(); ++k) {
        const int v = group->PositionIndexes[k];
        const bool uv = mo.TextureCoords.Count() == mo.Positions.Count();
        corners.push_back({mo.Positions[v], mo.VertexNormals[v], uv ? mo.TextureCoords[v] : TAffineVector{},
                           uv});
      }
      groups.push_back(std::move(corners));
    }
  }
  return groups;
}

// The largest difference between a and b over two components (three for positions and normals),
// relative to the size of the value where it is above 1 (a texture coordinate of 300 is stored
// with steps of 3e-5).
double Difference(const TAffineVector &a, const TAffineVector &b, int components) {
  double worst = 0;
  for (int c = 0; c < components; ++c) {
    const double scale = std::max(1.0, std::fabs(static_cast<double>(a[c])));
    worst = std::max(worst, std::fabs(static_cast<double>(a[c]) - b[c]) / scale);
  }
  return worst;
}

// Empty when the .glb gives the 3DS file's triangles, normals and texture coordinates.
std::string ReadBackFault(const std::string &in, const std::string &out) {
  TGLFreeForm original(nullptr), back(nullptr);
  original.LoadModelFile(in);
  back.LoadModelFile(out);
  const auto a = Corners(original), b = Corners(back);
  if (a.size() != b.size())
    return std::to_string(b.size()) + " face groups read back for " + std::to_string(a.size());
  double position = 0, normal = 0, texCoord = 0;
  for (std::size_t g = 0; g < a.size(); ++g) {
    if (a[g].size() != b[g].size())
      return "face group " + std::to_string(g) + " has " + std::to_string(b[g].size()) + " corners for " +
             std::to_string(a[g].size());
    for (std::size_t k = 0; k < a[g].size(); ++k) {
      if (a[g][k].HasTexCoord != b[g][k].HasTexCoord)
        return "face group " + std::to_string(g) + " lost or gained its texture coordinates";
      position = std::max(position, Difference(a[g][k].Position, b[g][k].Position, 3));
      normal = std::max(normal, Difference(a[g][k].Normal, b[g][k].Normal, 3));
      texCoord = std::max(texCoord, Difference(a[g][k].TexCoord, b[g][k].TexCoord, 2));
    }
  }
  if (!(position <= 1e-5 && normal <= 1e-5 && texCoord <= 1e-5))
    return "differs by " + std::to_string(position) + " in positions, " + std::to_string(normal) + " in normals, " +
           std::to_string(texCoord) + " in texture coordinates";
  return "";
}

void WriteFile(const std::string &fileName, const std::vector<std::uint8_t> &bytes) {
  TFileStream stream(fileName, fmCreate);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Converts one file; false (with the reason on stderr) when it could not.
bool Convert(const std::string &in, const std::string &out, bool check) {
  try {
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm mesh(nullptr);
    mesh.SetMaterialLibrary(&library);
    LoadWithMaterials(mesh, library, in);
    // The 3DS reader takes a file that is no 3DS file for one without meshes.
    const auto triangles = [](const TMeshObject *mo) { return mo->CountTriangles() > 0; };
    if (std::none_of(mesh.MeshList().begin(), mesh.MeshList().end(), triangles))
      throw std::runtime_error("holds no mesh with triangles (is it a 3DS file?)");
    TMaterialRecords records(in);
    WriteFile(out, WriteGlb(mesh, &library, [&records](const std::string &name) { return records(name); }));
    if (check)
      if (const std::string fault = ReadBackFault(in, out); !fault.empty()) {
        std::fprintf(stderr, "3ds2gltf: %s read back from %s: %s\n", in.c_str(), out.c_str(), fault.c_str());
        return false;
      }
    return true;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "3ds2gltf: %s: %s\n", in.c_str(), e.what());
    return false;
  }
}

bool Is3DS(const fs::path &path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".3ds" || extension == ".prj";
}

int ConvertFolder(const fs::path &in, const fs::path &out, bool check) {
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(in))
    if (entry.is_regular_file() && Is3DS(entry.path()))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  TProgressLine progress("3ds2gltf", "files", static_cast<long>(files.size()));
  int failed = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Lexically: relative() would resolve a linked file to where it points, and the result
    // could then climb out of OUT_FOLDER.
    fs::path target = out / files[i].lexically_relative(in);
    target.replace_extension(".glb");
    fs::create_directories(target.parent_path());
    failed += Convert(files[i].string(), target.string(), check) ? 0 : 1;
    progress.Update(static_cast<long>(i + 1));
  }
  progress.Finish();
  std::fprintf(stderr, "3ds2gltf: %zu files, %zu converted, %d failed\n", files.size(), files.size() - failed, failed);
  return failed ? 1 : 0;
}

int Usage(std::FILE *out, int status) {
  std::fputs("usage: 3ds2gltf [--check] IN.3ds OUT.glb\n"
             "       3ds2gltf [--check] --folder IN_FOLDER OUT_FOLDER\n"
             "  a binary glTF 2.0 file of each 3DS model: meshes with smoothing-group normals and\n"
             "  texture coordinates, materials with their textures embedded (as PNG), object names.\n"
             "  --folder converts every .3ds and .prj file below IN_FOLDER, showing progress.\n"
             "  --check reads each file written back and compares it with the 3DS model.\n",
             out);
  return status;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h"))
    return Usage(stdout, 0);
  bool check = false, folder = false;
  std::vector<std::string> names;
  for (const std::string &arg : args) {
    if (arg == "--check")
      check = true;
    else if (arg == "--folder")
      folder = true;
    else if (arg.rfind("--", 0) == 0)
      return Usage(stderr, 2);
    else
      names.push_back(arg);
  }
  if (names.size() != 2)
    return Usage(stderr, 2);
  RegisterMeshesClasses();
  if (folder) {
    if (!fs::is_directory(names[0])) {
      std::fprintf(stderr, "3ds2gltf: %s is not a folder\n", names[0].c_str());
      return 1;
    }
    return ConvertFolder(names[0], names[1], check);
  }
  return Convert(names[0], names[1], check) ? 0 : 1;
}
