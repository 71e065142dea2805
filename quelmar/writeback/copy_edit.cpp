/*
 * Wraps the function of a move edit in a closure that renews the ids first, then runs the original
 * and joins the positions both report.
 */
#include "quelmar/writeback/copy_edit.hpp"

#include <algorithm>
#include <utility>

#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {

RecordEditFn copy_edit_wrapper(RecordEditFn wrapped, std::int64_t source_id, std::int64_t new_id) {
  return [wrapped = std::move(wrapped), source_id, new_id](
             const ClassTable& table, DecodedRecord& record) -> NumbersOrRefusal {
    // A refusal here returns before `wrapped` has run.
    auto renewed = renew_ids_in_copied_objects(table, record.objects, source_id, new_id);
    if (!renewed) return renewed;
    auto own = wrapped(table, record);
    if (!own) return own;
    std::vector<std::uint64_t> changed = std::move(*renewed);
    // Renewed positions 0 and 2 with own positions 2 and 5 give 0, 2, 5.
    for (const std::uint64_t p : *own)
      if (std::find(changed.begin(), changed.end(), p) == changed.end()) changed.push_back(p);
    return changed;
  };
}

std::vector<RecordEdit> copy_edits_from_move_edits(std::vector<RecordEdit> move_edits,
                                                   std::int64_t new_id, std::int64_t source_id) {
  for (RecordEdit& edit : move_edits) {
    edit.new_record_id = static_cast<std::uint64_t>(new_id);
    // The wrapper takes the source id first, the reverse of this function's parameters; both are
    // `std::int64_t`, so a swap would still compile.
    edit.edit_fn = copy_edit_wrapper(std::move(edit.edit_fn), source_id, new_id);
    edit.root_only = false;  // the ids are renewed across the whole record
  }
  return move_edits;
}

}  // namespace quelmar
