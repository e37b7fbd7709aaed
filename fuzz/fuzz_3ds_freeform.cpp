// A 3DS file of any content loaded into a free form as the game loads its models, and measured
// as FuzzModelLoad does. Textures named by the file are looked up beside it and skipped when
// missing.

#include "FuzzModelLoad.h"

#include <driftfield/Meshes/GLFile3DS.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  driftfield::RegisterGLFile3DSClasses();
  return FuzzModelLoad(data, size, "fuzzed.3ds");
}
