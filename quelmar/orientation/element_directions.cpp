#include "quelmar/orientation/element_directions.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

namespace quelmar {
namespace {

constexpr std::uint64_t kBitmapSpan = 1ull << 25;
constexpr std::uint64_t kSingleRangeBelow = 512 * 1024;
constexpr std::uint64_t kChunkBytes = 256 * 1024;
constexpr std::uint64_t kNegativeZero = 0x8000000000000000ull;

std::uint64_t load_u64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

double load_f64(const std::uint8_t* p) { return std::bit_cast<double>(load_u64(p)); }

struct Occurrence {
  std::uint64_t offset = 0;
  std::int64_t id = 0;
};

// Occurrences at every offset p in [first, last] (inclusive; p + 8 within
// the buffer), one offset at a time, in offset order.
void find_occurrences_by_offset(const ElementIdFilter& ids, std::span<const std::uint8_t> bytes,
                                std::uint64_t first, std::uint64_t last,
                                std::vector<Occurrence>& out) {
  const bool narrow = ids.max() >= 0 && static_cast<std::uint64_t>(ids.max()) < (1ull << 32);
  std::uint64_t p = first;
  while (p <= last) {
    if (narrow) {
      // A value below 2^32 has four zero high bytes. When one of bytes
      // p+4..p+7 is not zero, no candidate whose high bytes include it can
      // match: skip to the first offset past it.
      std::uint32_t high;
      std::memcpy(&high, bytes.data() + p + 4, sizeof high);
      if (high != 0) {
        std::uint64_t last_nonzero = p + 7;
        while (bytes[last_nonzero] == 0) --last_nonzero;
        p = last_nonzero - 3;
        continue;
      }
    }
    const auto value = static_cast<std::int64_t>(load_u64(bytes.data() + p));
    if (value >= ids.min() && value <= ids.max() && ids.contains(value)) out.push_back({p, value});
    ++p;
  }
}

// Of 64 bytes, a bit each (the first byte's the lowest): those within
// [lo, lo + span], and those that are zero.
struct ByteBits {
  std::uint64_t within = 0;
  std::uint64_t zero = 0;
};

template <bool Zeros>
[[gnu::always_inline]] inline ByteBits byte_bits_of_64(const std::uint8_t* p, std::uint8_t lo,
                                                       std::uint8_t span) {
  ByteBits bits;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
  const __m128i width = _mm_set1_epi8(static_cast<char>(span));
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i above = _mm_sub_epi8(v, low);
    const auto within = static_cast<std::uint16_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(above, width), above)));
    bits.within |= static_cast<std::uint64_t>(within) << (16 * i);
    if constexpr (Zeros) {
      const auto zero =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
      bits.zero |= static_cast<std::uint64_t>(zero) << (16 * i);
    }
  }
#else
  for (int i = 0; i < 64; ++i) {
    bits.within |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(p[i] - lo) <= span) << i;
    if constexpr (Zeros) bits.zero |= static_cast<std::uint64_t>(p[i] == 0) << i;
  }
#endif
  return bits;
}

// The same bits of the 64 bytes from `at`, those past the buffer's end
// taken as zeros: out of line, only a block at a record's end comes here,
// and the block search keeps its loop to itself (called, the bits were
// half of the search).
template <bool Zeros>
[[gnu::noinline]] ByteBits byte_bits_padded(std::span<const std::uint8_t> bytes, std::uint64_t at,
                                            std::uint8_t lo, std::uint8_t span) {
  std::uint8_t padded[64] = {};
  if (at < bytes.size()) std::memcpy(padded, bytes.data() + at, bytes.size() - at);
  return byte_bits_of_64<Zeros>(padded, lo, span);
}

template <bool Zeros>
[[gnu::always_inline]] inline ByteBits byte_bits_from(std::span<const std::uint8_t> bytes,
                                                      std::uint64_t at, std::uint8_t lo,
                                                      std::uint8_t span) {
  if (at + 64 <= bytes.size()) [[likely]]
    return byte_bits_of_64<Zeros>(bytes.data() + at, lo, span);
  return byte_bits_padded<Zeros>(bytes, at, lo, span);
}

