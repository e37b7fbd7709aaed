// A glTF 2.0 file of any content (JSON or binary: the reader tells them by their first bytes)
// loaded and measured as FuzzModelLoad does. The file sits in a folder that does not exist, so
// every file it names is missing (and skipped when it is a texture).

#include "FuzzModelLoad.h"

#include <driftfield/Meshes/GLFileGLTF.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  driftfield::RegisterGLFileGLTFClasses();
  return FuzzModelLoad(data, size, "/nonexistent-fuzz-folder/fuzzed.gltf");
}
