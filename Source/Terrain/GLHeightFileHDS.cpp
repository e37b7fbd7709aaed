/*
 * Serves terrain heights from a height file in two ways: PrepareTile fills whole tiles from block
 * reads, while HeightAt and SampleHeight answer single places through a sample cache. Both map
 * source coordinates with FileColumn and FileRow and turn samples into heights with HeightOf, so
 * they differ only by the rounding of integer tiles. A setter that changes the result swaps its
 * state under the tile pool's lock, then marks the tiles stale once the lock is released.
 */
#include <driftfield/Terrain/GLHeightFileHDS.h>

#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>

#include "Internal/HeightSampleCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace driftfield {

namespace {

std::string Number(double value) {
  char text[32];
  // %g gives six significant digits, so even a long result such as -1.23457e-308 takes 13
  // characters and fits the buffer.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string NameOf(const TGLHeightFileHDS &source) {
  return source.Name().empty() ? std::string("TGLHeightFileHDS") : source.Name();
}

} // namespace

TGLHeightFileHDS::TGLHeightFileHDS(TComponent *owner)
    : THeightDataSource(owner), samples_(std::make_unique<THeightSampleCache>()) {}

// Called here because file_ and samples_ are already destroyed by the time the base class
// destructor runs.
TGLHeightFileHDS::~TGLHeightFileHDS() { DestroySource(); }

void TGLHeightFileHDS::Open(const std::string &fileName, int rawSide) {
  // The file is opened before Adopt is entered, so an error thrown while opening leaves the old
  // file, name and side in place.
  Adopt(fileName.empty() ? nullptr : THeightFile::Open(fileName, rawSide), fileName, rawSide);
}

void TGLHeightFileHDS::SetHeightFile(std::unique_ptr<THeightFile> file) {
  // Read before the move below, which leaves file null.
  const std::string name = file ? file->Name() : std::string();
  Adopt(std::move(file), name, rawSide_);
}

void TGLHeightFileHDS::Adopt(std::unique_ptr<THeightFile> file, const std::string &fileName, int rawSide) {
  {
    // The worker fills tiles from the file while holding the pool lock.
    TListLock<THeightDataPtr> lock(Tiles());
    // The old file moves into the parameter and is freed only after the lock is released, by which
    // time the cache has been reset to the new one.
    file_.swap(file);
    samples_->Reset(file_.get());
    fileName_ = fileName;
    rawSide_ = rawSide;
  }
  MarkAllStale();
}

void TGLHeightFileHDS::SetFileName(const std::string &fileName) { Open(fileName, rawSide_); }

void TGLHeightFileHDS::SetRawSide(int side) {
  if (side < 0)
    throw EInvalidArgument("RawSide cannot be negative (" + std::to_string(side) + ")");
  if (side == rawSide_)
    return;
  // Without a name there is nothing to open again: the side is kept for the next SetFileName.
  if (fileName_.empty())
    rawSide_ = side;
  else
    Open(fileName_, side);
}

void TGLHeightFileHDS::SetHeightScale(float scale) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  // Negative scales pass and turn the map upside down.
  if (!(std::fabs(scale) <= MaxHeightScale) || scale == 0)
    throw EInvalidArgument(NameOf(*this) + ": HeightScale " + Number(scale) + " is outside -" +
                           Number(MaxHeightScale) + " .. " + Number(MaxHeightScale) + " or is 0 (it would " +
                           (scale == 0 ? "flatten the map" : "take its heights past a float's range") + ")");
  if (scale == heightScale_)
    return;
  {
    // The worker reads it while it fills tiles, under the pool lock.
    TListLock<THeightDataPtr> lock(Tiles());
    heightScale_ = scale;
  }
  MarkAllStale();
}

void TGLHeightFileHDS::SetHeightOffset(float offset) {
  if (!(std::fabs(offset) <= MaxHeightOffset))
    throw EInvalidArgument(NameOf(*this) + ": HeightOffset " + Number(offset) + " is outside -" +
                           Number(MaxHeightOffset) + " .. " + Number(MaxHeightOffset));
  if (offset == heightOffset_)
    return;
  {
    // The worker reads it while it fills tiles, under the pool lock.
    TListLock<THeightDataPtr> lock(Tiles());
    heightOffset_ = offset;
  }
  MarkAllStale();
}

void TGLHeightFileHDS::SetEdgeMode(THeightEdgeMode mode) {
  // Checked before it is stored, since AtEdge has a branch for these two modes alone.
  RequireEnumMember(ClassName() + " " + Name(), "EdgeMode", mode, {"emWrap", "emClamp"});
  if (mode == edgeMode_)
    return;
  {
    TListLock<THeightDataPtr> lock(Tiles());
    edgeMode_ = mode;
  }
  MarkAllStale();
}

void TGLHeightFileHDS::SetRowOrder(THeightRowOrder order) {
  // FileRow tests for roFirstRowNorth alone, so a value outside the enum would silently read as
  // roFirstRowSouth.
  RequireEnumMember(ClassName() + " " + Name(), "RowOrder", order, {"roFirstRowNorth", "roFirstRowSouth"});
  if (order == rowOrder_)
    return;
  {
    TListLock<THeightDataPtr> lock(Tiles());
    rowOrder_ = order;
  }
  MarkAllStale();
}

