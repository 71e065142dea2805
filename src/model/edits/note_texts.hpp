#pragma once

// Retyping the texts of the model's text notes in place, as find and
// replace does: one undo step per operation. A document note whose text
// differs from the document's is remembered in `Model::note_texts_as_read`,
// so that a save can tell it changed (the list of notes keeps its length)
// instead of reporting it written.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// In every text note whose text holds `needle` (exact bytes), every
// non-overlapping occurrence, scanned from the left, becomes `replacement`
// (which may be empty); the number of notes changed, a note with several
// occurrences counted once, and one undo step when it is above zero. An
// empty needle changes nothing. Refused as a whole, nothing changed, with
// the reason for the user: a replacement with control characters, a note
// left blank, a text past quelmar::kMostTextNoteBytes.
[[nodiscard]] std::expected<std::size_t, std::string> replace_in_note_texts(
    Model& model, std::string_view needle, std::string_view replacement);

// The positions of the document's notes whose text is not the document's
// now, ascending.
std::vector<std::uint64_t> retyped_document_notes(const Model& model);

// Undo (`redo` false) or redo of one retyping step.
void replay_note_texts(Model& model, const history::NoteTextsChanged& step, bool redo);

}  // namespace dorvek
