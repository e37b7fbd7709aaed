#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace driftfield {

/// The interpolation of a height tile's cell, written once for a float and for four SIMD lanes:
/// the tile's own query (THeightData::InterpolateAt), its batch (InterpolateInside) and the
/// physics' height table all instantiate it, so that a point gets the same bits whichever path
/// asks. Inline, so that a caller in another library interpolates without a call per point.
namespace heightcells {

// A sample on the common 16-bit scale, as the tile's HeightAt gives it.
inline float Sample(std::uint8_t b) { return static_cast<float>((b - 128) * 128); }
inline float Sample(std::int16_t v) { return static_cast<float>(v); }
inline float Sample(float f) { return f; }

// Four lanes of the same arithmetic as a float's: each lane rounds as the scalar operation
// does (no fused multiply-add, no excess precision on x86-64's SSE), and the compiler keeps
// them in one vector register. Pinned by HeightQuery.BatchedHeightsAreTheSingleQueryToTheBit.
typedef float TLanes __attribute__((vector_size(16)));
typedef std::int32_t TLaneInts __attribute__((vector_size(16)));
typedef float TLanePair __attribute__((vector_size(8)));
typedef double TLaneDoubles __attribute__((vector_size(16)));
constexpr int LaneCount = 4;

// The cell's two triangles, split along its diagonal from sample s0 (ix, iy) to s3 (ix + 1,
// iy + 1); s1 is (ix + 1, iy), s2 (ix, iy + 1), and (fx, fy) the point inside the cell.
template <typename V> inline V Below(V s0, V s1, V s3, V fx, V fy) {
  return s1 + (s0 - s1) * (1 - fx) + (s3 - s1) * fy;
}
template <typename V> inline V Above(V s0, V s2, V s3, V fx, V fy) {
  return s2 + (s3 - s2) * fx + (s0 - s2) * (1 - fy);
}

// Bit by bit, a where the mask is set and b elsewhere: which triangle a point falls in is
// random to the branch predictor, so both are worked out and one is taken without a branch
// (a branch misprediction costs more than the second triangle).
inline float Pick(bool takeA, float a, float b) {
  const std::uint32_t mask = 0u - static_cast<std::uint32_t>(takeA);
  return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) |
                              (std::bit_cast<std::uint32_t>(b) & ~mask));
}
inline TLanes Pick(TLaneInts mask, TLanes a, TLanes b) {
  return reinterpret_cast<TLanes>((reinterpret_cast<TLaneInts>(a) & mask) |
                                  (reinterpret_cast<TLaneInts>(b) & ~mask));
}

// The height over the cell at (fx, fy), for a float or four lanes.
template <typename V> inline V CellHeight(V s0, V s1, V s2, V s3, V fx, V fy) {
  return Pick(fx > fy, Below(s0, s1, s3, fx, fy), Above(s0, s2, s3, fx, fy));
}

/// The height at offsets (x, y) in a tile whose samples are data, size a row (x, y inside its
/// cells).
template <typename T> inline float InterpolateSamples(const T *data, int size, float x, float y) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const T *row = data + static_cast<std::ptrdiff_t>(iy) * size, *next = row + size;
  return CellHeight(Sample(row[ix]), Sample(row[ix + 1]), Sample(next[ix]), Sample(next[ix + 1]),
                    x - static_cast<float>(ix), y - static_cast<float>(iy));
}

// Points first to first + 3 of v, the lanes past count repeating the first point.
inline TLanes Lanes(const float *v, int first, int count) {
  auto at = [v, count](int i) { return v[i < count ? i : 0]; };
  return TLanes{at(first), at(first + 1), at(first + 2), at(first + 3)};
}

// float(double(v) - origin) in each lane: the offset in a tile, as a single point's is taken.
inline TLanes OffsetFrom(TLanes v, double origin) {
  const TLaneDoubles low =
                         __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), TLaneDoubles) - origin,
                     high =
                         __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), TLaneDoubles) - origin;
  return __builtin_shufflevector(__builtin_convertvector(low, TLanePair),
                                 __builtin_convertvector(high, TLanePair), 0, 1, 2, 3);
}

// Whether every lane's mask is set.
inline bool Every(TLaneInts mask) {
  mask &= __builtin_shufflevector(mask, mask, 2, 3, 0, 1);
  return (mask & __builtin_shufflevector(mask, mask, 1, 0, 3, 2))[0] != 0;
}

