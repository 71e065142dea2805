#include "quelmar/project_info/model_groups.hpp"

#include <array>
#include <string>
#include <string_view>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/project_info/group_filters.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/document_kind.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups_with(const RvtFile& file,
                                                                   const ClassTable& classes,
                                                                   const GroupIdSet& live_ids,
                                                                   const RecordCapture* capture) {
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
  for (const std::string& stream : streams) {
    auto outcome = scan_partitions_with<Found>(
        file, stream, id_width, wanted_classes, capture, [&](std::span<const std::uint8_t> run) {
          return collect_group_records(run, records, types, groups);
        });
    if (outcome.is_error()) return fail(outcome.error());
  }

  resolve_group_types(groups, types, live_ids);
  GroupIdSet wanted;
  for (const auto& [id, group] : groups) wanted.insert(group.members.begin(), group.members.end());

  if (!wanted.empty()) {
    // Members are records of any class, which the capture does not hold.
    GroupMembershipMap memberships;
    const GroupMembershipSearch members{id_width, wanted, classes, family_document};
    for (const std::string& stream : streams) {
      auto outcome = scan_partitions_with<Found>(
          file, stream, id_width, [&](std::span<const std::uint8_t> run) {
            return collect_group_memberships(run, members, memberships);
          });
      if (outcome.is_error()) return fail(outcome.error());
      if (outcome.is_found()) break;
    }
    keep_confirmed_groups(groups, memberships);
  }
  clear_missing_parent_groups(groups);

  std::vector<ModelGroup> out;
  out.reserve(groups.size());
  for (auto& [id, group] : groups) out.push_back(std::move(group));
  return out;
}

RvtResult<std::vector<ModelGroup>> scan_partitions_for_groups(const RvtFile& file,
                                                              const GroupIdSet& live_ids,
                                                              const RecordCapture* capture) {
  auto classes = quelmar::class_table(file);
  if (!classes) return fail(classes.error());
  return scan_partitions_for_groups_with(file, **classes, live_ids, capture);
}

}  // namespace quelmar