float TGLHeightFileHDS::HeightOf(float sample) const { return std::fma(sample, heightScale_, heightOffset_); }

std::int64_t TGLHeightFileHDS::FileColumn(std::int64_t x) const { return AtEdge(x, file_->Width()); }

// The edge rule comes first and the flip second, which keeps the result inside the file. With 4
// rows, north first and emWrap, y = 0 gives row 3, and y = -1 wraps to 3 and flips to row 0.
std::int64_t TGLHeightFileHDS::FileRow(std::int64_t y) const {
  const std::int64_t row = AtEdge(y, file_->Height());
  return rowOrder_ == THeightRowOrder::roFirstRowNorth ? file_->Height() - 1 - row : row;
}

std::int64_t TGLHeightFileHDS::AtEdge(std::int64_t v, int extent) const {
  switch (edgeMode_) {
  case THeightEdgeMode::emWrap: {
    // The remainder takes the sign of v: with an extent of 4, -1 leaves -1 and becomes 3, while -4
    // leaves 0. The extent must not be 0.
    const std::int64_t r = v % extent;
    return r < 0 ? r + extent : r;
  }
  case THeightEdgeMode::emClamp:
    return std::clamp<std::int64_t>(v, 0, extent - 1);
  }
  Assert(false);
  return -1;
}

float TGLHeightFileHDS::HeightAt(std::int64_t x, std::int64_t y) const {
  if (!file_)
    return FallbackHeight();
  // The casts lose nothing, as both values are already within the file's int dimensions.
  return HeightOf(samples_->Sample(static_cast<int>(FileColumn(x)), static_cast<int>(FileRow(y))));
}

namespace {

// A row of a tile as runs of consecutive file columns: a tile across the wrap seam reads two
// runs; past a clamped edge, where every column is the edge column, a run repeats the sample
// before it instead of reading it again.
struct TColumnRun {
  // Target is the run's first index in the tile row and Column its first file column.
  int Target, Column, Count;
  bool Repeat;
};

// One buffer per thread, so a worker and the asking thread can fill tiles without sharing it; its
// storage is reused from tile to tile.
std::vector<float> &Scratch() {
  thread_local std::vector<float> scratch;
  return scratch;
}

std::vector<TColumnRun> &Runs() {
  thread_local std::vector<TColumnRun> runs;
  return runs;
}

} // namespace

void TGLHeightFileHDS::PrepareTile(THeightData *tile) {
  if (!file_) {
    tile->SetState(TTileState::tsEmpty);
    return;
  }
  tile->SetState(TTileState::tsPreparing);
  const int size = tile->Size();
  const TTileDataType requested = tile->DataType();
  const bool int16 = requested == TTileDataType::tdInt16;
  // Only tdInt16 is filled directly. The other types are filled as floats, and tdUInt8 is
  // converted at the end.
  tile->AllocateData(int16 ? TTileDataType::tdInt16 : TTileDataType::tdFloat32);

  std::vector<TColumnRun> &runs = Runs();
  runs.clear();
  // No file column is -1, so the first run is never a repeat and the fill below always has a
  // sample before it.
  int previousColumn = -1;
  // With 100 columns and size 5, origin 98 under emWrap gives columns 98, 99, 0, 1, 2: a run of
  // two from 98 and one of three from 0. Origin 97 under emClamp gives 97, 98, 99, 99, 99: one run
  // of three, then a repeat of two.
  for (int i = 0; i < size; ++i) {
    const auto column = static_cast<int>(FileColumn(std::int64_t{tile->OriginX()} + i));
    TColumnRun *last = runs.empty() ? nullptr : &runs.back();
    if (column == previousColumn && last && last->Repeat)
      ++last->Count;
    else if (column == previousColumn)
      runs.push_back({i, column, 1, true});
    else if (last && !last->Repeat && last->Column + last->Count == column)
      ++last->Count;
    else
      runs.push_back({i, column, 1, false});
    previousColumn = column;
  }
  std::vector<float> &row = Scratch();
  row.resize(static_cast<std::size_t>(size));
  int previousRow = -1;
  for (int j = 0; j < size; ++j) {
    const auto fileRow = static_cast<int>(FileRow(std::int64_t{tile->OriginY()} + j));
    // A float tile is read straight into its own row; a tdInt16 tile goes through the scratch row,
    // which keeps the raw samples.
    float *samples = int16 ? row.data() : tile->Float32Rows()[j];
    // Past a clamped edge every row is the edge row: the one before holds it already.
    if (fileRow == previousRow && !int16) {
      // The row before already holds heights, so the copy skips HeightOf, which would scale them a
      // second time.
      std::copy(tile->Float32Rows()[j - 1], tile->Float32Rows()[j - 1] + size, samples);
      continue;
    }
    // For tdInt16 a repeated row needs no read: the scratch row still holds its samples and is
    // just converted again.
    if (fileRow != previousRow) {
      for (const TColumnRun &run : runs) {
        if (run.Repeat)
          std::fill(samples + run.Target, samples + run.Target + run.Count, samples[run.Target - 1]);
        else
          file_->ReadBlock(run.Column, fileRow, run.Count, 1, samples + run.Target);
      }
    }
    previousRow = fileRow;
    if (int16) {
      std::int16_t *target = tile->Int16Rows()[j];
      // Rounded, then clamped before the cast, which would be undefined for a value out of range:
      // 40000 is stored as 32767.
      for (int i = 0; i < size; ++i)
        target[i] =
            static_cast<std::int16_t>(std::clamp(std::nearbyint(HeightOf(samples[i])), -32768.0f, 32767.0f));
    } else {
      for (int i = 0; i < size; ++i)
        samples[i] = HeightOf(samples[i]);
    }
  }
  if (requested == TTileDataType::tdUInt8)
    tile->ConvertData(requested);
  THeightDataSource::PrepareTile(tile);
}

