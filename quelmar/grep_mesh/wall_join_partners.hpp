#pragma once

// The elements a wall is joined to, as the project file stores them: the
// join info of every control join at the ends of the wall's driving curve,
// the side joins of the wall itself, and the clean-up pairs of its
// geometry. The join graph writer rebuilds a set of walls' joins elsewhere
// from these; a wall whose join lists cannot be read is left out rather
// than given a partial set.

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The element an item of a join info's "m_info" list names: an element id,
// or a join entry ({m_elemId, m_joinedEnd, m_bTangent}, as real files store
// them) whose "m_elemId" is one.
std::optional<std::int64_t> join_entry_element(const ArchiveValue& item);

// Adds to `partners` the ids (> 0, other than `own`) of a join info's
// "m_info" list when the list names `own`. An item is an element id or a
// join entry whose "m_elemId" is one. False, leaving `partners` as it was,
// when "m_info" is no list or an item is neither.
bool join_info_partners(std::int64_t own, const Object& join_info,
                        std::set<std::int64_t>& partners);

// The join partners of the wall record of `wall_id`; none unless the root
// is a wall ("VWall" or derived) of that id whose control joins and side
// joins are lists that all read.
std::optional<std::set<std::int64_t>> wall_join_partners(const ClassTable& classes,
                                                         const DecodedRecord& record,
                                                         std::int64_t wall_id);

// For every requested wall found in the file, its partners; keyed and
// ordered by wall id. Fails on an unreadable class table or partition, and
// with "duplicate native record for wall {}" when a requested id has two
// records. Every partition is read.
RvtResult<std::map<std::int64_t, std::set<std::int64_t>>> collect_wall_join_partners(
    const RvtFile& file, const std::set<std::int64_t>& walls);

}  // namespace quelmar
