#include "quelmar/ifc/vertex_bounds.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelmar {
namespace {

constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();

// The walk one vertex at a time from the float at `from` (a vertex's first)
// on, its bounds added to `out`'s, which it must find as a walk over the
// vertices before left them.
void add_vertex_by_vertex(std::span<const float> p, std::size_t from, VertexBounds& out) {
#if defined(__SSE2__)
  // A vertex to a lane each of x, y and z, the fourth lane (the next
  // vertex's x, or a zero) taken along and never read. A vertex with a
  // coordinate not finite is made no number in every lane, which the
  // minimum and the maximum pass over (each gives its second operand when
  // either is no number, and the bounds never are one): for the others
  // `_mm_min_ps(v, lo)` is `v < lo ? v : lo` and `_mm_max_ps(v, hi)` is
  // `hi < v ? v : hi`, the selects one coordinate at a time, a vertex's
  // three at once.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 infinite = _mm_set1_ps(kFloatInfinity);
  __m128 lo = _mm_setr_ps(out.lo[0], out.lo[1], out.lo[2], kFloatInfinity);
  __m128 hi = _mm_setr_ps(out.hi[0], out.hi[1], out.hi[2], -kFloatInfinity);
  __m128 any_not_finite = _mm_setzero_ps();
  const auto take = [&](__m128 v) {
    // Each lane of x, y and z all ones when one of the three is not finite
    // (a lane not a number fails the comparison).
    const __m128 each = _mm_cmpnlt_ps(_mm_and_ps(v, magnitude), infinite);
    const __m128 some =
        _mm_or_ps(_mm_or_ps(each, _mm_shuffle_ps(each, each, _MM_SHUFFLE(3, 0, 2, 1))),
                  _mm_shuffle_ps(each, each, _MM_SHUFFLE(3, 1, 0, 2)));
    const __m128 taken = _mm_or_ps(v, some);
    lo = _mm_min_ps(taken, lo);
    hi = _mm_max_ps(taken, hi);
    any_not_finite = _mm_or_ps(any_not_finite, some);
  };
  std::size_t i = from;
  // Four floats read from each vertex on while a fourth is there.
  for (; i + 4 <= p.size(); i += 3) take(_mm_loadu_ps(p.data() + i));
  if (i + 3 <= p.size()) take(_mm_setr_ps(p[i], p[i + 1], p[i + 2], 0.0F));
  alignas(16) float low[4], high[4];
  _mm_store_ps(low, lo);
  _mm_store_ps(high, hi);
  out.lo = {low[0], low[1], low[2]};
  out.hi = {high[0], high[1], high[2]};
  if ((_mm_movemask_ps(any_not_finite) & 7) != 0) out.all_finite = false;
#else
  float lo_x = out.lo[0], lo_y = out.lo[1], lo_z = out.lo[2];
  float hi_x = out.hi[0], hi_y = out.hi[1], hi_z = out.hi[2];
  unsigned every_finite = 1;
  for (std::size_t i = from; i + 3 <= p.size(); i += 3) {
    const float x = p[i], y = p[i + 1], z = p[i + 2];
    // std::min and std::max, each with the vertex's finiteness as a gate:
    // selects, where a branch on it kept the walk from running straight on.
    const bool finite =
        (unsigned{std::isfinite(x)} & unsigned{std::isfinite(y)} & unsigned{std::isfinite(z)}) != 0;
    every_finite &= unsigned{finite};
    lo_x = (finite & (x < lo_x)) ? x : lo_x;
    hi_x = (finite & (hi_x < x)) ? x : hi_x;
    lo_y = (finite & (y < lo_y)) ? y : lo_y;
    hi_y = (finite & (hi_y < y)) ? y : hi_y;
    lo_z = (finite & (z < lo_z)) ? z : lo_z;
    hi_z = (finite & (hi_z < z)) ? z : hi_z;
  }
  out.lo = {lo_x, lo_y, lo_z};
  out.hi = {hi_x, hi_y, hi_z};
  if (every_finite == 0) out.all_finite = false;
#endif
}

VertexBounds empty_bounds() {
  return {{kFloatInfinity, kFloatInfinity, kFloatInfinity},
          {-kFloatInfinity, -kFloatInfinity, -kFloatInfinity},
          true};
}

#if defined(__x86_64__)
// Eight vertices are 24 floats, three vectors of eight: lane `l` of vector
// `r` always holds coordinate (8r + l) % 3, so each lane keeps the bounds of
// one coordinate over every eighth vertex, in the order met.
constexpr std::size_t kBlockFloats = 24;

// All ones in each lane that is finite. (Functions of their own: a lambda
// would not take the caller's target.)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 finite_lanes(__m256 v, __m256 magnitude,
                                                                       __m256 infinite) {
  return _mm256_cmp_ps(_mm256_and_ps(v, magnitude), infinite, _CMP_LT_OQ);
}