// How many of a value's low bytes it takes to hold `v` (0 for 0).
int significant_bytes(std::uint64_t v) { return (64 - std::countl_zero(v) + 7) / 8; }

// Byte k of the offsets of a block: bit i for byte at + i + k, from the
// block's bits and the next block's.
std::uint64_t shifted(std::uint64_t block, std::uint64_t next, int k) {
  return k == 0 ? block : (block >> k) | (next << (64 - k));
}

// The same occurrences, 64 offsets at a time. A value within [min, max]
// (both at least 0 and max below 2^56) has the highest byte max needs
// within min's and max's bytes there, and zeros above it: offsets whose
// bytes do not stand so are left out by masks of the block's bytes, and
// only the rest is looked up. Where min is narrower than max, so that the
// highest byte may be zero, the zeros above it and a byte other than zero
// from the highest one min needs are asked too. The search read the
// element records byte by byte, most of a template project's conversion.
template <bool Zeros>
void find_occurrences_by_block(const ElementIdFilter& ids, std::span<const std::uint8_t> bytes,
                               std::uint64_t first, std::uint64_t last, int top,
                               std::vector<Occurrence>& out) {
  const auto min = static_cast<std::uint64_t>(ids.min());
  const auto max = static_cast<std::uint64_t>(ids.max());
  const int low = significant_bytes(min);
  const auto top_lo = static_cast<std::uint8_t>(min >> (8 * top));
  const auto top_span = static_cast<std::uint8_t>((max >> (8 * top)) - top_lo);
  ByteBits bits = byte_bits_from<Zeros>(bytes, first, top_lo, top_span);
  for (std::uint64_t at = first; at <= last; at += 64) {
    const ByteBits next = byte_bits_from<Zeros>(bytes, at + 64, top_lo, top_span);
    std::uint64_t stand = shifted(bits.within, next.within, top);
    if constexpr (Zeros) {
      for (int k = top + 1; k < 8; ++k) stand &= shifted(bits.zero, next.zero, k);
      if (low > 0 && low - 1 < top) {
        std::uint64_t some_nonzero = 0;
        for (int k = low - 1; k <= top; ++k) some_nonzero |= ~shifted(bits.zero, next.zero, k);
        stand &= some_nonzero;
      }
    }
    bits = next;
    // The last block's offsets past `last` (whose bytes may pass the end).
    if (last - at < 63) stand &= ~0ull >> (63 - (last - at));
    for (; stand != 0; stand &= stand - 1) {
      const std::uint64_t p = at + static_cast<std::uint64_t>(std::countr_zero(stand));
      const auto value = static_cast<std::int64_t>(load_u64(bytes.data() + p));
      if (value >= ids.min() && value <= ids.max() && ids.contains(value))
        out.push_back({p, value});
    }
  }
}

void find_occurrences(const ElementIdFilter& ids, std::span<const std::uint8_t> bytes,
                      std::uint64_t first, std::uint64_t last, std::vector<Occurrence>& out) {
  if (first > last) return;
  if (ids.min() < 0 || static_cast<std::uint64_t>(ids.max()) >= (1ull << 56))
    return find_occurrences_by_offset(ids, bytes, first, last, out);
  const int top = std::max(significant_bytes(static_cast<std::uint64_t>(ids.max())), 1) - 1;
  // Where min's highest byte there is not zero, the highest byte alone
  // leaves out nearly every offset of zeros and small values.
  if ((static_cast<std::uint64_t>(ids.min()) >> (8 * top)) != 0)
    find_occurrences_by_block<false>(ids, bytes, first, last, top, out);
  else
    find_occurrences_by_block<true>(ids, bytes, first, last, top, out);
}

