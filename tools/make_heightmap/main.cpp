// make_heightmap [--pattern hills|ramp] [--sample uint16|int16|float32] [--compression
//                none|lzw|deflate] [--predictor] [--tile SIDE] [--rows-per-strip N] [--voids N]
//                SIDE[xHEIGHT] FILE
//
// Writes a procedural height map of any size in the format FILE's extension names (r16, raw,
// r32, f32, hgt, png, tif, tiff), row by row, so that a map larger than memory costs a few of
// its rows. hills: smooth hills over most of the sample type's range; ramp: sample i of the
// file (row after row) is level i, so a 256 x 256 uint16 ramp holds each of the 65,536 levels
// once. --sample, --compression, --predictor, --tile and --rows-per-strip shape a TIFF;
// --voids puts that many 3 x 3 voids (-32768) into an hgt map. Progress goes to stderr.

#include "HeightMapWriter.h"
#include "ProgressLine.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace driftfield;

namespace {

const char Usage[] = "usage: make_heightmap [--pattern hills|ramp] [--sample uint16|int16|float32]\n"
                     "         [--compression none|lzw|deflate] [--predictor] [--tile SIDE]\n"
                     "         [--rows-per-strip N] [--voids N] SIDE[xHEIGHT] FILE\n";

int Number(const std::string &text) {
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > THeightFile::MaxSide)
    throw std::runtime_error("not a size: " + text);
  return static_cast<int>(value);
}

} // namespace

int main(int argc, char **argv) {
  THeightMapSpec spec;
  std::string size, path;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      const bool hasValue = i + 1 < argc;
      if (arg == "--pattern" && hasValue) {
        const std::string name = argv[++i];
        if (name != "hills" && name != "ramp")
          throw std::runtime_error("unknown pattern " + name);
        spec.Pattern = name == "ramp" ? THeightPattern::Ramp : THeightPattern::Hills;
      } else if (arg == "--sample" && hasValue) {
        const std::string name = argv[++i];
        if (name == "uint16")
          spec.SampleType = THeightSampleType::hstUInt16;
        else if (name == "int16")
          spec.SampleType = THeightSampleType::hstInt16;
        else if (name == "float32")
          spec.SampleType = THeightSampleType::hstFloat32;
        else
          throw std::runtime_error("unknown sample type " + name);
      } else if (arg == "--compression" && hasValue) {
        spec.Compression = argv[++i];
      } else if (arg == "--predictor") {
        spec.Predictor = true;
      } else if (arg == "--tile" && hasValue) {
        spec.TileSide = Number(argv[++i]);
        if (spec.TileSide % 16 != 0)
          throw std::runtime_error("a TIFF tile side is a multiple of 16");
      } else if (arg == "--rows-per-strip" && hasValue) {
        spec.RowsPerStrip = Number(argv[++i]);
      } else if (arg == "--voids" && hasValue) {
        spec.Voids = Number(argv[++i]);
      } else if (arg.rfind("--", 0) != 0 && size.empty()) {
        size = arg;
      } else if (arg.rfind("--", 0) != 0 && path.empty()) {
        path = arg;
      } else {
        throw std::runtime_error("unexpected argument " + arg);
      }
    }
    if (path.empty())
      throw std::runtime_error("no size and file named");
    const std::size_t by = size.find('x');
    spec.Width = Number(size.substr(0, by));
    spec.Height = by == std::string::npos ? spec.Width : Number(size.substr(by + 1));
    spec.Format = HeightFileFormatOf(path);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_heightmap: %s\n%s", e.what(), Usage);
    return 2;
  }
  try {
    TProgressLine progress("make_heightmap", "rows", spec.Height);
    WriteHeightMap(path, spec, [&progress](int rows) { progress.Update(rows); });
    progress.Finish();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_heightmap: %s\n", e.what());
    return 1;
  }
  return 0;
}