float TGLHeightFileHDS::SampleHeight(float x, float y, int) {
  // Far beyond any place, or not a place at all (a body thrown off by the physics).
  if (!file_ || !(std::fabs(x) < CoordinateLimit && std::fabs(y) < CoordinateLimit))
    return FallbackHeight();
  // Floor, not truncation, keeps the fractions within 0 .. 1 for negative places: x = -0.25 lies
  // in cell -1 with fx = 0.75.
  const float cellX = std::floor(x), cellY = std::floor(y);
  // Taking the whole part off a float is exact.
  const float fx = x - cellX, fy = y - cellY;
  const auto ix = static_cast<std::int64_t>(cellX), iy = static_cast<std::int64_t>(cellY);
  const float h00 = HeightAt(ix, iy);
  if (fx == 0 && fy == 0)
    return h00;
  // Both triangles share this corner, so a place between grid points costs three samples, not
  // four.
  const float h11 = HeightAt(ix + 1, iy + 1);
  // The cell is split along its diagonal from (ix, iy) to (ix + 1, iy + 1); each triangle's
  // plane is written from its corner (ix, iy), so that a point on a grid line between two
  // samples gets their own interpolation and a grid point its sample.
  if (fx > fy) {
    // With h00 = 10, h10 = 20, h11 = 40, fx = 0.5 and fy = 0.25 the height is 10 + 5 + 5 = 20.
    const float h10 = HeightAt(ix + 1, iy);
    return h00 + (h10 - h00) * fx + (h11 - h10) * fy;
  }
  // Places on the diagonal (fx equal to fy) come here too; h01 cancels out there, so both planes
  // agree.
  const float h01 = HeightAt(ix, iy + 1);
  return h00 + (h11 - h01) * fx + (h01 - h00) * fy;
}

TGLHeightFileHDS *OpenHeightFile(TComponent *owner, const std::string &fileName, float scale, float offset,
                                 THeightEdgeMode edge, int rawSide) {
  // Refused here because SetFileName takes an empty name to mean no file and would not complain.
  if (fileName.empty())
    throw EInvalidArgument("OpenHeightFile: no file named (an empty file name)");
  auto *source = CreateComponent<TGLHeightFileHDS>(owner);
  try {
    // The name is set last, so the file is opened once, with its side already known, and a bad
    // setting throws before any file is opened.
    source->SetHeightScale(scale);
    source->SetHeightOffset(offset);
    source->SetEdgeMode(edge);
    source->SetRawSide(rawSide);
    source->SetFileName(fileName);
  } catch (...) {
    // A component leaves its owner as it goes.
    delete source;
    throw;
  }
  return source;
}

void PublishHeightFileHDS() {
  const std::string c = "TGLHeightFileHDS";
  PublishedClasses().Class(c, "THeightDataSource");
  RegisterComponentClass<TGLHeightFileHDS>(c);
  // The form description goes through the same setters as code does, so its values meet the same
  // checks.
  PublishSetter(c, "FileName", &TGLHeightFileHDS::SetFileName);
  PublishSetter(c, "RawSide", &TGLHeightFileHDS::SetRawSide);
  PublishSetter(c, "HeightScale", &TGLHeightFileHDS::SetHeightScale);
  PublishSetter(c, "HeightOffset", &TGLHeightFileHDS::SetHeightOffset);
  // A new mode needs its name here and in SetEdgeMode's check, and a branch in AtEdge.
  PublishEnum(c, "EdgeMode", &TGLHeightFileHDS::SetEdgeMode,
              TEnumNames<THeightEdgeMode>{{"emWrap", THeightEdgeMode::emWrap},
                                          {"emClamp", THeightEdgeMode::emClamp}});
  PublishEnum(c, "RowOrder", &TGLHeightFileHDS::SetRowOrder,
              TEnumNames<THeightRowOrder>{{"roFirstRowNorth", THeightRowOrder::roFirstRowNorth},
                                          {"roFirstRowSouth", THeightRowOrder::roFirstRowSouth}});
}

} // namespace driftfield
