#pragma once

// Whether the native save can write an edit, asked before the edit is taken.
// The dry runs, the properties palette, the MCP edit tools and the window's
// commands all change the model through `Model::apply_edit`, which asks this
// first; the save writes the same commands through the write-back engine.
// So the question goes to the engine itself: the command becomes the record
// edits the save would make, and the engine's commit decides them on the
// document as read, without writing (`quelmar::plan_edit_commands`). What it
// refuses - an element stored in more than one partition whose current copy
// the file does not show, a dependant that stops a deletion (named by class
// and id), divided parts, a parameter the element lacks, a value of the wrong
// type or out of range - is refused here with the same reason, and nothing
// the user was told is fine is refused by the save later.
//
// Judged alone, against the document as read: commands on the session's own
// objects (negative ids) and the sheet commands, whose writers are not the
// record engine's, are left to the save.

#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The refusal text (translated, with the engine's reason), or none when the
// save writes the command or the command is not judged here. Opens the
// model's baseline once (`Model::save_rules_document`).
std::optional<std::string> save_refusal(Model& model, const EditCommand& command);

}  // namespace dorvek
