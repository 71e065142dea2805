#pragma once

// The model groups of a project: every placed group instance with its type's
// name, its members in stored order, its level, the group it is nested in,
// and whether it is part of an array or defines its type. Two passes over the
// partitions: the first collects group types and instances, the second reads
// the members themselves and keeps only the groups every member agrees with.
// Everything doubtful is left out silently; only read and inflate errors of
// the scans are reported.

#include <memory>
#include <optional>
#include <span>
#include <string>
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
    const RvtFile& file, const SortedIdSet& live_ids, const RecordCapture* capture = nullptr);

// The same scan with the class table given.
RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups_with(
    const RvtFile& file, const ClassTable& classes, const SortedIdSet& live_ids,
    const RecordCapture* capture = nullptr);

// What a scan of the groups collected before its filters ran, kept so that
// a reading of the same project after a commit reads again only the
// element-record segments the commit rewrote (`rescan_groups`): every other
// record is byte for byte the one scanned. Kept only where no id has two
// element records (in one stream or in two), so that what the scan took of
// an id depends on its one record alone, not on which it read last.
struct GroupScanState {
  std::shared_ptr<const ClassTable> classes;
  bool family_document = false;
  unsigned id_width = 4;
  GroupTypeMap types;
  GroupMap groups;                 // as collected
  GroupMembershipMap memberships;  // of the members searched
  GroupIdSet members;              // the members whose records were searched
};

// The scan, with what it collected kept in `kept` where it can be (else
// `kept` is left empty).
RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups_kept(
    const RvtFile& file, std::shared_ptr<const ClassTable> classes, const SortedIdSet& live_ids,
    std::optional<GroupScanState>& kept);

// The groups of the project written from the one `state` was kept from, by
// a commit that rewrote only `segments` (each a joined segment of element
// records as the written document holds it) and left
// `live_ids` in the element table; `state` becomes the written project's.
// None when the state cannot tell: a group names a member that was not
// searched before and whose record is not in the segments (`state` is then
// unusable).
std::optional<std::vector<ModelGroup>> rescan_groups(
    GroupScanState& state, const SortedIdSet& live_ids,
    std::span<const std::span<const std::uint8_t>> segments);

}  // namespace quelmar
