#pragma once

// The model's journal as the write-back engine's edit journal: what a save
// writes into the document. Left out are the commands the last regeneration
// found inert (their place in the journal stays, for the one-step-per-
// command pairing of the undo history), commands on elements the document
// cannot know (authored elements, copies that were never made), and copies
// the session removed again without a journal entry (a wall drawn since
// opening that an authored wall with openings replaced) with every command
// on them, unless a later copy was made from one.
//
// Copies: the editor numbers the copies of its journal -1, -2, ... in the
// order of their Copy and CopyWall commands, inert ones included, so that
// later copies keep their ids when an earlier one stops applying. The
// library numbers only the copies it is given; ids are renumbered to match.

#include <map>

#include "quelmar/journal/edit_command.hpp"
#include "src/model/edits/library_command.hpp"
#include "src/model/model.hpp"

namespace dorvek {

quelmar::EditJournal saved_edit_journal(const Model& model);
// The same, also giving the library's session id of each editor copy that
// the saved journal makes (editor id -> library id).
quelmar::EditJournal saved_edit_journal(const Model& model,
                                        std::map<ElementId, ElementId>& copy_ids);

}  // namespace dorvek
