/*
 * Counts, for each wanted id, the angles of unit vectors found in the window of bytes after every
 * place that id occurs. Ids and vectors are tried at every byte offset, so neither needs
 * alignment. A large buffer has its start positions cut into pieces, each scanned into its own
 * histogram, and the histograms are summed at the end. Only the starts are divided: a window reads
 * on past its piece's border, so no vector there is lost or counted twice.
 */
#include "quelmar/partitions/reference_angles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <tbb/parallel_for.h>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

double load_f64le(const std::uint8_t* p) {
  const std::uint64_t bits = load_u64le(p);
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

ReferenceIdFilter ReferenceIdFilter::of(std::unordered_set<std::uint64_t> ids) {
  ReferenceIdFilter f;
  if (!ids.empty()) {
    f.min_id = *std::min_element(ids.begin(), ids.end());
    f.max_id = *std::max_element(ids.begin(), ids.end());
  } else {
    f.min_id = 1;  // an empty range: nothing matches
    f.max_id = 0;
  }
  f.ids = std::move(ids);
  return f;
}

std::int32_t direction_angle_key(double x, double y, double z) {
  if (z != 0.0) return -1;  // -0 compares equal to 0
  const double ax = std::fabs(x), ay = std::fabs(y);
  // Written as negated ranges so that a NaN component is refused too. Directions within 1e-6 of an
  // axis give no key.
  if (!(ax > 1e-6 && ax < 1 && ay > 1e-6 && ay < 1)) return -1;
  if (!(std::fabs(x * x + y * y - 1) <= 1e-9)) return -1;
  double degrees = std::atan2(y, x) * (180.0 / std::numbers::pi);
  degrees = std::fmod(degrees, 90.0);
  // fmod keeps the sign of its operand: -30 degrees becomes 60 here.
  if (degrees < 0) degrees += 90.0;
  const auto key = static_cast<std::int64_t>(std::round(degrees * 100.0));
  // Rounding can reach 9000: 89.996 degrees gives 8999.6, rounds to 9000 and wraps to key 0.
  return static_cast<std::int32_t>(key % 9000);
}

void scan_reference_angles(const ReferenceIdFilter& filter, std::span<const std::uint8_t> bytes,
                           std::span<const StartRange> ranges, std::uint64_t window,
                           ReferenceAngleHistogram& target) {
  const std::uint64_t n = bytes.size();
  if (n < 8) return;
  for (const StartRange& range : ranges) {
    // n - 7 is one past the last offset with eight bytes left; the size check above keeps it from
    // wrapping.
    const std::uint64_t end = std::min(range.start + range.length, n - 7);
    for (std::uint64_t v = range.start; v < end; ++v) {
      const std::uint64_t id = load_u64le(bytes.data() + v);
      if (!filter.contains(id)) continue;
      // The window is measured from the id's first byte, so one shorter than 32 bytes has no room
      // for a vector.
      const std::uint64_t to = std::min(n, v + window);
      for (std::uint64_t q = v + 8; q + 24 <= to; ++q) {
        const std::int32_t key =
            direction_angle_key(load_f64le(bytes.data() + q), load_f64le(bytes.data() + q + 8),
                                load_f64le(bytes.data() + q + 16));
        if (key >= 0) ++target[id][key];
      }
    }
  }
}

void count_reference_angles(const ReferenceIdFilter& filter, std::span<const std::uint8_t> bytes,
                            std::uint64_t window, ReferenceAngleHistogram& target) {
  const std::uint64_t n = bytes.size();
  if (n < 8) return;
  const std::uint64_t starts = n - 7;
  if (n < kParallelAngleBytes) {
    const StartRange all{0, starts};
    scan_reference_angles(filter, bytes, std::span(&all, 1), window, target);
    return;
  }
  const std::size_t pieces =
      static_cast<std::size_t>((starts + kAnglePieceStarts - 1) / kAnglePieceStarts);
  // One histogram per piece, so the tasks share no writes and need no lock.
  std::vector<ReferenceAngleHistogram> partial(pieces);
  tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t i) {
    const std::uint64_t from = i * kAnglePieceStarts;
    // The last piece takes what is left: 0x80000 bytes have 0x7FFF9 starts, split into 0x40000 and
    // 0x3FFF9.
    const StartRange range{from, std::min(kAnglePieceStarts, starts - from)};
    scan_reference_angles(filter, bytes, std::span(&range, 1), window, partial[i]);
  });
  for (const auto& piece : partial) {
    for (const auto& [id, keys] : piece) {
      auto& into = target[id];
      for (const auto& [key, count] : keys) into[key] += count;
    }
  }
}

}  // namespace quelmar
