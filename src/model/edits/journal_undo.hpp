#pragma once

// Undo and redo of one journalled command without rebuilding the model from
// `base` and the whole journal. When the command is applied, what it is
// about to change is kept (the element before it, the copy it adds, the
// meshes, pins, names and parameter overrides it touches); undo puts that
// back and redo applies the command again on the model as it stands. The
// history is a stack, so at each of these moments the model is exactly as
// it was just after (undo) or just before (redo) the command: the result
// equals the regeneration's, which stays the way of every case this does
// not cover (authored elements, whose meshes the regeneration lays out after
// the journal's; a command the regeneration found inert; a document re-read
// since).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/model/model.hpp"

namespace dorvek {

struct JournalUndoRecord {
  std::size_t position = 0;  // the command's index in the journal
  // The document the meshes and elements kept here belong to: a native
  // addition re-reads it, after which only the regeneration is sure.
  std::uint64_t source_generation = 0;
  ElementId element = 0;
  std::optional<Element> element_before;  // none: not in the element map
  std::optional<ElementId> created;       // the copy a Copy or CopyWall adds
  std::uint64_t meshes_before = 0;
  ElementId next_temp_before = 0;
  bool pinned_before = false;
  std::optional<std::pair<ElementId, std::int64_t>> override_key;
  std::optional<ParamValue> override_before;
  std::optional<std::string> renamed_before;
  std::optional<std::string> level_name_before;
};

// What `command` changes in `model`: the element, the mesh count and the
// parameter override as they were before the element-level application,
// the rest read from `model`, which the command has not changed beside its
// element map, meshes and overrides yet.
std::shared_ptr<const JournalUndoRecord> capture_journal_undo(
    const Model& model, const EditCommand& command, std::optional<Element> element_before,
    std::uint64_t meshes_before, std::optional<ParamValue> override_before);

// The changes beside the element map that a journalled command brings
// (pins, names, the displayed name); `apply_edit` and the redo share them.
void apply_journal_follow_ups(Model& model, const EditCommand& command);

// Called once the command has moved to `undone` (undo) or back to
// `journal` (redo). False, with the model unchanged, when the record does
// not fit the model's state: the caller regenerates instead.
bool undo_journal_command(Model& model, const JournalUndoRecord& record);
bool redo_journal_command(Model& model, const JournalUndoRecord& record);

}  // namespace dorvek
