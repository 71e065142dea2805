#pragma once

// The rotation of elements that the building model knows only as an
// axis-aligned box, recovered from the inflated bytes of the element
// records: wherever an element's 64-bit id occurs, the bytes after it usually
// hold its placement, whose horizontal unit direction vectors are stored as
// three little-endian doubles. Counting the directions found after each
// occurrence gives a histogram per element; its dominant direction turns the
// element's extent into an oriented rectangle.
//
// Nothing is decoded: the scan works on bytes alone, so it does not depend
// on the class schema or the Revit release.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"  // ByteRange: [start, end)

namespace quelmar {

// Direction code: the horizontal angle in hundredths of a degree folded into
// a quarter turn, 0 to 8999.
using DirectionHistogram = std::map<std::int32_t, std::uint32_t>;
using DirectionMap = std::unordered_map<std::int64_t, DirectionHistogram>;

inline constexpr std::uint64_t kDirectionWindowBytes = 1200;

struct UnitDirection {
  std::uint64_t offset = 0;
  std::int32_t code = 0;
  friend bool operator==(const UnitDirection&, const UnitDirection&) = default;
};

// Membership of the wanted ids for the byte scan: a bitmap over [min, max]
// when the span is at most 2^25 ids (4 MiB), a hash set otherwise. (Not the
// element table's id set: this one exists only to be probed at every byte.)
class ElementIdFilter {
 public:
  // None for an empty set.
  static std::optional<ElementIdFilter> from_ids(std::span<const std::int64_t> ids);

  bool contains(std::int64_t id) const;
  std::int64_t min() const { return min_; }
  std::int64_t max() const { return max_; }

  // Finds the occurrences in the ranges (in the order given, each cut to the
  // buffer), the directions in the window after each and adds their counts
  // to `map`. Single-threaded.
  void scan_ranges(std::span<const std::uint8_t> bytes, std::span<const ByteRange> ranges,
                   std::uint64_t window, DirectionMap& map) const;

 private:
  std::vector<std::uint64_t> bits_;
  std::unordered_set<std::int64_t> hashed_;
  std::int64_t min_ = 0;
  std::int64_t max_ = 0;
};

// Appends the unit directions whose first byte lies in [from, to), in offset
// order.
void find_unit_directions(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to,
                          std::vector<UnitDirection>& out);

// The direction code of a horizontal vector, or none when (x, y, z) is not a
// stored unit direction.
std::optional<std::int32_t> direction_code(double x, double y, std::uint64_t z_bits);

struct DirectionScanContext {
  const ElementIdFilter& ids;
  std::span<const std::uint8_t> bytes;
  std::uint64_t window = kDirectionWindowBytes;
};

// The occurrences starting in [chunk_start, chunk_end) (their eight bytes may
// pass the chunk end; chunk_end must not exceed the buffer length − 7), with
// their windows and counts, as a map of its own.
DirectionMap scan_direction_chunk(const DirectionScanContext& context, std::uint64_t chunk_start,
                                  std::uint64_t chunk_end);

// Over one partition's record spans (or the whole buffer when `ranges` is
// empty): nothing happens for an empty id set.
void collect_element_directions(std::span<const std::uint8_t> bytes,
                                std::span<const ByteRange> ranges,
                                std::span<const std::int64_t> ids, std::uint64_t window,
                                DirectionMap& map);

// A whole inflated partition: one range below 512 KiB, otherwise chunks of
// 256 KiB of start offsets on the pool, their maps merged by adding counts.
DirectionMap scan_partition_directions(std::span<const std::uint8_t> bytes,
                                       const ElementIdFilter& ids,
                                       std::uint64_t window = kDirectionWindowBytes);

// Adds every count of `from` into `into`.
void merge_direction_maps(DirectionMap& into, const DirectionMap& from);

struct OrientedFootprint {
  double long_side = 0;
  double short_side = 0;
  double angle = 0;  // of the long side, radians counter-clockwise from x, [0, π)
};

// The rectangle whose axis-aligned extent is (extent_x, extent_y), rotated by
// the histogram's dominant direction; none unless that direction was seen at
// least three times between 1° and 89°, is not near 45°, and the rectangle is
// elongated (long side at least 2.5 times the short one).
std::optional<OrientedFootprint> oriented_footprint(const DirectionHistogram& histogram,
                                                    double extent_x, double extent_y);

}  // namespace quelmar
