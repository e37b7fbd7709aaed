// 3dsinfo [--meshes] FILE...: one JSON object per file, on its own line, with the meshes and
// materials the 3DS reader finds in it, or the error that stopped it. With --meshes each object
// also holds the mesh objects that loading the file into a free form (without a material
// library) makes. Exit status 1 when any file failed.
//
// Reading the database needs nothing but the file reader, so this program links nothing else
// and starts about as fast as a process can. Making mesh objects needs the engine and with it
// the graphics libraries, whose loading would cost most of a short run: --meshes hands the
// whole command line on to 3dsinfo-meshes, built and installed beside this program.

#include "Describe3DS.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string MeshesProgram() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return "3dsinfo-meshes";
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "3dsinfo-meshes";
}

} // namespace

int main(int argc, char **argv) {
  const bool meshObjects = argc > 1 && std::string(argv[1]) == "--meshes";
  const int first = meshObjects ? 2 : 1;
  if (argc <= first) {
    std::fputs("usage: 3dsinfo [--meshes] FILE...\n", stderr);
    return 2;
  }
  if (meshObjects) {
    const std::string program = MeshesProgram();
    argv[0] = const_cast<char *>(program.c_str());
    execv(program.c_str(), argv);
    std::fprintf(stderr, "3dsinfo: --meshes needs %s: %s\n", program.c_str(), std::strerror(errno));
    return 2;
  }
  return Describe3DSFiles(argc, argv, first, nullptr);
}
