// Picture bytes of any content under a name ending in ".tga": SGI files are told by their
// magic number, TGA files of both versions reach the TGA decoder (the first version has no
// signature), and what passes is drawn on the grey bitmap as a height map would be.

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Images/GreyBitmap.h>
#include <driftfield/Platform/Images/Picture.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace driftfield;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TPicture picture;
  try {
    picture.LoadFromBytes(std::vector<std::uint8_t>(data, data + size), "fuzz input.tga");
  } catch (const Exception &) {
    return 0;
  }
  if (picture.Empty())
    return 0;
  TGreyBitmap small(4);
  small.StretchDraw(picture);
  return 0;
}
