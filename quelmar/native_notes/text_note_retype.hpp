#pragma once

// New texts for text notes a project already has, written into the notes'
// own RTF streams: the body between the stream's formatting prefix and its
// end is rebuilt from the new text, and every other byte of the stream, of
// the note's record and of the file stays as it was. Only the simple
// layout Revit writes (simple_rtf.hpp) is rewritten; a note formatted any
// other way would lose its formatting, and is refused. All edits go to the
// write-back engine in one commit; the caller re-reads the written project.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

struct NoteTextEdit {
  std::int64_t note = 0;
  // The text the caller read from the file: a note whose stream holds
  // another one was changed since, and is not overwritten.
  std::string text_as_read;
  std::string text;
};

// The label of a note's edit in the commit's report: "TextNote {id}".
std::string note_text_edit_label(std::int64_t note);

// Whether a note can hold the text: valid UTF-8 of at most
// kMostTextNoteBytes with something besides white space, line feeds as its
// only control characters (they become the stream's line breaks).
bool note_text_fits(std::string_view text);

// The commit's report, each refused note listed by its label with the
// reason: "not a text note", "TextNote without native RTF", "unsupported
// native text formatting", "the note's text in the file is not the one
// read", "the note cannot hold this text". MalformedData "a note is edited
// twice" when two edits name one note. No edits: the bytes come back
// unchanged, unopened.
RvtResult<CommitReport> retype_native_text_notes(std::vector<std::uint8_t> bytes,
                                                 std::span<const NoteTextEdit> edits);

}  // namespace quelmar
