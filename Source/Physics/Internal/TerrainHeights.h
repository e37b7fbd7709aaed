#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>
#include <driftfield/Terrain/GLHeightData.h>

#include <array>
#include <cstdint>
#include <vector>

namespace driftfield {

class TGLTerrainRenderer;

// The terrain's height under a point, as the renderer's HeightAtPoint answers it to the last
// bit, without its cost per query: the source's pool lock, the search for the tile, the calls
// through the renderer. The tiles are found once and kept in a small table by origin, and the
// queries of one test (a box's corners, the probes of a normal) mostly fall on the tile the
// last one used. Heights are the tile's own interpolation (heightcells, inline, as
// THeightData::InterpolateAt takes it) over its cell's samples read straight from the tile, so
// a tile of any sample type answers as it would through the source, without a call per point.
//
// The tiles are not held: the source frees them as ever (trim, stale tiles), and each tile
// tells the table when it goes. A renderer of another class (one that answers heights its own
// way) is asked through HeightAtPoint.
class TTerrainHeights {
public:
  TTerrainHeights() = default;
  ~TTerrainHeights();
  TTerrainHeights(const TTerrainHeights &) = delete;
  TTerrainHeights &operator=(const TTerrainHeights &) = delete;

  // Before a test, or before a pass of tests in which nothing changes: the renderer to ask
  // (it may have moved or changed since), and whether the tiles kept are to be checked again
  // as they are met.
  void Begin(TGLTerrainRenderer *renderer);
  // HeightAtPoint of the renderer given (x, y, 0, 0).
  float Height(float x, float y);
  // The heights under count points (x[i], y[i]), each as Height gives it, found together: the
  // tile and the cell are looked for once for the points that share them.
  void Heights(const float *x, const float *y, float *heights, int count);
  // Lets go of every tile (the renderer or its source changed).
  void Forget();
  int TileCount() const { return count_; }

  // The tile the last heights were found in, kept in place slot by a caller that asks for
  // places near them again after asking elsewhere; Resume makes it the last one again, unless a
  // tile went since.
  static constexpr int Places = 32;
  void Keep(int slot) { places_[static_cast<std::size_t>(slot)] = {last_, removed_}; }
  void Resume(int slot) {
    const TPlace &place = places_[static_cast<std::size_t>(slot)];
    if (place.Removed == removed_)
      last_ = place.Last;
  }

private:
  struct TEntry {
    THeightData *Tile = nullptr;
    int OriginX = 0, OriginY = 0;
    std::uint64_t Checked = 0; // the Begin in which the tile was last found answering
    bool Empty = false;
    // Its samples, of one of the three types, which are interpolated here; an empty tile, or
    // one without, is asked through the source. They move only when converted, which the
    // source counts (TilesChanged).
    const void *Data = nullptr;
    TTileDataType Type = TTileDataType::tdUInt8;
  };
  // At most this many points are asked together.
  static constexpr int MaxTogether = THeightDataSource::MaxHeightBatch;
  void Together(const float *x, const float *y, float *heights, int count);
  // The heights of the points in the last tile (more than two, at most MaxTogether), when they
  // all lie there; false, with nothing written, when one does not.
  bool InLastTile(const float *x, const float *y, float *heights, int count) const;
  // Height on a plain renderer.
  float Query(float x, float y);
  // The point in the renderer's frame.
  void Local(float x, float y, float &localX, float &localY) const;
  // Whether the point lies in the last tile, where it is answered from its samples, and its
  // offsets there.
  bool InLastTile(float x, float y, float &fx0, float &fy0) const;
  // Makes the tile of the grid under the point in the renderer's frame the last one; false when
  // the point lies beyond the grid or the tile is not made yet.
  bool FindTile(float localX, float localY);
  // The same, the tile found in full.
  float ExactHeight(float x, float y);
  // The table's entry of the answering tile at this origin, found in the source's pool if need
  // be; null when there is none. Good until the table changes.
  const TEntry *TileAt(int originX, int originY);
  // The entry's tile found answering now.
  void Check(TEntry &entry) const;
  THeightData *FindInPool(int originX, int originY);
  const TEntry *Insert(THeightData *tile);
  void Remove(THeightData *tile);
  void Grow();

  TGLTerrainRenderer *renderer_ = nullptr;
  const void *source_ = nullptr;
  bool exact_ = false; // the renderer is a plain TGLTerrainRenderer with a source
  TMatrix inverse_;
  // What the third and fourth rows of the inverse add to a point of Z = 0 and W = 0 (a signed
  // zero, or NaN for a matrix gone bad), worked out at Begin: the same sum as the
  // transform's own, since adding zeros in either grouping gives the same float.
  float zeroX_ = 0, zeroY_ = 0;
  float scaleZ_ = 1;
  float fallback_ = 0;
  int tileSize_ = 0; // the source's tiles: the renderer's TileSize + 1
  bool tileSideIsPowerOfTwo_ = false;
  // A tile's last column as an offset in it.
  float lastOffset_ = 0;
  // The entry of the tile the last query found, as it was then (its Checked the Begin it was
  // found in).
  TEntry last_;
  // Begins so far that may have found a tile kept no longer answering, or its samples moved: the
  // first of a renderer or source, and those after one of the source's tiles changed or the
  // tiles' size did. A tile that goes says so: a tile found answering since the last of them
  // answers, from the same samples, until the next.
  std::uint64_t begun_ = 0;
  std::uint64_t tilesChanged_ = 0; // the source's count, at the last Begin
  std::uint64_t removed_ = 0;      // tiles that left the table
  struct TPlace {
    TEntry Last;
    std::uint64_t Removed;
  };
  std::array<TPlace, Places> places_{};
  bool LastAnswers() const { return last_.Tile && last_.Checked == begun_; }
  // The height over the last tile's cell at offsets (fx0, fy0), as the tile interpolates it; the
  // cell must lie inside the tile.
  float InLast(float fx0, float fy0) const;
  // InLastTile for the samples of type T.
  template <typename T> bool AllInLast(const float *x, const float *y, float *heights, int count) const;
  // Open addressing, a power of two long, at most half full.
  std::vector<TEntry> table_;
  int count_ = 0;
};

} // namespace driftfield
