#pragma once

// Floors that a Revit 2023 project's last save wrote into its newest
// partition, stored there cleanly: exactly one floor record (kind 102), one
// header record (kind 101, class "ElementHeader") and one graphics record
// (kind 103, class "GElement") each. Their records in the newest partition
// are the current ones, so the geometry scan leaves their copies in the
// older partitions out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/partitions/inflated_partition.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;

// The newest partition's name and its clean floors, as the geometry scan's
// record filter; none when any partition is larger than the stream limit,
// when the last save did not append exactly one partition, or when no floor
// qualifies. Nothing here fails: every problem answers none.
std::optional<RecordFilter> find_latest_increment_floors(const RvtFile& file,
                                                         const ClassTable& classes,
                                                         std::span<const std::string> partitions);

// The classification itself, over the newest partition inflated (`spans`
// address `payload`): the floors modified in the window (after, up to and
// including) with exactly one record of each class.
struct LatestFloorClasses {
  std::uint16_t floor = 0, header = 0, graphics = 0;
};
std::unordered_set<std::int64_t> clean_latest_floors(
    std::span<const std::uint8_t> payload, std::span<const FrameSpan> spans,
    const std::unordered_map<std::int64_t, std::int64_t>& last_modified, std::int64_t after,
    std::int64_t up_to, const LatestFloorClasses& tags);

}  // namespace quelmar
