/*
 * Reads height maps through GDAL as 32-bit floats and wraps them in a height source component.
 * Opening a file starts GDAL if need be, then checks the single band and its size and records the
 * sample type, void marker and georeference. Later block reads go through the same dataset under a
 * lock, turning NoData samples into NaN and refusing infinite ones. GDAL's own messages are
 * silenced meanwhile and end up in the error that is raised.
 */
#include <driftfield/TerrainGDAL/GdalHeightFile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

namespace driftfield {

namespace {

// GDAL is started once, and its cache bounded, for the whole program.
void StartGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    // The bound only lowers the cache: a limit already smaller is kept.
    if (GDALGetCacheMax64() > GdalCacheBytes)
      GDALSetCacheMax64(GdalCacheBytes);
  });
}

// GDAL's messages go to the error raised, not to stderr: quiet for the life of this object,
// on this thread.
class TQuietGdal {
public:
  TQuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Clears what an earlier call left behind, so that Message() does not report an old error as
    // the cause.
    CPLErrorReset();
  }
  ~TQuietGdal() { CPLPopErrorHandler(); }
  // Each object pops the one handler it pushed; a copy would pop a handler that belongs to someone
  // else.
  TQuietGdal(const TQuietGdal &) = delete;
  TQuietGdal &operator=(const TQuietGdal &) = delete;
  static std::string Message() {
    const char *text = CPLGetLastErrorMsg();
    return text && *text ? std::string(text) : std::string("GDAL gave no cause");
  }
};

class TGdalHeightFile : public THeightFile {
public:
  explicit TGdalHeightFile(const std::string &path) : THeightFile(THeightFileFormat::hffGDAL, path) {
    StartGdal();
    const TQuietGdal quiet;
    dataset_ = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!dataset_)
      Fail("GDAL cannot open it: " + TQuietGdal::Message());
    try {
      Describe();
    } catch (...) {
      // A constructor that throws never reaches the destructor, so the dataset is closed here.
      GDALClose(dataset_);
      throw;
    }
  }
  ~TGdalHeightFile() override { GDALClose(dataset_); }

protected:
  void ReadSamples(int x, int y, int w, int h, float *out) const override {
    // A dataset is read by one thread at a time.
    const std::lock_guard lock(mutex_);
    const TQuietGdal quiet;
    // The buffer has the same w x h as the window, so GDAL converts samples but does not resample
    // them; the zero spacings mean tightly packed rows.
    if (GDALRasterIO(band_, GF_Read, x, y, w, h, out, w, h, GDT_Float32, 0, 0) != CE_None)
      Fail("GDAL cannot read the " + std::to_string(w) + " x " + std::to_string(h) + " samples at (" +
           std::to_string(x) + ", " + std::to_string(y) + "): " + TQuietGdal::Message());
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (std::size_t k = 0; k < count; ++k) {
      float &v = out[k];
      // NoData is tested before infinity, so a file that marks its voids with an infinite value
      // yields NaN instead of an error. In a block 10 wide, k = 23 is column 3, row 2.
      if (hasNoData_ && v == noData_)
        v = std::nanf("");
      else if (std::isinf(v))
        Fail("the sample at (" + std::to_string(x + static_cast<int>(k % static_cast<std::size_t>(w))) +
             ", " + std::to_string(y + static_cast<int>(k / static_cast<std::size_t>(w))) + ") is infinite");
    }
  }

private:
  void Describe() {
    const int bands = GDALGetRasterCount(dataset_);
    if (bands != 1)
      Fail("GDAL: " + std::to_string(bands) + " bands; a height map has one");
    // GDAL counts bands from 1. The band belongs to the dataset and is not closed on its own.
    band_ = GDALGetRasterBand(dataset_, 1);
    const int width = GDALGetRasterXSize(dataset_), height = GDALGetRasterYSize(dataset_);
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
      Fail("GDAL: a size of " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1 .. " +
           std::to_string(MaxSide) + " a side");
    width_ = width;
    height_ = height;
    switch (GDALGetRasterDataType(band_)) {
    case GDT_Byte:
      sampleType_ = THeightSampleType::hstUInt8;
      break;
    case GDT_UInt16:
      sampleType_ = THeightSampleType::hstUInt16;
      break;
    case GDT_Int16:
      sampleType_ = THeightSampleType::hstInt16;
      break;
    // Other types, such as 32-bit integers and doubles, count as floats, since that is how
    // ReadSamples fetches them.
    default:
      sampleType_ = THeightSampleType::hstFloat32;
      break;
    }
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band_, &hasNoData);
    if (hasNoData && std::isnan(noData)) {
      voidMark_ = "NaN";
    } else if (hasNoData && static_cast<double>(static_cast<float>(noData)) == noData) {
      hasNoData_ = true;
      noData_ = static_cast<float>(noData);
      char text[40];
      // Nine significant digits are enough to tell any two floats apart.
      std::snprintf(text, sizeof text, "%.9g", noData);
      voidMark_ = text;
    } else if (sampleType_ == THeightSampleType::hstFloat32) {
      voidMark_ = "NaN";
    }
    // A pass over a mosaic of many files would keep the first frame waiting.
    if (!voidMark_.empty())
      FillVoidsAsRead();

    double transform[6];
    // Terms 2 and 4 are rotation or shear. Only an upright raster is placed, with x growing along
    // a row and y falling from row to row; otherwise the georeference is left untouched.
    if (GDALGetGeoTransform(dataset_, transform) == CE_None && transform[2] == 0 && transform[4] == 0 &&
        transform[1] > 0 && transform[5] < 0) {
      georeference_.Known = true;
      const OGRSpatialReferenceH reference = GDALGetSpatialRef(dataset_);
      georeference_.Geographic = reference && OSRIsGeographic(reference);
      georeference_.CellX = transform[1];
      georeference_.CellY = -transform[5];
      // The geotransform places the corner of the first sample's area.
      georeference_.OriginX = transform[0] + transform[1] / 2;
      georeference_.OriginY = transform[3] + transform[5] / 2;
    }
  }

  GDALDatasetH dataset_ = nullptr;
  GDALRasterBandH band_ = nullptr;
  bool hasNoData_ = false;
  float noData_ = 0;
  mutable std::mutex mutex_;
};

} // namespace

std::unique_ptr<THeightFile> OpenGdalHeightFile(const std::string &path) {
  return std::make_unique<TGdalHeightFile>(path);
}

TGLHeightFileHDS *OpenGdalHeightSource(TComponent *owner, const std::string &path, float scale, float offset,
                                       THeightEdgeMode edge) {
  // The file is opened before the component exists, so a failed open leaves nothing to undo.
  std::unique_ptr<THeightFile> file = OpenGdalHeightFile(path);
  auto *source = CreateComponent<TGLHeightFileHDS>(owner);
  try {
    source->SetHeightScale(scale);
    source->SetHeightOffset(offset);
    source->SetEdgeMode(edge);
    source->SetHeightFile(std::move(file));
  } catch (...) {
    // A component leaves its owner as it goes.
    delete source;
    throw;
  }
  return source;
}

} // namespace driftfield
