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
// last one used. Heights come from the tile's own height query (InterpolateAt), so a tile of
// any sample type answers as it would through the source.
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

  // Before a test: the renderer to ask (it may have moved or changed since the last test).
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
  };
  // Height on a plain renderer; lastAnswers: the last tile was checked in this test already.
  float ExactHeight(float x, float y, bool lastAnswers);
  THeightData *TileAt(int originX, int originY);
  THeightData *FindInPool(int originX, int originY);
  void Insert(THeightData *tile);
  void Remove(THeightData *tile);
  void Grow();

  TGLTerrainRenderer *renderer_ = nullptr;
  const void *source_ = nullptr;
  bool exact_ = false; // the renderer is a plain TGLTerrainRenderer with a source
  TMatrix inverse_;
  float scaleZ_ = 1;
  float fallback_ = 0;
  int tileSize_ = 0; // the source's tiles: the renderer's TileSize + 1
  bool tileSideIsPowerOfTwo_ = false;
  double inverseTileSide_ = 1;
  THeightData *last_ = nullptr;
  int lastX_ = 0, lastY_ = 0;
  // The samples of the cell the last query fell in: (ix, iy), (ix + 1, iy), (ix, iy + 1),
  // (ix + 1, iy + 1) of cellTile_.
  const THeightData *cellTile_ = nullptr;
  int cellX_ = 0, cellY_ = 0;
  float cell_[4] = {};
  // Open addressing, a power of two long, at most half full.
  std::vector<TEntry> table_;
  int count_ = 0;
};

} // namespace driftfield
