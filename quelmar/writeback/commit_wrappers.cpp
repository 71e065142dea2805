/*
 * Turns plain edits, edits with authored bodies and parameter changes into one call of
 * apply_record_edits_with_ids, which gets the document bytes and the edits by move. Authored
 * bodies are matched against the edits before anything is moved on. Parameter changes become edits
 * first, each carrying its own copy of the value to write.
 */
#include "quelmar/writeback/commit_wrappers.hpp"

#include <utility>

#include "quelmar/writeback/parameter_edit.hpp"

namespace quelmar {

RvtResult<CommitReport> apply_record_edits(std::vector<std::uint8_t> bytes,
                                           std::vector<RecordEdit> edits) {
  return apply_record_edits_with_ids(std::move(bytes), std::move(edits), AuthoredBodies{});
}

RvtResult<CommitReport> apply_authored_record_edits(std::vector<std::uint8_t> bytes,
                                                    std::vector<RecordEdit> edits,
                                                    const AuthoredBodies& authored_bodies) {
  for (const auto& [key, body] : authored_bodies) {
    std::size_t matches = 0;
    for (const RecordEdit& e : edits) {
      // An edit with element_id 5 and new_record_id 77 matches a body keyed 77, not 5.
      const std::uint64_t target = e.new_record_id.value_or(e.element_id);
      // The kind is tested first, so frame_kind_of is called only for kinds below 3.
      if (target == key.first && e.record_kind < 3 && !e.deletes_record &&
          frame_kind_of(e.record_kind) == key.second)
        ++matches;
    }
    // Zero matches and duplicates are both refused; edits without a body pass unchecked.
    if (matches != 1)
      return fail(RvtError::refused("authored body requires exactly one matching record edit"));
  }
  return apply_record_edits_with_ids(std::move(bytes), std::move(edits), authored_bodies);
}

RvtResult<CommitReport> apply_parameter_changes(std::vector<std::uint8_t> bytes,
                                                const std::vector<ParameterChange>& changes) {
  std::vector<RecordEdit> edits;
  edits.reserve(changes.size());
  for (const ParameterChange& change : changes) edits.push_back(set_param_record_edit(change));
  return apply_record_edits_with_ids(std::move(bytes), std::move(edits), AuthoredBodies{});
}

RecordEdit set_param_record_edit(ParameterChange change) {
  RecordEdit edit = parameter_record_edit(change.value, change.element_id, change.parameter_id);
  // The value moves into the closure only after the call above has read it; the closure owns it
  // because it runs after this function's parameter is gone.
  edit.edit_fn =
      [write = ParameterWrite{std::move(change.value), change.element_id, change.parameter_id}](
          const ClassTable& table, DecodedRecord& record) {
        return parameter_edit_guard(table, record, write);
      };
  return edit;
}

}  // namespace quelmar
