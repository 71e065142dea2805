// Annotation operations as one undo step: a mark of every list's length
// before, one batch of what was appended after.

#include <utility>

#include "src/model/edits/model_history.hpp"
#include "src/model/edits/replay_internal.hpp"
#include "src/model/edits/step_records.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Copies what lies from index `from` on: a list of 5 with `from` 3 gives items 3 and 4.
template <class T>
std::vector<T> tail(const std::vector<T>& list, std::uint64_t from) {
  // An iterator moved past the end would be undefined, so a list no longer than the mark gives an
  // empty batch part.
  if (from >= list.size()) return {};
  return {list.begin() + static_cast<std::ptrdiff_t>(from), list.end()};
}

// Drops only from the end. A list already shorter than `length` stays as it is, since resize would
// pad it with default items.
template <class T>
void cut(std::vector<T>& list, std::uint64_t length) {
  if (list.size() >= length) list.resize(length);
}

template <class T>
void append(std::vector<T>& list, const std::vector<T>& items) {
  list.insert(list.end(), items.begin(), items.end());
}

}  // namespace

AnnotationMark Model::annotation_mark() const {
  AnnotationMark mark;
  mark.gost = gost.lengths();
  mark.dims = dims.size();
  mark.measured_dims = measured_dims.size();
  mark.native_dims = native_dims.size();
  mark.detail_lines = detail_lines.size();
  mark.text_notes = text_notes.size();
  mark.grids = grids.size();
  mark.undo_height = history->undo.size();
  return mark;
}

// Expects a mark taken before the operation; whatever each list gained past its marked length
// becomes one batch.
void Model::commit_annotation_step(const AnnotationMark& mark) {
  AnnotationMark now = annotation_mark();
  // Steps pushed since the mark must not count as a change, so the heights are made equal and only
  // list lengths decide.
  now.undo_height = mark.undo_height;
  if (now == mark) return;
  auto batch = std::make_shared<AnnotationBatchRecord>();
  batch->dims = tail(dims, mark.dims);
  batch->measured_dims = tail(measured_dims, mark.measured_dims);
  batch->native_dims = tail(native_dims, mark.native_dims);
  batch->detail_lines = tail(detail_lines, mark.detail_lines);
  // These are positions in detail_lines, so with a mark of 10 the entries from 10 up belong to the
  // new lines.
  for (auto it = session_detail_line_indices.lower_bound(mark.detail_lines);
       it != session_detail_line_indices.end(); ++it)
    batch->session_detail_line_indices.push_back(*it);
  batch->text_notes = tail(text_notes, mark.text_notes);
  batch->grids = tail(grids, mark.grids);
  batch->gost = gost.added_since(mark.gost);
  batch->mark = mark;
  // Pushed before the grouping call, so the batch already stands among the steps above the marked
  // height.
  history->undo.push_back(UndoStep{history::AnnotationBatch{std::move(batch)}});
  group_addition_steps_since(mark.undo_height);
  undone.clear();
  history->clear_redo();
  ++revision;
}

// Undo needs only the marked lengths, while redo puts back the stored copies. Undo also cuts
// anything appended later, so batches have to be undone newest first.
void replay_annotation_batch(Model& model, const AnnotationBatchRecord& batch, bool redo) {
  const AnnotationMark& mark = batch.mark;
  if (!redo) {
    cut(model.dims, mark.dims);
    cut(model.measured_dims, mark.measured_dims);
    cut(model.native_dims, mark.native_dims);
    cut(model.detail_lines, mark.detail_lines);
    // Left in place, these positions would point past the shortened list and later match unrelated
    // lines.
    model.session_detail_line_indices.erase(
        model.session_detail_line_indices.lower_bound(mark.detail_lines),
        model.session_detail_line_indices.end());
    cut(model.text_notes, mark.text_notes);
    cut(model.grids, mark.grids);
    model.gost.truncate_to(mark.gost);
  } else {
    append(model.dims, batch.dims);
    append(model.measured_dims, batch.measured_dims);
    append(model.native_dims, batch.native_dims);
    append(model.detail_lines, batch.detail_lines);
    // The positions were stored as absolute, so they fit only if detail_lines was back at its
    // marked length before the append.
    model.session_detail_line_indices.insert(batch.session_detail_line_indices.begin(),
                                             batch.session_detail_line_indices.end());
    append(model.text_notes, batch.text_notes);
    append(model.grids, batch.grids);
    model.gost.append_from(batch.gost);
  }
  ++model.revision;
}

}  // namespace dorvek
