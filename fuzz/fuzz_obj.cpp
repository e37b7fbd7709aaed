// An OBJ file of any content loaded and measured as FuzzModelLoad does. The file sits in a
// folder that does not exist, so every file it names is missing (and skipped when it is a
// texture).

#include "FuzzModelLoad.h"

#include <driftfield/Meshes/GLFileOBJ.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  driftfield::RegisterGLFileOBJClasses();
  return FuzzModelLoad(data, size, "/nonexistent-fuzz-folder/fuzzed.obj");
}
