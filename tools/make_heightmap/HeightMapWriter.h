#pragma once

// Procedural height maps of any size in every height-file format, written row by row so that
// a map larger than memory costs a few rows of it. The tests and benchmarks make their maps
// with it; no large map is committed.

#include <driftfield/Terrain/HeightFile.h>

#include <functional>
#include <string>

enum class THeightPattern {
  Ramp,      // sample i of the file (row after row) is level i, modulo the sample type's range
  Hills,     // smooth hills and valleys over most of the sample type's range
  NorthHigh, // the first half of the rows (the north, the top) high, the rest low
};

struct THeightMapSpec {
  driftfield::THeightFileFormat Format = driftfield::THeightFileFormat::hffR16;
  int Width = 257, Height = 257;
  THeightPattern Pattern = THeightPattern::Hills;
  // For tiff: uint16, int16 or float32 samples (r16 and png are uint16, r32 float32, hgt int16).
  driftfield::THeightSampleType SampleType = driftfield::THeightSampleType::hstUInt16;
  // For tiff: "none", "lzw" or "deflate", with the horizontal (or floating-point) predictor,
  // in strips of RowsPerStrip rows or in tiles of TileSide (0: strips).
  std::string Compression = "none";
  bool Predictor = false;
  int RowsPerStrip = 16;
  int TileSide = 0;
  // This many 3 x 3 voids, spread over the map: -32768 in hgt, NoData in tiff (NaN for
  // float32 samples without one), NaN in r32; r16 and png hold none.
  int Voids = 0;
  // For tiff: the NoData tag's text (empty: none).
  std::string NoData;
  // For tiff: GeoTIFF tags placing it (when Known), the samples being areas.
  driftfield::THeightGeoreference Georeference;
};

// The sample at (x, y) of a map made to spec, as the file holds it.
float PatternSample(const THeightMapSpec &spec, int x, int y);
// Whether (x, y) is a void of a map made to spec.
bool IsVoid(const THeightMapSpec &spec, int x, int y);
// The sample type a map made to spec holds.
driftfield::THeightSampleType SampleTypeOf(const THeightMapSpec &spec);

// Writes the map; progress is told the rows written so far. An error names the file.
void WriteHeightMap(const std::string &path, const THeightMapSpec &spec,
                    const std::function<void(int rows)> &progress = {});
