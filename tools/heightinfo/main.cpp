// heightinfo [--raw-side N] FILE [--at X Y]...: one JSON object with what a height file holds:
// its format, size and sample type, the smallest and largest valid sample, the voids (hgt
// -32768, TIFF NoData, NaN) and how they are filled, where the file lies on the ground when it
// says so, and the sample at each given column X and row Y (0, 0 is the file's first sample, its
// north-west corner), exactly as the file holds it, a void as it is filled. The whole file is
// read for the minimum and maximum, with progress on stderr. Exit status 1 when the file cannot
// be read (the error, naming the file and the cause, goes to stderr), 2 for a wrong command line.

#include "ProgressLine.h"
#include "ToolJson.h"
#include "ToolMain.h"

#include <driftfield/Terrain/HeightFile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace driftfield;

namespace {

const char Usage[] = "usage: heightinfo [--raw-side N] FILE [--at X Y]...\n";

long Integer(const std::string &text) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE)
    throw std::runtime_error("not a whole number: " + text);
  return value;
}

struct TOptions {
  std::string File;
  int RawSide = 0;
  std::vector<std::pair<long, long>> At;
};

TOptions ParseOptions(int argc, char **argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--at" && i + 2 < argc) {
      const long x = Integer(argv[i + 1]), y = Integer(argv[i + 2]);
      options.At.emplace_back(x, y);
      i += 2;
    } else if (arg == "--raw-side" && i + 1 < argc) {
      const long side = Integer(argv[++i]);
      if (side < 0 || side > THeightFile::MaxSide)
        throw std::runtime_error("--raw-side " + std::string(argv[i]) + " is outside 0 .. " +
                                 std::to_string(THeightFile::MaxSide) + " (0: from the file's size)");
      options.RawSide = static_cast<int>(side);
    } else if (arg.rfind("--", 0) != 0 && options.File.empty()) {
      options.File = arg;
    } else {
      throw std::runtime_error("unexpected argument " + arg);
    }
  }
  if (options.File.empty())
    throw std::runtime_error("no file named");
  return options;
}

int Describe(const TOptions &options) {
  const std::unique_ptr<THeightFile> file = THeightFile::Open(options.File, options.RawSide);
  const int width = file->Width(), height = file->Height();
  for (const auto &[x, y] : options.At)
    if (x < 0 || y < 0 || x >= width || y >= height)
      throw std::runtime_error("--at " + std::to_string(x) + " " + std::to_string(y) + " is outside the " +
                               std::to_string(width) + " x " + std::to_string(height) + " samples of " +
                               options.File);

  // In bands of about four million samples.
  const int band = std::max(1, std::min(height, (1 << 22) / width));
  std::vector<float> samples(static_cast<std::size_t>(band) * static_cast<std::size_t>(width));
  float low = std::numeric_limits<float>::infinity(), high = -low;
  std::int64_t voids = 0;
  TProgressLine progress("heightinfo", "rows", height);
  for (int top = 0; top < height; top += band) {
    const int rows = std::min(band, height - top);
    // Voids (NaN) fail both comparisons: the valid samples alone count.
    file->ReadRawBlock(0, top, width, rows, samples.data());
    for (std::size_t k = 0; k < static_cast<std::size_t>(rows) * static_cast<std::size_t>(width); ++k) {
      low = samples[k] < low ? samples[k] : low;
      high = samples[k] > high ? samples[k] : high;
      voids += std::isnan(samples[k]);
    }
    progress.Update(top + rows);
  }
  progress.Finish();

  std::string json = "{\"file\": " + JsonString(options.File) +
                     ", \"format\": " + JsonString(HeightFileFormatName(file->Format())) +
                     ", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                     ", \"sample_type\": " + JsonString(HeightSampleTypeName(file->SampleType())) +
                     ", \"min\": " + (low <= high ? JsonNumber(low) : "null") +
                     ", \"max\": " + (low <= high ? JsonNumber(high) : "null");
  if (!file->VoidMark().empty())
    json += ", \"voids\": " + std::to_string(voids) + ", \"void_mark\": " + JsonString(file->VoidMark()) +
            ", \"voids_filled_with\": \"the mean of the nearest valid samples left, right, above and below, "
            "weighted by the inverse of their distance\"";
  const THeightGeoreference &place = file->Georeference();
  if (place.Known)
    json += std::string(", \"georeference\": {\"units\": ") + (place.Geographic ? "\"degrees\"" : "\"map\"") +
            ", \"origin\": [" + JsonNumber(place.OriginX) + ", " + JsonNumber(place.OriginY) +
            "], \"cell\": [" + JsonNumber(place.CellX) + ", " + JsonNumber(place.CellY) +
            "], \"cell_metres\": [" + JsonNumber(place.CellMetresX(height)) + ", " +
            JsonNumber(place.CellMetresY()) + "]}";
  json += ", \"at\": [";
  for (std::size_t k = 0; k < options.At.size(); ++k) {
    const auto [x, y] = options.At[k];
    float raw;
    file->ReadRawBlock(static_cast<int>(x), static_cast<int>(y), 1, 1, &raw);
    json += std::string(k ? ", " : "") + "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
            ", \"sample\": " + JsonNumber(file->Sample(static_cast<int>(x), static_cast<int>(y))) +
            (std::isnan(raw) ? ", \"filled\": true}" : "}");
  }
  json += "]}\n";
  std::fputs(json.c_str(), stdout);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  return ToolMain("heightinfo", Usage, [&] { return ParseOptions(argc, argv); }, Describe);
}
