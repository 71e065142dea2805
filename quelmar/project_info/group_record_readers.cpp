/*
 * Lets the span-based scans run on joined batches by passing on their bytes, and decodes wanted
 * records for a caller's own callback. Results gather in maps the caller owns, so they can build
 * up over several batches.
 */
#include "quelmar/project_info/group_record_readers.hpp"

#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

ScanOutcome<ProjectInfo> visit_project_info_records(const ProjectInfoSearch& search,
                                                    const RunView& batch) {
  return find_project_info(batch.bytes, search);
}

bool visit_group_membership_records(const GroupMembershipSearch& search,
                                    GroupMembershipMap& memberships, const RunView& batch) {
  return collect_group_memberships(batch.bytes, search, memberships).is_found();
}

// The outcome is dropped because collect_group_records never reports found; the maps are the only
// result.
void visit_model_group_records(const GroupRecordSearch& search, GroupTypeMap& types,
                               GroupMap& groups, const RunView& batch) {
  (void)collect_group_records(batch.bytes, search, types, groups);
}

void for_each_exact_wanted_record(
    const RunView& batch, unsigned id_width, const GroupIdSet& wanted, const ClassTable& classes,
    const std::function<void(std::int64_t, const DecodedRecord&)>& fn) {
  if (wanted.empty()) return;
  const OverrideLengths no_overrides;
  for (const RecordSpan& span : batch_records(batch, id_width)) {
    const std::int64_t id = span_element_id(span);
    // Both tests come before decoding, so unwanted records and those without a class tag cost
    // little.
    if (!wanted.contains(id) || !record_class_tag(batch.bytes, span)) continue;
    const DecodedRecord record = decode_element_record(classes, no_overrides, batch.bytes, span);
    // A record that decodes but leaves bytes over in its body is skipped without notice.
    if (decoded_to_body_end(record, span)) fn(id, record);
  }
}

}  // namespace quelmar
