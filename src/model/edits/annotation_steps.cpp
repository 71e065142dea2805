// Annotation operations as one undo step: a mark of every list's length
// before, one batch of what was appended after.

#include <utility>

#include "src/model/edits/model_history.hpp"
#include "src/model/edits/replay_internal.hpp"
#include "src/model/edits/step_records.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// The ten GOST lists in their declared order, for code that treats them
// alike.
template <class G, class F>
void for_each_gost_list(G& gost, F&& f) {
  f(gost.spot_elevations);
  f(gost.spot_slopes);
  f(gost.filled_regions);
  f(gost.revision_clouds);
  f(gost.live_tags);
  f(gost.leader_texts);
  f(gost.insulations);
  f(gost.north_arrows);
  f(gost.callouts);
  f(gost.room_separators);
}

template <class T>
std::vector<T> tail(const std::vector<T>& list, std::uint64_t from) {
  if (from >= list.size()) return {};
  return {list.begin() + static_cast<std::ptrdiff_t>(from), list.end()};
}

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
  std::size_t i = 0;
  for_each_gost_list(gost, [&](const auto& list) { mark.gost[i++] = list.size(); });
  mark.dims = dims.size();
  mark.measured_dims = measured_dims.size();
  mark.native_dims = native_dims.size();
  mark.detail_lines = detail_lines.size();
  mark.text_notes = text_notes.size();
  mark.grids = grids.size();
  mark.undo_height = history->undo.size();
  return mark;
}

void Model::commit_annotation_step(const AnnotationMark& mark) {
  AnnotationMark now = annotation_mark();
  now.undo_height = mark.undo_height;
  if (now == mark) return;
  auto batch = std::make_shared<AnnotationBatchRecord>();
  batch->dims = tail(dims, mark.dims);
  batch->measured_dims = tail(measured_dims, mark.measured_dims);
  batch->native_dims = tail(native_dims, mark.native_dims);
  batch->detail_lines = tail(detail_lines, mark.detail_lines);
  for (auto it = session_detail_line_indices.lower_bound(mark.detail_lines);
       it != session_detail_line_indices.end(); ++it)
    batch->session_detail_line_indices.push_back(*it);
  batch->text_notes = tail(text_notes, mark.text_notes);
  batch->grids = tail(grids, mark.grids);
  auto& t = batch->gost;
  t.spot_elevations = tail(gost.spot_elevations, mark.gost[0]);
  t.spot_slopes = tail(gost.spot_slopes, mark.gost[1]);
  t.filled_regions = tail(gost.filled_regions, mark.gost[2]);
  t.revision_clouds = tail(gost.revision_clouds, mark.gost[3]);
  t.live_tags = tail(gost.live_tags, mark.gost[4]);
  t.leader_texts = tail(gost.leader_texts, mark.gost[5]);
  t.insulations = tail(gost.insulations, mark.gost[6]);
  t.north_arrows = tail(gost.north_arrows, mark.gost[7]);
  t.callouts = tail(gost.callouts, mark.gost[8]);
  t.room_separators = tail(gost.room_separators, mark.gost[9]);
  batch->mark = mark;
  history->undo.push_back(UndoStep{history::AnnotationBatch{std::move(batch)}});
  group_addition_steps_since(mark.undo_height);
  undone.clear();
  history->redo.clear();
  ++revision;
}

void replay_annotation_batch(Model& model, const AnnotationBatchRecord& batch, bool redo) {
  const AnnotationMark& mark = batch.mark;
  if (!redo) {
    cut(model.dims, mark.dims);
    cut(model.measured_dims, mark.measured_dims);
    cut(model.native_dims, mark.native_dims);
    cut(model.detail_lines, mark.detail_lines);
    model.session_detail_line_indices.erase(
        model.session_detail_line_indices.lower_bound(mark.detail_lines),
        model.session_detail_line_indices.end());
    cut(model.text_notes, mark.text_notes);
    cut(model.grids, mark.grids);
    std::size_t i = 0;
    for_each_gost_list(model.gost, [&](auto& list) { cut(list, mark.gost[i++]); });
  } else {
    append(model.dims, batch.dims);
    append(model.measured_dims, batch.measured_dims);
    append(model.native_dims, batch.native_dims);
    append(model.detail_lines, batch.detail_lines);
    model.session_detail_line_indices.insert(batch.session_detail_line_indices.begin(),
                                             batch.session_detail_line_indices.end());
    append(model.text_notes, batch.text_notes);
    append(model.grids, batch.grids);
    auto& g = model.gost;
    const auto& t = batch.gost;
    append(g.spot_elevations, t.spot_elevations);
    append(g.spot_slopes, t.spot_slopes);
    append(g.filled_regions, t.filled_regions);
    append(g.revision_clouds, t.revision_clouds);
    append(g.live_tags, t.live_tags);
    append(g.leader_texts, t.leader_texts);
    append(g.insulations, t.insulations);
    append(g.north_arrows, t.north_arrows);
    append(g.callouts, t.callouts);
    append(g.room_separators, t.room_separators);
  }
  ++model.revision;
}

}  // namespace dorvek
