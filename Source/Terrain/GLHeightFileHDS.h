#pragma once

/// \file
/// A height source that streams its samples from a height file (r16, r32, hgt, png, tiff).

#include <driftfield/Terrain/GLHeightData.h>
#include <driftfield/Terrain/HeightFile.h>

#include <memory>
#include <string>

namespace driftfield {

class THeightSampleCache;

/// What a height source answers past the edges of its file.
enum class THeightEdgeMode : std::uint8_t {
  emWrap,  ///< the map repeats endlessly in both directions
  emClamp, ///< every place past an edge takes the nearest edge sample
};

/// Heights read from a height file, tile by tile as they are asked for: only the tiles in the
/// pool are held in memory, whatever the size of the file (see THeightFile for how each
/// format is read). Tiles may be filled on the source's worker (WorkerLimit above 0) as well
/// as on the thread that asks.
///
/// Source column x is file column x. The file's first row, its north or top edge, lies at the
/// largest Y by default (RowOrder roFirstRowNorth): source row Y is file row Height - 1 - Y, so
/// that the map is seen from above as it is, north up, on a terrain of positive scales.
/// roFirstRowSouth puts file row y at source row y instead (a north-south mirror).
///
/// A sample s stands at the height s x HeightScale + HeightOffset on the common 16-bit scale,
/// computed as one fused multiply-add in single precision (std::fma): the exact value, rounded
/// once to a float. SampleHeight answers from the file's samples themselves, not from the
/// 16-bit tiles a renderer draws, and exactly at every grid point: a terrain renderer whose
/// Scale.Z is a power of two 2^k answers HeightAtPoint = height x 2^k / 128 exactly, so with
/// Scale.Z = 128 HeightAtPoint is sample x HeightScale + HeightOffset itself. Between grid
/// points it interpolates over the cell's two triangles, as every height source does.
///
/// Tiles asked for as tdInt16 (what the renderer draws) hold the heights rounded to the nearest
/// integer and held within -32768 .. 32767; tdFloat32 and tdAny tiles hold them exactly. Pick
/// HeightScale and HeightOffset so that the heights span much of the 16-bit range, and the
/// renderer's Scale.Z to bring them to scene units: for an r16 map, HeightScale 1 and
/// HeightOffset -32768 draw every one of its levels.
class TGLHeightFileHDS : public THeightDataSource {
public:
  explicit TGLHeightFileHDS(TComponent *owner);
  ~TGLHeightFileHDS() override;
  std::string ClassName() const override { return "TGLHeightFileHDS"; }

  // --- published -------------------------------------------------------------------------
  const std::string &FileName() const { return fileName_; }
  /// Opens the file (empty: none) and marks every tile stale. A file that cannot be read is an
  /// error naming it and the cause, and the source keeps the file it had.
  void SetFileName(const std::string &fileName);
  /// Takes a file opened elsewhere (by Driftfield::TerrainGDAL, say) and marks every tile
  /// stale; FileName becomes its name. Null: none. SetFileName and SetRawSide open files
  /// through the engine's own readers only.
  void SetHeightFile(std::unique_ptr<THeightFile> file);
  /// The side of an r16 or r32 file (0, the default: from the file's size). Opens the file
  /// again when one is named.
  int RawSide() const { return rawSide_; }
  void SetRawSide(int side);
  float HeightScale() const { return heightScale_; }
  /// Marks every tile stale when the value changes; so do the setters below. 0, a value that is
  /// not finite or one past MaxHeightScale either way is an error naming it: it would flatten
  /// the map or take its heights past a float's range.
  void SetHeightScale(float scale);
  float HeightOffset() const { return heightOffset_; }
  /// At most MaxHeightOffset either way.
  void SetHeightOffset(float offset);
  THeightEdgeMode EdgeMode() const { return edgeMode_; }
  void SetEdgeMode(THeightEdgeMode mode);
  THeightRowOrder RowOrder() const { return rowOrder_; }
  void SetRowOrder(THeightRowOrder order);

  static constexpr float MaxHeightScale = 1e6f;
  static constexpr float MaxHeightOffset = 1e12f;

  /// The open file, or null.
  const THeightFile *File() const { return file_.get(); }
  /// The height at source coordinates (x, y), edges as EdgeMode says; FallbackHeight without
  /// a file.
  float HeightAt(std::int64_t x, std::int64_t y) const;
  /// sample x HeightScale + HeightOffset, rounded once.
  float HeightOf(float sample) const;

  void PrepareTile(THeightData *tile) override;
  /// From the file's samples: exact at grid points, the cell's triangles between them.
  float SampleHeight(float x, float y, int tileSize) override;
  /// False: the drawn 16-bit tiles hold the heights rounded, the file holds them exactly.
  bool SampleHeightReadsTiles() const override { return false; }

private:
  void Open(const std::string &fileName, int rawSide);
  void Adopt(std::unique_ptr<THeightFile> file, const std::string &fileName, int rawSide);
  /// The file column of a source column, edges as EdgeMode says.
  std::int64_t FileColumn(std::int64_t x) const;
  /// The file row of a source row, edges as EdgeMode and order as RowOrder say.
  std::int64_t FileRow(std::int64_t y) const;
  std::int64_t AtEdge(std::int64_t v, int extent) const;

  std::string fileName_;
  std::unique_ptr<THeightFile> file_;
  // The file's samples around the places asked lately, for SampleHeight.
  std::unique_ptr<THeightSampleCache> samples_;
  int rawSide_ = 0;
  float heightScale_ = 1, heightOffset_ = 0;
  THeightEdgeMode edgeMode_ = THeightEdgeMode::emWrap;
  THeightRowOrder rowOrder_ = THeightRowOrder::roFirstRowNorth;
};

/// Opens a height file of any format as a height source owned by owner (which frees it; with
/// no owner the caller deletes it), with its heights sample x scale + offset and its edges as
/// edge says and its first row at the largest Y (see TGLHeightFileHDS); rawSide gives the side of
/// an r16 or r32 file, checked against its size (0: from its size). An empty name, or a file that
/// cannot be read, is an error naming it and the cause, and nothing is left behind. Pair it
/// with a terrain renderer of Scale.Z 128 for HeightAtPoint to answer those heights as they are:
/// ~~~
///   auto *heights = OpenHeightFile(&form, "alps.r16", 0.01f, -50);
///   terrain->Scale().SetVector(4, 4, 128);
///   terrain->SetHeightDataSource(heights);
/// ~~~
TGLHeightFileHDS *OpenHeightFile(TComponent *owner, const std::string &fileName, float scale = 1,
                                 float offset = 0, THeightEdgeMode edge = THeightEdgeMode::emWrap,
                                 int rawSide = 0);

/// Enters TGLHeightFileHDS in the component registry and publishes its properties (FileName,
/// RawSide, HeightScale, HeightOffset, EdgeMode, RowOrder) to the form description.
void PublishHeightFileHDS();

} // namespace driftfield
