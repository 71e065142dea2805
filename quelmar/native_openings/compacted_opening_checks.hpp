#pragma once

// What Revit changes besides the opening itself when it inserts a door or
// window, told apart from unrelated edits in the records of a compacted
// save: the host's new deletion dependency and regeneration data, the walls
// joined at the host's corners (whose boxes may grow by half the host's
// width), the type activated on first use, and one flag bit of headers.
// Every comparison takes two decodes of one record as equal except for the
// named fields of its rule; any other difference refuses.

#include <array>
#include <cstdint>
#include <optional>
#include <set>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"

namespace quelmar {

// Start (x, y, z) and end (x, y, z), feet.
using DrivingLine = std::array<double, 6>;
// (min x, min y, min z, max x, max y, max z).
using RecordBox = std::array<double, 6>;

// "native join needs a straight wall with an unchanged driving line".
RvtResult<DrivingLine> wall_line_endpoints(const ClassTable& classes, const DecodedRecord& wall);
std::optional<RecordBox> record_bounding_box(const DecodedRecord& record);

// B's deletion dependencies less A's: "invalid native wall deletion
// dependencies", "compacted opening removes unrelated wall dependencies".
RvtResult<std::set<std::int64_t>> added_deletion_dependencies(const DecodedRecord& a,
                                                              const DecodedRecord& b);

bool only_regeneration_changes(const DecodedRecord& a, const DecodedRecord& b, double tolerance);
bool symbol_records_equal_but_flags(const DecodedRecord& a, const DecodedRecord& b);
bool symbol_record_activated(const DecodedRecord& a, const DecodedRecord& b);
// Both bodies decoded as headers of `id`; decoding refusals pass through.
RvtResult<bool> flag_only_change(const ClassTable& classes, std::int64_t id,
                                 std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The walls joined to the host whose records may change. Refusals:
// "compacted opening changes unrelated host dependencies", "missing
// compacted host bounds", "compacted native corner joins require
// axis-aligned walls", "unexpected compacted host line or width",
// "unexpected adjacent wall edit during native opening join", "unexpected
// adjacent wall graphics during native opening join", and those above.
RvtResult<std::set<std::int64_t>> opening_join_partners(const ClassTable& classes,
                                                        const RawRecordMap& a,
                                                        const RawRecordMap& b, std::int64_t host,
                                                        std::int64_t opening);

// The type the opening uses changed only by its activation: "compacted
// opening changed the loaded master type beyond activation".
RvtResult<void> check_symbol_activation(const ClassTable& classes, const RawRecordMap& a,
                                        const RawRecordMap& b, std::int64_t type,
                                        std::int64_t symbol, bool is_window);

}  // namespace quelmar
