/*
 * Restores or repeats a single journalled command by touching just the parts of the model that the
 * command can change. capture_journal_undo saves the earlier values in a record,
 * undo_journal_command writes them back, and redo_journal_command hands the command to
 * rebuild_straight_wall and then runs the same follow-ups as a first application. Both replays
 * compare the record with the model before they change anything, so the caller must have moved the
 * command between `journal` and `undone` first.
 */
#include "src/model/edits/journal_undo.hpp"

#include "quelmar/project_info/project_info.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/temp_element_ids.hpp"

namespace dorvek {
namespace {

const Level* level_with_id(const Model& model, ElementId id) {
  for (const Level& level : model.levels)
    if (level.id == id) return &level;
  return nullptr;
}

// Authored elements get their meshes after the journal's in a
// regeneration, so the journal's newest meshes are not the catalogue's
// last; an inert command left nothing to take back; and a re-read document
// may lay its meshes out otherwise.
bool fits(const Model& model, const JournalUndoRecord& record) {
  return model.custom_elements.empty() && !model.inert_journal.contains(record.position) &&
         model.source_generation == record.source_generation;
}

}  // namespace

std::shared_ptr<const JournalUndoRecord> capture_journal_undo(
    const Model& model, const EditCommand& command, std::optional<Element> element_before,
    std::uint64_t meshes_before, std::optional<ParamValue> override_before) {
  auto record = std::make_shared<JournalUndoRecord>();
  // The size is the index the command will get, so the record has to be captured before the
  // command is pushed. With four commands in the journal the position is 4: undo then expects a
  // journal of 4 entries, the command already taken off, and redo one of 5.
  record->position = model.journal.size();
  record->source_generation = model.source_generation;
  record->element = command_element(command);
  record->element_before = std::move(element_before);
  if (std::holds_alternative<edit::Copy>(command) ||
      std::holds_alternative<edit::CopyWall>(command))
    record->created = next_free_temp_id(model, model.next_temp);
  record->meshes_before = meshes_before;
  record->next_temp_before = model.next_temp;
  record->pinned_before = model.pinned.contains(record->element);
  // For other kinds the key stays empty, and undo leaves the overrides alone. With a key but no
  // earlier value, undo erases the override instead of writing one.
  if (const auto* c = std::get_if<edit::SetParam>(&command)) {
    record->override_key = std::pair{c->element, c->param};
    record->override_before = std::move(override_before);
  }
  // A level's name is also held in the level itself, so it is saved apart from the `renamed`
  // entry, which may not exist yet.
  if (std::holds_alternative<edit::Rename>(command)) {
    if (const auto it = model.renamed.find(record->element); it != model.renamed.end())
      record->renamed_before = it->second;
    if (const Level* level = level_with_id(model, record->element))
      record->level_name_before = level->name;
  }
  return record;
}

void apply_journal_follow_ups(Model& model, const EditCommand& command) {
  const ElementId id = command_element(command);
  if (const auto* pin = std::get_if<edit::SetPinned>(&command)) {
    if (pin->pinned)
      model.pinned.insert(id);
    else
      model.pinned.erase(id);
  }
  if (const auto* rename = std::get_if<edit::Rename>(&command))
    set_element_name(model, rename->element, rename->name);
  if (const auto* c = std::get_if<edit::SetParam>(&command);
      c && c->param == quelmar::kProjectNameParam)
    refresh_display_name(model);
  // The pin goes with the deleted element; undo brings it back from `pinned_before`.
  if (std::holds_alternative<edit::Delete>(command)) model.pinned.erase(id);
}

bool undo_journal_command(Model& model, const JournalUndoRecord& record) {
  // All refusals come before the first write, which is what leaves the model unchanged on false.
  // The check for an empty `undone` also protects the `back()` call further down.
  if (!fits(model, record) || model.journal.size() != record.position ||
      model.undone.empty())
    return false;
  if (record.created) model.elements.erase(*record.created);
  if (record.element_before)
    model.elements.insert_or_assign(record.element, *record.element_before);
  else
    model.elements.erase(record.element);
  // Meshes the command added lie at the end of the catalogue, so cutting to the old count removes
  // just those: 12 before and 13 now drops the last one.
  if (catalog_mesh_count(model) > record.meshes_before)
    truncate_catalog_meshes(model, record.meshes_before);
  // Redo compares the counter with this same value and refuses if it differs, so that a repeated
  // copy starts from the same id.
  model.next_temp = record.next_temp_before;
  if (record.pinned_before)
    model.pinned.insert(record.element);
  else
    model.pinned.erase(record.element);
  if (record.override_key) {
    if (record.override_before)
      model.param_overrides.insert_or_assign(*record.override_key, *record.override_before);
    else
      model.param_overrides.erase(*record.override_key);
  }
  // The record does not hold the command's kind, so it is read from the command just moved to
  // `undone`.
  if (std::holds_alternative<edit::Rename>(model.undone.back())) {
    if (record.renamed_before)
      model.renamed[record.element] = *record.renamed_before;
    else
      model.renamed.erase(record.element);
    for (Level& level : model.levels)
      if (level.id == record.element && record.level_name_before)
        level.name = *record.level_name_before;
  }
  refresh_display_name(model);
  ++model.revision;
  return true;
}

bool redo_journal_command(Model& model, const JournalUndoRecord& record) {
  if (!fits(model, record) || model.journal.size() != record.position + 1 ||
      model.next_temp != record.next_temp_before)
    return false;
  const EditCommand& command = model.journal.back();
  // The rebuild advances a local counter; `next_temp` takes it over only on success, so a failed
  // attempt does not use up ids.
  ElementId counter = model.next_temp;
  if (!rebuild_straight_wall(model, model.elements, command, counter)) {
    // It applied on this very state before; should it not now, the
    // regeneration decides (and marks it inert).
    truncate_catalog_meshes(model, record.meshes_before);
    return false;
  }
  model.next_temp = counter;
  apply_journal_follow_ups(model, command);
  refresh_display_name(model);
  ++model.revision;
  return true;
}

}  // namespace dorvek