// The four samples of each lane's cell, the cell's first sample at cells[lane] and the next row
// stride samples on.
struct TCellLanes {
  TLanes S0, S1, S2, S3;
};
template <typename T> inline TCellLanes CellLanes(const T *const cells[4], int stride) {
  auto lanes = [cells](int at) {
    return TLanes{Sample(cells[0][at]), Sample(cells[1][at]), Sample(cells[2][at]), Sample(cells[3][at])};
  };
  return {lanes(0), lanes(1), lanes(stride), lanes(stride + 1)};
}
// Bytes: a cell's four in one integer lane, taken apart in the lanes.
template <> inline TCellLanes CellLanes(const std::uint8_t *const cells[4], int stride) {
  // Each row's two samples read at once (in memory order: the first is the low byte where the
  // machine stores the low byte first).
  auto pair = [](const std::uint8_t *p) -> std::uint32_t {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint16_t both;
      std::memcpy(&both, p, sizeof both);
      return both;
    } else {
      return p[0] | p[1] << 8;
    }
  };
  auto cell = [stride, pair](const std::uint8_t *p) {
    return static_cast<std::int32_t>(pair(p) | pair(p + stride) << 16);
  };
  const TLaneInts all{cell(cells[0]), cell(cells[1]), cell(cells[2]), cell(cells[3])};
  auto sample = [all](int shift) {
    return __builtin_convertvector((((all >> shift) & 0xFF) - 128) * 128, TLanes);
  };
  return {sample(0), sample(8), sample(16), sample(24)};
}

// At most this many points are interpolated in one batch: two groups of lanes.
constexpr int MaxBatch = 2 * LaneCount;

/// Up to MaxBatch points in groups of four lanes: two groups for more than four points, the
/// lanes past the points repeating the first.
struct TPointLanes {
  TLanes X[2], Y[2];
  int Groups;
};
inline TPointLanes PointLanes(const float *x, const float *y, int count) {
  TPointLanes points;
  points.Groups = count > LaneCount ? 2 : 1;
  for (int group = 0; group < points.Groups; ++group)
    if (count == MaxBatch) {
      std::memcpy(&points.X[group], x + group * LaneCount, sizeof(TLanes));
      std::memcpy(&points.Y[group], y + group * LaneCount, sizeof(TLanes));
    } else {
      points.X[group] = Lanes(x, group * LaneCount, count);
      points.Y[group] = Lanes(y, group * LaneCount, count);
    }
  return points;
}

/// The heights of the points, at coordinates in the frame of a tile at (originX, originY)
/// whose samples are data, size a row, into heights' lanes, when every point lies inside its
/// cells; false, with nothing written, when one does not. Without a branch on where each point
/// falls.
// Always inlined: a caller in another unit then keeps the points in vector registers rather
// than passing them through memory.
template <typename T>
[[gnu::always_inline]] inline bool InterpolateLanes(const T *data, int size, int originX, int originY, const TPointLanes &points,
                             TLanes heights[2]) {
  const auto last = static_cast<float>(size - 1);
  TLanes fx[2], fy[2];
  TLaneInts inside = {-1, -1, -1, -1};
  for (int group = 0; group < points.Groups; ++group) {
    fx[group] = OffsetFrom(points.X[group], originX), fy[group] = OffsetFrom(points.Y[group], originY);
    inside &= (fx[group] >= 0) & (fx[group] < last) & (fy[group] >= 0) & (fy[group] < last);
  }
  if (!Every(inside))
    return false;
  const int side = size - 1;
  const bool shifts = side > 0 && (side & (side - 1)) == 0;
  const int shift = std::countr_zero(static_cast<unsigned>(side));
  for (int group = 0; group < points.Groups; ++group) {
    const TLaneInts ix = __builtin_convertvector(fx[group], TLaneInts),
                    iy = __builtin_convertvector(fy[group], TLaneInts);
    // Each lane's cell; a row a power of two and one long is found by a shift, which the lanes
    // have (a lane multiply they have not before SSE4.1).
    const TLaneInts at = shifts ? (iy << shift) + iy + ix : iy * size + ix;
    const T *const cells[4] = {data + at[0], data + at[1], data + at[2], data + at[3]};
    const TCellLanes s = CellLanes(cells, size);
    const TLanes cx = fx[group] - __builtin_convertvector(ix, TLanes),
                 cy = fy[group] - __builtin_convertvector(iy, TLanes);
    heights[group] = CellHeight(s.S0, s.S1, s.S2, s.S3, cx, cy);
  }
  return true;
}

/// The lanes' first count heights into heights.
inline void StoreLanes(const TLanes lanes[2], int count, float *heights) {
  // Whole lanes, which are then read one by one; lanes read back from a copy that straddles two
  // of them would stall on a store-to-load forward.
  if (count == MaxBatch) {
    std::memcpy(heights, &lanes[0], sizeof lanes[0]);
    std::memcpy(heights + LaneCount, &lanes[1], sizeof lanes[1]);
  } else if (count == LaneCount) {
    std::memcpy(heights, &lanes[0], sizeof lanes[0]);
  } else {
    for (int i = 0; i < count; ++i)
      heights[i] = lanes[i / LaneCount][i % LaneCount];
  }
}

/// The heights of count points (1 to MaxBatch) at coordinates (x[i], y[i]) in the frame of a
/// tile at (originX, originY) whose samples are data, size a row, when every point lies inside
/// its cells; false, with nothing written, when one does not. Four lanes at a time.
template <typename T>
inline bool InterpolateInside(const T *data, int size, int originX, int originY, const float *x, const float *y,
                              float *heights, int count) {
  TLanes lanes[2];
  if (!InterpolateLanes(data, size, originX, originY, PointLanes(x, y, count), lanes))
    return false;
  StoreLanes(lanes, count, heights);
  return true;
}

} // namespace heightcells
} // namespace driftfield
