#pragma once

// Sample buffers and row tables of freed tiles, kept for the tiles made next. Flying over the
// terrain frees the tiles left behind as it makes as many ahead; those take the kept memory
// instead of the heap's.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <tuple>
#include <vector>

namespace driftfield {

// Whether freed tiles' memory is kept for the next tiles. Not under the address sanitizer,
// which can only catch a use of a freed tile if its memory really goes back to the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool KeepFreedTileMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool KeepFreedTileMemory = false;
#else
constexpr bool KeepFreedTileMemory = true;
#endif
#else
constexpr bool KeepFreedTileMemory = true;
#endif

class THeightBufferStock {
public:
  // Sets into (which holds nothing) to count elements of undefined contents.
  template <typename T> void Take(std::vector<T> &into, std::size_t count) {
    {
      std::lock_guard lock(mutex_);
      auto &shelf = Shelf<T>();
      if (!shelf.empty()) {
        into.swap(shelf.back());
        shelf.pop_back();
      }
    }
    into.resize(count);
  }

  // Takes the memory of from, which is left empty.
  template <typename T> void Give(std::vector<T> &from) {
    if (from.capacity() == 0)
      return;
    from.clear();
    std::lock_guard lock(mutex_);
    auto &shelf = Shelf<T>();
    if (KeepFreedTileMemory && shelf.size() < MaxKept) {
      shelf.emplace_back().swap(from);
      return;
    }
    std::vector<T>().swap(from);
  }

  // Buffers kept of each kind at most: far more than a frame's flight frees, few enough that
  // dropping a large pool does not hold its memory for long.
  static constexpr std::size_t MaxKept = 4096;

private:
  template <typename T> std::vector<std::vector<T>> &Shelf() {
    return std::get<std::vector<std::vector<T>>>(shelves_);
  }

  std::mutex mutex_;
  std::tuple<std::vector<std::vector<std::uint8_t>>, std::vector<std::vector<std::int16_t>>,
             std::vector<std::vector<float>>, std::vector<std::vector<std::uint8_t *>>,
             std::vector<std::vector<std::int16_t *>>, std::vector<std::vector<float *>>>
      shelves_;
};

} // namespace driftfield
