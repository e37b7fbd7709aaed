#pragma once

// The pool's lookup of tiles by origin and size: one probe of a flat table finds every pooled
// tile of a place, in the order they were pooled.

#include <cstdint>
#include <vector>

namespace driftfield {

class THeightData;

class THeightTileIndex {
public:
  // Adds tile after the tiles of its place already indexed.
  void Add(THeightData *tile);
  void Remove(THeightData *tile);
  void Clear();
  // The first tile pooled at this place (origin and size); the next ones follow through
  // Next. Null when there is none.
  THeightData *First(int originX, int originY, int size) const;
  static THeightData *Next(const THeightData *tile);

private:
  struct TSlot {
    int OriginX = 0, OriginY = 0, Size = 0;
    THeightData *First = nullptr; // null: the slot is free
    THeightData *Last = nullptr;
  };
  std::size_t SlotOf(int originX, int originY, int size) const;
  std::size_t Home(int originX, int originY, int size) const;
  void Grow();
  // Closes the gap a freed slot leaves, so that every probe still ends at a free slot.
  void Vacate(std::size_t slot);

  std::vector<TSlot> slots_;
  std::size_t used_ = 0;
};

} // namespace driftfield
