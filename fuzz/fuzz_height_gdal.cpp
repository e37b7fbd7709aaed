// Rasters of any content through the GDAL height source: whatever format GDAL makes of the
// bytes (GeoTIFF, PNG, hgt, ASCII grids and the rest it knows by their content), opened from
// memory and read as the height source reads them.

#include "HeightFileFuzz.h"

#include <driftfield/TerrainGDAL/GdalHeightFile.h>

#include <cpl_conv.h>
#include <cpl_vsi.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace driftfield;
  // A raster's neighbours in its folder (world files, overviews) are not looked for.
  static const bool configured = [] {
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    return true;
  }();
  (void)configured;
  const char *path = "/vsimem/fuzz-input";
  VSILFILE *file = VSIFileFromMemBuffer(path, const_cast<GByte *>(data), static_cast<vsi_l_offset>(size), FALSE);
  if (!file)
    return 0;
  VSIFCloseL(file);
  try {
    const std::unique_ptr<THeightFile> heights = OpenGdalHeightFile(path);
    heightfuzz::ReadSamples(heights.get());
  } catch (const EHeightFileError &) {
  }
  VSIUnlink(path);
  return 0;
}
