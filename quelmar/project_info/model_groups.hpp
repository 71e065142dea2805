#pragma once

// The model groups of a project: every placed group instance with its type's
// name, its members in stored order, its level, the group it is nested in,
// and whether it is part of an array or defines its type. Two passes over the
// partitions: the first collects group types and instances, the second reads
// the members themselves and keeps only the groups every member agrees with.
// Everything doubtful is left out silently; only read and inflate errors of
// the scans are reported.

#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/project_info/group_records.hpp"
#include "quelmar/project_info/model_group.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;
struct ClassTable;

// `live_ids`: the element table's ids; only their records count, and a group
// survives only when all its members are among them (empty: no groups). The
// result is ordered by id; no group names a parent that is not in it.
RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups(
    const RvtFile& file, const GroupIdSet& live_ids, const RecordCapture* capture = nullptr);

// The same scan with the class table given.
RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups_with(
    const RvtFile& file, const ClassTable& classes, const GroupIdSet& live_ids,
    const RecordCapture* capture = nullptr);

}  // namespace quelmar
