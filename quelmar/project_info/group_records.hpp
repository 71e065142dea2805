#pragma once

// The two visitors of the model group scan. The first collects the group
// types and group instances of a run of element records; the second reads
// the member records of the groups found and notes which group each one
// names, so that only groups their members agree with are kept.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include "quelmar/base/sorted_id_set.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/scan_outcome.hpp"
#include "quelmar/project_info/model_group.hpp"

namespace quelmar {

struct ClassTable;

using GroupIdSet = std::unordered_set<std::int64_t>;

struct GroupRecordSearch {
  unsigned id_width = 4;
  std::uint16_t group_tag = 0;       // "ElementGroup"
  std::uint16_t group_type_tag = 0;  // "ElementGroupType"
  const SortedIdSet& live_ids;       // empty admits no record
  const ClassTable& classes;
  // A family document's own elements name its family in "m_famId".
  bool family_document = false;
};

// Collect-only (never found). A record is taken when it decodes completely,
// belongs to the document ("m_famId" -1; in a family document also the
// document's family), names itself in "m_id", is owned by
// no view ("m_ownerDBViewId" -1, a model group rather than a detail group),
// hangs off no parent ("m_attachedParentId" -1) and is not moribund. A type
// also needs a non-blank "m_name" behind "m_symbolInfo"; an instance needs its
// type ("GroupAssocMembership") and a member list ("ElementGroupGroupHelper")
// of distinct members at distinct indexes, not naming itself. A later record
// of an id replaces the earlier entry.
ScanOutcome<Found> collect_group_records(std::span<const std::uint8_t> records,
                                         const GroupRecordSearch& search, GroupTypeMap& types,
                                         GroupMap& groups);

// (member id, group id) when the record is the project's own element with the
// span's id and its one "ElementGroupMembership" cell names a positive group.
std::optional<std::pair<std::int64_t, std::int64_t>> group_membership_of_record(
    std::span<const std::uint8_t> records, const RecordSpan& span, const ClassTable& classes,
    bool family_document = false);

struct GroupMembershipSearch {
  unsigned id_width = 4;
  const GroupIdSet& wanted;  // member ids of the groups still in play
  const ClassTable& classes;
  bool family_document = false;  // as in GroupRecordSearch
};

// Decodes the records of wanted ids on the pool and adds their memberships
// in record order; found once every wanted member has one.
ScanOutcome<Found> collect_group_memberships(std::span<const std::uint8_t> records,
                                             const GroupMembershipSearch& search,
                                             GroupMembershipMap& memberships);

}  // namespace quelmar
