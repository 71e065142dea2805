// The undo history's pushes, folds and the two entry points undo and redo.

#include <algorithm>
#include <iterator>
#include <utility>

#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

void clear_redo_side(Model& model) {
  model.undone.clear();
  model.history->clear_redo();
}

void fold_since(Model& model, std::uint64_t height) {
  auto& stack = model.history->undo;
  history::StepGroup group;
  group.steps.assign(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(height)),
                     std::make_move_iterator(stack.end()));
  stack.resize(height);
  stack.push_back(UndoStep{std::move(group)});
}

}  // namespace

// An edit that changed the model without asking `hold_document_whole`
// first (the checked entry points do) still makes the bytes whole here, so
// that a later change of the file on disk does not cost it; should this read
// fail, the save says why the file cannot be written.
void Model::record_edit(EditCommand command) {
  (void)hold_document_whole(*this);
  journal.push_back(std::move(command));
  history->undo.push_back(UndoStep{history::JournalEdit{}});
  clear_redo_side(*this);
  ++revision;
}

void Model::push_undo_step(UndoStep step) {
  (void)hold_document_whole(*this);
  history->undo.push_back(std::move(step));
  clear_redo_side(*this);
  ++revision;
}

void Model::undo() {
  if (history->undo.empty()) return;
  UndoStep step = std::move(history->undo.back());
  history->undo.pop_back();
  const bool replayed = replay_undo_step(step, false);
  (replayed ? history->redo : history->undo).push_back(std::move(step));
}

void Model::redo() {
  if (history->redo.empty()) return;
  UndoStep step = std::move(history->redo.back());
  history->redo.pop_back();
  const bool replayed = replay_undo_step(step, true);
  (replayed ? history->undo : history->redo).push_back(std::move(step));
}

void Model::group_addition_steps_since(std::uint64_t height) {
  const std::uint64_t top = history->undo.size();
  if (height + 1 >= top) return;
  // A native addition rebuilds the document; it stays a step of its own so
  // that additions undo strictly newest first.
  if (std::any_of(history->undo.begin() + static_cast<std::ptrdiff_t>(height), history->undo.end(),
                  [](const UndoStep& s) { return s.is<history::NativeAddition>(); }))
    return;
  fold_since(*this, height);
}

void Model::group_steps_since(std::uint64_t height) {
  if (height + 1 >= history->undo.size()) return;
  fold_since(*this, height);
}

void Model::coalesce_addition_steps(const std::vector<ElementId>& ids,
                                    std::optional<ElementId> removed, bool first_stands_in) {
  const std::size_t n = ids.size();
  if (n == 0 || history->undo.size() < n) return;
  const std::size_t first = history->undo.size() - n;
  for (std::size_t i = 0; i < n; ++i) {
    const auto* change = std::get_if<history::ElementsChanged>(&history->undo[first + i].kind);
    if (change == nullptr || change->added.size() != 1 || change->added.front() != ids[i] ||
        !change->removed.empty())
      return;
  }
  history->undo.resize(first);
  history::ElementsChanged merged{ids, {}, {}, {}};
  if (removed) merged.removed.push_back(*removed);
  if (removed && first_stands_in) merged.renewed.emplace_back(*removed, ids.front());
  follow_renewed(merged.renewed, true);
  history->undo.push_back(UndoStep{std::move(merged)});
  if (removed) {
    suppressed.insert(*removed);
    elements.erase(*removed);
  }
  ++revision;
}

void Model::follow_renewed(const std::vector<std::pair<ElementId, ElementId>>& renewed,
                           bool forward) {
  if (renewed.empty()) return;
  for (LiveTag& tag : gost.live_tags)
    for (const auto& [old_id, new_id] : renewed) {
      const ElementId from = forward ? old_id : new_id;
      if (tag.target_id != from) continue;
      tag.target_id = forward ? new_id : old_id;
      break;
    }
  ++revision;
}

void follow_retargeted(Model& model, const std::vector<history::TagRetarget>& retargeted,
                       bool forward) {
  if (retargeted.empty()) return;
  for (const history::TagRetarget& r : retargeted) {
    if (r.position >= model.gost.live_tags.size()) continue;
    LiveTag& tag = model.gost.live_tags[r.position];
    if (tag.target_id != (forward ? r.from : r.to)) continue;
    tag.target_id = forward ? r.to : r.from;
    tag.target_at = forward ? r.to_at : r.from_at;
  }
  ++model.revision;
}

}  // namespace dorvek