// The lanes of one coordinate gathered from the three vectors: at each lane
// the three hold the three coordinates, `first` the one wanted where the
// lane is 0 modulo 3, `second` where it is 1 and `third` where it is 2.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 coordinate_lanes(__m256 first,
                                                                           __m256 second,
                                                                           __m256 third) {
  constexpr int kLanesOne = 0b1001'0010;  // lanes 1, 4 and 7
  constexpr int kLanesTwo = 0b0010'0100;  // lanes 2 and 5
  return _mm256_blend_ps(_mm256_blend_ps(first, second, kLanesOne), third, kLanesTwo);
}

// The lesser of two vectors' lanes, or with `kGreatest` the greater.
template <bool kGreatest>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 pick_lanes(__m256 a, __m256 b) {
  if constexpr (kGreatest)
    return _mm256_max_ps(a, b);
  else
    return _mm256_min_ps(a, b);
}

// The least (or with `kGreatest` the greatest) of a coordinate's eight
// lanes, as the first lane's float. `mixed` gets all ones in a lane that
// equals it in value but not in bits: a zero of the other sign, where the
// lanes lost which of the two was met first.
template <bool kGreatest>
[[gnu::target("avx2"), gnu::always_inline]] inline float fold_lanes(__m256 v, __m256& mixed) {
  __m256 m = pick_lanes<kGreatest>(v, _mm256_permute2f128_ps(v, v, 1));
  m = pick_lanes<kGreatest>(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = pick_lanes<kGreatest>(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m256 same_bits =
      _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(v), _mm256_castps_si256(m)));
  mixed = _mm256_or_ps(mixed, _mm256_andnot_ps(same_bits, _mm256_cmp_ps(v, m, _CMP_EQ_OQ)));
  return _mm256_cvtss_f32(m);
}

// The running bounds of the blocks, lane by lane.
struct BlockBounds {
  __m256 lo[3];
  __m256 hi[3];
};

// Adds the block of 24 floats at `at` when every one is finite; false,
// having added nothing, when one is not.
[[gnu::target("avx2"), gnu::always_inline]] inline bool add_block(const float* at,
                                                                  BlockBounds& bounds) {
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 infinite = _mm256_set1_ps(kFloatInfinity);
  const __m256 a = _mm256_loadu_ps(at);
  const __m256 b = _mm256_loadu_ps(at + 8);
  const __m256 c = _mm256_loadu_ps(at + 16);
  const __m256 all = _mm256_and_ps(
      _mm256_and_ps(finite_lanes(a, magnitude, infinite), finite_lanes(b, magnitude, infinite)),
      finite_lanes(c, magnitude, infinite));
  if (_mm256_movemask_ps(all) != 0xFF) return false;
  // As `_mm_min_ps` and `_mm_max_ps` in the walk: the earlier bound is kept
  // on a tie.
  bounds.lo[0] = _mm256_min_ps(a, bounds.lo[0]);
  bounds.lo[1] = _mm256_min_ps(b, bounds.lo[1]);
  bounds.lo[2] = _mm256_min_ps(c, bounds.lo[2]);
  bounds.hi[0] = _mm256_max_ps(a, bounds.hi[0]);
  bounds.hi[1] = _mm256_max_ps(b, bounds.hi[1]);
  bounds.hi[2] = _mm256_max_ps(c, bounds.hi[2]);
  return true;
}

