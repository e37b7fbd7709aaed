// Picture bytes of any content: decode them (BMP, JPEG or PNG, told apart by content), then
// draw the picture on the grey bitmap the height data is made from.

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
    picture.LoadFromBytes(std::vector<std::uint8_t>(data, data + size), "fuzz input");
  } catch (const Exception &) {
    return 0;
  }
  if (picture.Empty())
    return 0;
  // Also a side smaller than the picture, so that the stretch both grows and shrinks.
  TGreyBitmap bitmap(PowerOfTwoSideFor(picture.Width()));
  bitmap.StretchDraw(picture);
  TGreyBitmap small(4);
  small.StretchDraw(picture);
  return 0;
}
