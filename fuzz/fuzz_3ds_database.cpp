// A 3DS file of any content: build the chunk tree, then read every material, every mesh and
// the key-frame nodes, as a model loader would. Errors raised on purpose are the expected
// outcome; anything else (a crash, a sanitizer report, a foreign exception) is a fault.

#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Streams.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace driftfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  TFile3DS file;
  try {
    file.ReadFromStream(stream);
  } catch (const Exception &) {
    return 0;
  }
  // Each record on its own: a damaged one must not keep the others from being read.
  for (int i = 0; i < file.Materials().MaterialCount(); ++i)
    try {
      file.Materials().MaterialAt(i);
    } catch (const Exception &) {
    }
  for (int i = 0; i < file.Objects().MeshCount(); ++i)
    try {
      file.Objects().MeshAt(i);
    } catch (const Exception &) {
    }
  try {
    file.ResolveParentNames(file.BuildNodeList());
  } catch (const Exception &) {
  }
  return 0;
}