// The blocks of eight whole vertices from the first on, up to the first one
// with a coordinate not finite, their bounds put in `out` (which the walk
// then takes on from); returns the float after the last block taken, none
// where a zero bound was met with both signs in different lanes. A block's
// finiteness is asked once for its 24 floats and its bounds are then plain
// minima and maxima, three of each per eight vertices: the walk a vertex at
// a time spent a dozen instructions on each, over every placed vertex of a
// project at open.
[[gnu::target("avx2")]] std::optional<std::size_t> add_finite_blocks(std::span<const float> p,
                                                                     VertexBounds& out) {
  const __m256 infinite = _mm256_set1_ps(kFloatInfinity);
  const __m256 below = _mm256_set1_ps(-kFloatInfinity);
  BlockBounds bounds{{infinite, infinite, infinite}, {below, below, below}};
  std::size_t i = 0;
  while (i + kBlockFloats <= p.size() && add_block(p.data() + i, bounds)) i += kBlockFloats;
  // The vertices after the last whole block, when every block was taken,
  // are taken with the block that ends with them, its first vertices met
  // again: each lane still holds one coordinate (the block starts on a
  // vertex), a bound met again is a tie that keeps the one met first, and
  // the first zero met of a coordinate is still the first zero its lane
  // met, so that the lanes' zeros still agree or tell that they do not.
  // Their walk a vertex at a time was a third of a wall mesh's bounds.
  const std::size_t whole = p.size() - p.size() % 3;
  if (i + kBlockFloats > p.size() && i < whole &&
      add_block(p.data() + whole - kBlockFloats, bounds))
    i = whole;
  const __m256 lo0 = bounds.lo[0], lo1 = bounds.lo[1], lo2 = bounds.lo[2];
  const __m256 hi0 = bounds.hi[0], hi1 = bounds.hi[1], hi2 = bounds.hi[2];
  // Lane l of the first vector holds coordinate l % 3, of the second
  // (l + 2) % 3 and of the third (l + 1) % 3.
  __m256 mixed = _mm256_setzero_ps();
  out.lo = {fold_lanes<false>(coordinate_lanes(lo0, lo1, lo2), mixed),
            fold_lanes<false>(coordinate_lanes(lo2, lo0, lo1), mixed),
            fold_lanes<false>(coordinate_lanes(lo1, lo2, lo0), mixed)};
  out.hi = {fold_lanes<true>(coordinate_lanes(hi0, hi1, hi2), mixed),
            fold_lanes<true>(coordinate_lanes(hi2, hi0, hi1), mixed),
            fold_lanes<true>(coordinate_lanes(hi1, hi2, hi0), mixed)};
  if (!_mm256_testz_ps(mixed, mixed)) return std::nullopt;
  return i;
}

// Below two blocks the folding costs about what the blocks save.
constexpr std::size_t kBlocksFromFloats = 2 * kBlockFloats;
#endif

}  // namespace

VertexBounds vertex_bounds(std::span<const float> positions) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide && positions.size() >= kBlocksFromFloats) {
    VertexBounds out = empty_bounds();
    if (const auto walked_from = add_finite_blocks(positions, out)) {
      // The vertices after the blocks are met after all of theirs.
      add_vertex_by_vertex(positions, *walked_from, out);
      return out;
    }
  }
#endif
  VertexBounds out = empty_bounds();
  add_vertex_by_vertex(positions, 0, out);
  return out;
}

}  // namespace quelmar
