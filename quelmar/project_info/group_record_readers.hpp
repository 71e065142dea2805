#pragma once

// The project information and model group readers in the batch form of the
// record visitors (a joined run handed over as a RunView). They share their
// rules with the scans' visitors (project_info.hpp, group_records.hpp): the
// same record answers the same way whichever way it is reached. The member
// analysis of group placement is supplied by the placement code.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/partitions/scan_outcome.hpp"
#include "quelmar/project_info/group_records.hpp"
#include "quelmar/project_info/project_info.hpp"

namespace quelmar {

struct DecodedRecord;

// The first acceptable "ProjectInfo" record of the batch ends the scan with
// its texts; otherwise the scan goes on.
ScanOutcome<ProjectInfo> visit_project_info_records(const ProjectInfoSearch& search,
                                                    const RunView& batch);

// The memberships of the wanted records; true once every wanted id has one.
bool visit_group_membership_records(const GroupMembershipSearch& search,
                                    GroupMembershipMap& memberships, const RunView& batch);

// Group types and instances of the batch into the caller's maps.
void visit_model_group_records(const GroupRecordSearch& search, GroupTypeMap& types,
                               GroupMap& groups, const RunView& batch);

// Every wanted record of the batch that decodes exactly to its body end,
// with its id, in batch order.
void for_each_exact_wanted_record(
    const RunView& batch, unsigned id_width, const GroupIdSet& wanted, const ClassTable& classes,
    const std::function<void(std::int64_t, const DecodedRecord&)>& fn);

// What group placement asks of each member record: its analysis of the
// record (the id and whether the id is missing from `id_list` given too),
// or none to leave the member out.
template <class Analysis>
using GroupMemberAnalyser = std::function<std::optional<Analysis>(
    const DecodedRecord&, const ClassTable&, std::int64_t, bool)>;

template <class Analysis>
struct GroupMemberSearch {
  unsigned id_width = 4;
  const GroupIdSet& wanted;
  const ClassTable& classes;
  const std::vector<std::int64_t>& id_list;
  GroupMemberAnalyser<Analysis> analyse;
};

// Runs the analysis on each wanted member record that decodes exactly and
// keeps its answer by id; true once every wanted id has one.
template <class Analysis>
bool visit_group_member_records(const GroupMemberSearch<Analysis>& search,
                                std::map<std::int64_t, Analysis>& analyses, const RunView& batch) {
  for_each_exact_wanted_record(
      batch, search.id_width, search.wanted, search.classes,
      [&](std::int64_t id, const DecodedRecord& record) {
        const bool unlisted =
            std::find(search.id_list.begin(), search.id_list.end(), id) == search.id_list.end();
        if (auto result = search.analyse(record, search.classes, id, unlisted))
          analyses.insert_or_assign(id, std::move(*result));
      });
  return analyses.size() >= search.wanted.size();
}

}  // namespace quelmar