// Windows after each occurrence (each byte searched once), then the counts.
void count_directions(std::span<const std::uint8_t> bytes, std::span<const Occurrence> occurrences,
                      std::uint64_t window, DirectionMap& map) {
  std::vector<UnitDirection> directions;
  std::uint64_t previous_end = 0;
  for (const Occurrence& o : occurrences) {
    const std::uint64_t from = std::max(o.offset + 8, previous_end);
    const std::uint64_t to = o.offset + window;
    if (from < to) {
      find_unit_directions(bytes, from, to, directions);
      previous_end = to;
    }
  }
  const auto by_offset = [](const UnitDirection& d, std::uint64_t offset) {
    return d.offset < offset;
  };
  for (const Occurrence& o : occurrences) {
    const auto begin =
        std::lower_bound(directions.begin(), directions.end(), o.offset + 8, by_offset);
    const auto end = std::lower_bound(begin, directions.end(), o.offset + window, by_offset);
    if (begin == end) continue;
    DirectionHistogram& histogram = map[o.id];
    for (auto it = begin; it != end; ++it) ++histogram[it->code];
  }
}

}  // namespace

std::optional<ElementIdFilter> ElementIdFilter::from_ids(std::span<const std::int64_t> ids) {
  if (ids.empty()) return std::nullopt;
  ElementIdFilter filter;
  const auto [lo, hi] = std::ranges::minmax_element(ids);
  filter.min_ = *lo;
  filter.max_ = *hi;
  const auto span =
      static_cast<std::uint64_t>(filter.max_) - static_cast<std::uint64_t>(filter.min_);
  if (span <= kBitmapSpan) {
    filter.bits_.assign((span >> 6) + 1, 0);
    for (std::int64_t id : ids) {
      const auto bit = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(filter.min_);
      filter.bits_[bit >> 6] |= 1ull << (bit & 63);
    }
  } else {
    filter.hashed_.reserve(ids.size());
    filter.hashed_.insert(ids.begin(), ids.end());
  }
  return filter;
}

bool ElementIdFilter::contains(std::int64_t id) const {
  if (id < min_ || id > max_) return false;
  if (bits_.empty()) return hashed_.contains(id);
  const auto bit = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(min_);
  return (bits_[bit >> 6] >> (bit & 63)) & 1;
}

void ElementIdFilter::scan_ranges(std::span<const std::uint8_t> bytes,
                                  std::span<const ByteRange> ranges, std::uint64_t window,
                                  DirectionMap& map) const {
  std::vector<Occurrence> occurrences;
  for (const ByteRange& range : ranges) {
    if (range.start >= bytes.size() || range.end <= range.start) continue;
    const std::uint64_t end = std::min<std::uint64_t>(range.end, bytes.size());
    if (end - range.start < 8) continue;
    find_occurrences(*this, bytes, range.start, end - 8, occurrences);
  }
  count_directions(bytes, occurrences, window, map);
}

std::optional<std::int32_t> direction_code(double x, double y, std::uint64_t z_bits) {
  if (z_bits != 0 && z_bits != kNegativeZero) return std::nullopt;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  if (!(ax > 1e-6 && ax < 1 && ay > 1e-6 && ay < 1)) return std::nullopt;
  if (!(std::fabs((y * y + x * x) - 1) <= 1e-9)) return std::nullopt;
  double degrees = std::fmod(std::atan2(y, x) * 57.29577951308232, 90.0);
  if (degrees < 0) degrees += 90;
  const double hundredths = std::round(degrees * 100);
  // Saturating conversion; NaN gives 0. The value lies in [0, 9000] here.
  std::int32_t code = 0;
  if (hundredths >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    code = std::numeric_limits<std::int32_t>::max();
  } else if (hundredths <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    code = std::numeric_limits<std::int32_t>::min();
  } else if (!std::isnan(hundredths)) {
    code = static_cast<std::int32_t>(hundredths);
  }
  return code % 9000;
}

void find_unit_directions(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to,
                          std::vector<UnitDirection>& out) {
  if (bytes.size() < 23) return;
  const std::uint64_t end = std::min<std::uint64_t>(to, bytes.size() - 23);
  std::uint64_t a = from;
  while (a < end) {
    // Reading 24 bytes at a needs a + 24 <= size: a < size - 23.
    const std::uint8_t* p = bytes.data() + a;
    const std::uint64_t z = load_u64(p + 16);
    if (z == 0 || z == kNegativeZero) {
      if (const auto code = direction_code(load_f64(p), load_f64(p + 8), z)) {
        out.push_back({a, *code});
      }
      a += z == 0 ? 1 : 8;
      continue;
    }
    // No z that starts before z's last non-zero byte can be zero.
    a += 8 - static_cast<std::uint64_t>(std::countl_zero(z) / 8);
  }
}

