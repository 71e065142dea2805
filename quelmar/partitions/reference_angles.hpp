#pragma once

// Direction angles stored near element references: for every 8-byte value
// that is one of the wanted element ids, the unit direction vectors (three
// f64, z = 0) in the bytes that follow it, counted per id by angle modulo
// 90 degrees in hundredths. The building-model conversion reads wall and
// grid orientation from these counts.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace quelmar {

struct ReferenceIdFilter {
  std::uint64_t min_id = 0;
  std::uint64_t max_id = 0;
  std::unordered_set<std::uint64_t> ids;

  static ReferenceIdFilter of(std::unordered_set<std::uint64_t> ids);
  bool contains(std::uint64_t v) const { return v >= min_id && v <= max_id && ids.contains(v); }
};

// element id -> angle key (0 to 8999) -> count.
using ReferenceAngleHistogram =
    std::unordered_map<std::uint64_t, std::unordered_map<std::int32_t, std::int32_t>>;

struct StartRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// Buffers shorter than this are counted on the calling thread.
inline constexpr std::uint64_t kParallelAngleBytes = 0x80000;
inline constexpr std::uint64_t kAnglePieceStarts = 0x40000;

// The angle key of a unit direction vector, or -1 when (x, y, z) is not one.
std::int32_t direction_angle_key(double x, double y, double z);

// Adds to `target` for every reference starting in `ranges`.
void scan_reference_angles(const ReferenceIdFilter& filter, std::span<const std::uint8_t> bytes,
                           std::span<const StartRange> ranges, std::uint64_t window,
                           ReferenceAngleHistogram& target);

// The same over every start position, split into pieces on the pool for
// large buffers; the result equals one scan over the whole buffer.
void count_reference_angles(const ReferenceIdFilter& filter, std::span<const std::uint8_t> bytes,
                            std::uint64_t window, ReferenceAngleHistogram& target);

}  // namespace quelmar
