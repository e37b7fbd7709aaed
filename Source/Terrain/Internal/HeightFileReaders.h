#pragma once

// The decoders behind THeightFile::Open, one per format.

#include <driftfield/Terrain/HeightFile.h>

#include <cmath>
#include <memory>
#include <string>

namespace driftfield {

std::unique_ptr<THeightFile> OpenRawHeightFile(std::unique_ptr<THeightBytes> bytes, THeightFileFormat format,
                                               int rawSide);
std::unique_ptr<THeightFile> OpenHgtHeightFile(std::unique_ptr<THeightBytes> bytes);
std::unique_ptr<THeightFile> OpenPngHeightFile(std::unique_ptr<THeightBytes> bytes);
std::unique_ptr<THeightFile> OpenTiffHeightFile(std::unique_ptr<THeightBytes> bytes);

// A reader's own access to the protected set-up of THeightFile.
class THeightFileBase : public THeightFile {
protected:
  using THeightFile::THeightFile;
  void SetShape(int width, int height, THeightSampleType type) {
    width_ = width;
    height_ = height;
    sampleType_ = type;
  }
  // An infinite float cannot be a height; NaN is a void.
  void CheckFinite(float value, int x, int y) const {
    if (std::isinf(value))
      Fail("the sample at (" + std::to_string(x) + ", " + std::to_string(y) + ") is infinite");
  }
};

} // namespace driftfield