DirectionMap scan_direction_chunk(const DirectionScanContext& context, std::uint64_t chunk_start,
                                  std::uint64_t chunk_end) {
  DirectionMap map;
  const std::uint64_t size = context.bytes.size();
  if (size < 8) return map;
  const std::uint64_t end = std::min(chunk_end, size - 7);
  if (chunk_start >= end) return map;
  std::vector<Occurrence> occurrences;
  find_occurrences(context.ids, context.bytes, chunk_start, end - 1, occurrences);
  count_directions(context.bytes, occurrences, context.window, map);
  return map;
}

void collect_element_directions(std::span<const std::uint8_t> bytes,
                                std::span<const ByteRange> ranges,
                                std::span<const std::int64_t> ids, std::uint64_t window,
                                DirectionMap& map) {
  const auto filter = ElementIdFilter::from_ids(ids);
  if (!filter) return;
  const ByteRange whole{0, bytes.size()};
  filter->scan_ranges(bytes, ranges.empty() ? std::span<const ByteRange>(&whole, 1) : ranges,
                      window, map);
}

void merge_direction_maps(DirectionMap& into, const DirectionMap& from) {
  for (const auto& [id, histogram] : from) {
    DirectionHistogram& target = into[id];
    for (const auto& [code, count] : histogram) target[code] += count;
  }
}

DirectionMap scan_partition_directions(std::span<const std::uint8_t> bytes,
                                       const ElementIdFilter& ids, std::uint64_t window) {
  DirectionMap map;
  if (bytes.size() < kSingleRangeBelow) {
    const ByteRange whole{0, bytes.size()};
    ids.scan_ranges(bytes, std::span<const ByteRange>(&whole, 1), window, map);
    return map;
  }
  const DirectionScanContext context{ids, bytes, window};
  const std::uint64_t starts = bytes.size() - 7;  // every offset with eight bytes after it
  const std::uint64_t chunks = (starts + kChunkBytes - 1) / kChunkBytes;
  return tbb::parallel_reduce(
      tbb::blocked_range<std::uint64_t>(0, chunks, 1), DirectionMap{},
      [&](const tbb::blocked_range<std::uint64_t>& r, DirectionMap partial) {
        for (std::uint64_t c = r.begin(); c != r.end(); ++c) {
          const std::uint64_t start = c * kChunkBytes;
          merge_direction_maps(
              partial, scan_direction_chunk(context, start, std::min(start + kChunkBytes, starts)));
        }
        return partial;
      },
      [](DirectionMap a, const DirectionMap& b) {
        merge_direction_maps(a, b);
        return a;
      });
}

std::optional<OrientedFootprint> oriented_footprint(const DirectionHistogram& histogram,
                                                    double extent_x, double extent_y) {
  if (histogram.empty()) return std::nullopt;
  // Ascending codes: a later code wins only with a strictly higher count.
  auto best = histogram.begin();
  for (auto it = histogram.begin(); it != histogram.end(); ++it) {
    if (it->second > best->second) best = it;
  }
  const std::int32_t code = best->first;
  if (best->second < 3 || code < 100 || code > 8900) return std::nullopt;
  const double theta = std::fmod(code / 100.0 * 0.017453292519943295, std::numbers::pi / 2);
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double k = c * c - s * s;
  if (std::fabs(k) < 0.12) return std::nullopt;
  const double w = (c * extent_x - s * extent_y) / k;
  const double h = (c * extent_y - s * extent_x) / k;
  if (!(w > 0.001 && h > 0.001)) return std::nullopt;
  const double long_side = std::max(w, h);
  const double short_side = std::min(w, h);
  if (!(long_side >= 2.5 * short_side)) return std::nullopt;
  return OrientedFootprint{long_side, short_side, w >= h ? theta : theta + std::numbers::pi / 2};
}

}  // namespace quelmar
