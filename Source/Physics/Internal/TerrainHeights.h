#pragma once

#include <driftfield/Platform/Math/VectorTypes.h>

#include <cstdint>
#include <vector>

namespace driftfield {

class THeightData;
class TGLTerrainRenderer;

// The terrain's height under a point, as the renderer's HeightAtPoint answers it to the last
// bit, without its cost per query: the source's pool lock, the search for the tile, the calls
// through the renderer. The tiles are found once and kept in a small table by origin, and the
// queries of one test (a box's corners, the probes of a normal) mostly fall on the tile the
// last one used. Heights are the tile's own interpolation (InterpolateAt) over its cell's
// samples, worked out here in the same arithmetic, so a tile of any sample type answers as it
// would through the source.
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
  // (it may have moved or changed since), and the tiles to be checked again as they are met.
  void Begin(TGLTerrainRenderer *renderer);
  // HeightAtPoint of the renderer given (x, y, 0, 0).
  float Height(float x, float y);
  // The heights under count points (x[i], y[i]), each as Height gives it, found together: the
  // tile and the cell are looked for once for the points that share them.
  void Heights(const float *x, const float *y, float *heights, int count);
  // Lets go of every tile (the renderer or its source changed).
  void Forget();
  int TileCount() const { return count_; }

private:
  struct TEntry {
    THeightData *Tile = nullptr;
    int OriginX = 0, OriginY = 0;
    std::uint64_t Checked = 0; // the Begin in which the tile was last found answering
    bool Empty = false;
  };
  struct TFound {
    THeightData *Tile = nullptr;
    bool Empty = false;
  };
  // At most this many points are asked together.
  static constexpr int MaxTogether = 8;
  void Together(const float *x, const float *y, float *heights, int count);
  // The heights of points 1 to count - 1 (more than four, at most MaxTogether) in the last
  // tile's cells, when they all lie in two by two cells of it; false, with nothing written, when
  // they do not.
  bool InLastCells(const float *x, const float *y, float *heights, int count);
  // Height on a plain renderer.
  float Query(float x, float y);
  // The same, the tile found in full.
  float ExactHeight(float x, float y);
  TFound TileAt(int originX, int originY);
  THeightData *FindInPool(int originX, int originY);
  void Insert(THeightData *tile);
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
  double inverseTileSide_ = 1;
  // A tile's last column as an offset in it, and the float just below it, where the source
  // keeps a point that would round onto the last column.
  float lastOffset_ = 0, belowLastOffset_ = 0;
  THeightData *last_ = nullptr;
  int lastX_ = 0, lastY_ = 0;
  bool lastEmpty_ = false;
  // Begins so far. Nothing marks a tile stale between one Begin and the next (a test, or the
  // manager's whole collision pass), and a tile that goes says so: a tile found answering since
  // the last Begin answers until the next.
  std::uint64_t begun_ = 0;
  std::uint64_t lastBegun_ = 0; // when last_ was found
  bool LastAnswers() const { return last_ && lastBegun_ == begun_; }
  // The samples of the cells the last queries fell in: (ix, iy), (ix + 1, iy), (ix, iy + 1),
  // (ix + 1, iy + 1) of Tile. A cell goes to the place its column's and row's evenness give,
  // so that the two by two cells a small body spans all stay.
  struct TCell {
    const THeightData *Tile = nullptr;
    int X = 0, Y = 0;
    float Samples[4] = {};
  };
  // The cell (ix, iy) of the tile, its samples read unless it is kept already; the cell must lie
  // inside the tile.
  const TCell &CellAt(const THeightData *tile, int ix, int iy);
  // The height over the cell at offsets (fx0, fy0) in its tile, as the tile interpolates it.
  float Interpolate(const TCell &cell, float fx0, float fy0) const;
  TCell cells_[4];
  // Open addressing, a power of two long, at most half full.
  std::vector<TEntry> table_;
  int count_ = 0;
};

} // namespace driftfield
