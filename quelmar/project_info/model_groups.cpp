#include "quelmar/project_info/model_groups.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/project_info/group_filters.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/document_kind.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

namespace {

// The groups the filters keep of what the scans collected, ordered by id.
std::vector<ModelGroup> filtered_groups(GroupMap groups, const GroupTypeMap& types,
                                        const SortedIdSet& live_ids,
                                        const GroupMembershipMap& memberships) {
  resolve_group_types(groups, types, live_ids);
  keep_confirmed_groups(groups, memberships);
  clear_missing_parent_groups(groups);
  std::vector<ModelGroup> out;
  out.reserve(groups.size());
  for (auto& [id, group] : groups) out.push_back(std::move(group));
  return out;
}

// The members the groups that pass their types name: whose records the
// second pass reads.
GroupIdSet wanted_members(GroupMap groups, const GroupTypeMap& types, const SortedIdSet& live_ids) {
  resolve_group_types(groups, types, live_ids);
  GroupIdSet wanted;
  for (const auto& [id, group] : groups) wanted.insert(group.members.begin(), group.members.end());
  return wanted;
}

RvtResult<std::vector<ModelGroup>> scan_groups(const RvtFile& file, const ClassTable& classes,
                                               const SortedIdSet& live_ids,
                                               const RecordCapture* capture, GroupScanState* keep,
                                               bool* kept = nullptr) {
  const auto group_tag = classes.tag_of("ElementGroup");
  const auto type_tag = classes.tag_of("ElementGroupType");
  if (!group_tag || !type_tag) return std::vector<ModelGroup>{};
  const unsigned id_width = element_id_width(classes);
  const std::vector<std::string> streams = partition_stream_names(file);

  GroupTypeMap types;
  GroupMap groups;
  const bool family_document = is_family_document(file);
  const GroupRecordSearch records{id_width, *group_tag, *type_tag,
                                  live_ids, classes,    family_document};
  const std::array<std::string_view, 2> wanted_classes{"ElementGroup", "ElementGroupType"};
  // Whether some id has two records (in one stream or two): a later one
  // then replaces the entry of the earlier, and which of them a reading
  // takes depends on both.
  bool twice = false;
  GroupIdSet seen;
  const PartitionRunWalk walk{id_width, {}, wanted_classes, capture};
  auto walked = for_each_partition_run(
      file, walk, [&](std::string_view, const RunView& run) -> RvtResult<void> {
        if (keep && !twice)
          for (const RecordSpan& span : scan_tagged_records(run.bytes, id_width))
            twice = twice || !seen.insert(static_cast<std::int64_t>(span.id)).second;
        if (auto collected = collect_group_records(run.bytes, records, types, groups);
            collected.is_error())
          return fail(collected.error());
        return {};
      });
  if (!walked) return fail(walked.error());

  const GroupIdSet wanted = wanted_members(groups, types, live_ids);
  GroupMembershipMap memberships;
  if (!wanted.empty()) {
    // Members are records of any class, which the capture does not hold.
    const GroupMembershipSearch members{id_width, wanted, classes, family_document};
    for (const std::string& stream : streams) {
      auto outcome = scan_partitions_with<Found>(
          file, stream, id_width, [&](std::span<const std::uint8_t> run) {
            return collect_group_memberships(run, members, memberships);
          });
      if (outcome.is_error()) return fail(outcome.error());
      if (outcome.is_found()) break;
    }
  }
  // Kept where every id has one record.
  if (keep && !twice) {
    *kept = true;
    keep->family_document = family_document;
    keep->id_width = id_width;
    keep->types = types;
    keep->groups = groups;
    keep->memberships = memberships;
    keep->members = wanted;
  }
  return filtered_groups(std::move(groups), types, live_ids, memberships);
}

}  // namespace

RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups_with(const RvtFile& file,
                                                                   const ClassTable& classes,
                                                                   const SortedIdSet& live_ids,
                                                                   const RecordCapture* capture) {
  return scan_groups(file, classes, live_ids, capture, nullptr);
}

RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups_kept(
    const RvtFile& file, std::shared_ptr<const ClassTable> classes, const SortedIdSet& live_ids,
    std::optional<GroupScanState>& kept) {
  kept.reset();
  // A capture would answer the first pass without the streams' runs, which
  // tell where the records lie.
  GroupScanState state;
  bool keepable = false;
  auto groups = scan_groups(file, *classes, live_ids, nullptr, &state, &keepable);
  if (!groups) return fail(groups.error());
  // No group classes: nothing was scanned, and a later reading scans anew.
  if (keepable) {
    state.classes = std::move(classes);
    kept.emplace(std::move(state));
  }
  return groups;
}

std::optional<std::vector<ModelGroup>> rescan_groups(
    GroupScanState& state, const SortedIdSet& live_ids,
    std::span<const std::span<const std::uint8_t>> segments) {
  const ClassTable& classes = *state.classes;
  // Entries of the records read again go, and those of elements no longer listed.
  GroupIdSet rewritten;
  for (const std::span<const std::uint8_t> segment : segments)
    for (const RecordSpan& span : scan_tagged_records(segment, state.id_width))
      rewritten.insert(static_cast<std::int64_t>(span.id));
  const auto stale = [&](std::int64_t id) {
    return rewritten.contains(id) || !live_ids.contains(id);
  };
  std::erase_if(state.types, [&](const auto& e) { return stale(e.first); });
  std::erase_if(state.groups, [&](const auto& e) { return stale(e.first); });
  std::erase_if(state.memberships, [&](const auto& e) { return stale(e.first); });

  const GroupRecordSearch records{state.id_width,
                                  *classes.tag_of("ElementGroup"),
                                  *classes.tag_of("ElementGroupType"),
                                  live_ids,
                                  classes,
                                  state.family_document};
  for (const std::span<const std::uint8_t> segment : segments)
    (void)collect_group_records(segment, records, state.types, state.groups);
  GroupIdSet wanted = wanted_members(state.groups, state.types, live_ids);
  // A member searched for the first time is known only where its record was
  // read again.
  for (const std::int64_t id : wanted)
    if (!state.members.contains(id) && !rewritten.contains(id)) return std::nullopt;
  const GroupMembershipSearch members{state.id_width, wanted, classes, state.family_document};
  for (const std::span<const std::uint8_t> segment : segments)
    (void)collect_group_memberships(segment, members, state.memberships);
  state.members = std::move(wanted);
  return filtered_groups(state.groups, state.types, live_ids, state.memberships);
}

RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups(const RvtFile& file,
                                                              const SortedIdSet& live_ids,
                                                              const RecordCapture* capture) {
  auto classes = quelmar::class_table(file);
  if (!classes) return fail(classes.error());
  return scan_partitions_for_groups_with(file, **classes, live_ids, capture);
}

}  // namespace quelmar
