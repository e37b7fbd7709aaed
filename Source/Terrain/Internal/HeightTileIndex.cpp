/*
 * Finds pooled tiles by origin and size through a hash table with open addressing and linear
 * probing. One slot stands for one place and holds both ends of a list threaded through the tiles
 * themselves, so tiles that share a place keep the order they were added in. Adding may enlarge
 * the table, and removing a place's last tile frees its slot and repairs the probe run behind it.
 */
#include "HeightTileIndex.h"

#include <driftfield/Terrain/GLHeightData.h>

namespace driftfield {

namespace {

bool Holds(const auto &slot, int originX, int originY, int size) {
  return slot.First && slot.OriginX == originX && slot.OriginY == originY && slot.Size == size;
}

} // namespace

std::size_t THeightTileIndex::Home(int originX, int originY, int size) const {
  // Tile origins sit on a grid of the tile size: mix every bit so that they spread.
  std::uint64_t h = static_cast<std::uint32_t>(originX) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint32_t>(originY) * 0xC2B2AE3D27D4EB4Full;
  h ^= static_cast<std::uint32_t>(size) * 0x165667B19E3779F9ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  // The mask works as a modulo because the table size is a power of two: 64, then doubled. The
  // table must not be empty here.
  return static_cast<std::size_t>(h) & (slots_.size() - 1);
}

std::size_t THeightTileIndex::SlotOf(int originX, int originY, int size) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = Home(originX, originY, size);
  while (slots_[i].First && !Holds(slots_[i], originX, originY, size))
    i = (i + 1) & mask;
  return i;
}

THeightData *THeightTileIndex::First(int originX, int originY, int size) const {
  if (slots_.empty())
    return nullptr;
  return slots_[SlotOf(originX, originY, size)].First;
}

THeightData *THeightTileIndex::Next(const THeightData *tile) { return tile->nextAtPlace_; }

void THeightTileIndex::Add(THeightData *tile) {
  // Growing comes before the lookup because it moves the slots. It also keeps the table at most
  // half full, so a probe ends: with 32 of 64 slots used, the next call doubles it to 128.
  if ((used_ + 1) * 2 > slots_.size())
    Grow();
  tile->nextAtPlace_ = nullptr;
  TSlot &slot = slots_[SlotOf(tile->OriginX(), tile->OriginY(), tile->Size())];
  if (slot.First) {
    slot.Last->nextAtPlace_ = tile;
    slot.Last = tile;
    return;
  }
  slot = {tile->OriginX(), tile->OriginY(), tile->Size(), tile, tile};
  ++used_;
}

void THeightTileIndex::Remove(THeightData *tile) {
  if (slots_.empty())
    return;
  const std::size_t i = SlotOf(tile->OriginX(), tile->OriginY(), tile->Size());
  TSlot &slot = slots_[i];
  THeightData *before = nullptr;
  for (THeightData *t = slot.First; t; before = t, t = t->nextAtPlace_) {
    if (t != tile)
      continue;
    (before ? before->nextAtPlace_ : slot.First) = t->nextAtPlace_;
    if (slot.Last == t)
      slot.Last = before;
    t->nextAtPlace_ = nullptr;
    break;
  }
  if (!slot.First)
    Vacate(i);
}

void THeightTileIndex::Vacate(std::size_t slot) {
  const std::size_t mask = slots_.size() - 1;
  slots_[slot] = {};
  --used_;
  // Backward-shift deletion: move up every later entry of the run whose home does not lie
  // cyclically in (gap, its place].
  std::size_t gap = slot;
  for (std::size_t i = (gap + 1) & mask; slots_[i].First; i = (i + 1) & mask) {
    const std::size_t home = Home(slots_[i].OriginX, slots_[i].OriginY, slots_[i].Size);
    // With 64 slots, a gap at 62 and i at 1, homes 63, 0 and 1 stay; an entry whose home is 62
    // moves into the gap, where its probe would otherwise stop short.
    const bool stays = gap <= i ? (gap < home && home <= i) : (gap < home || home <= i);
    if (stays)
      continue;
    slots_[gap] = slots_[i];
    slots_[i] = {};
    gap = i;
  }
}

void THeightTileIndex::Grow() {
  std::vector<TSlot> old(slots_.empty() ? 64 : slots_.size() * 2);
  old.swap(slots_);
  // The lists hang on the tiles, so copying a slot carries its whole list and used_ stays as it
  // is.
  for (const TSlot &slot : old)
    if (slot.First)
      slots_[SlotOf(slot.OriginX, slot.OriginY, slot.Size)] = slot;
}

void THeightTileIndex::Clear() {
  for (TSlot &slot : slots_)
    slot = {};
  used_ = 0;
}

} // namespace driftfield
