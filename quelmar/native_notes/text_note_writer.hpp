#pragma once

// New single-line text notes written into a project as copies of the first
// plain note of the target level's first floor plan: a fresh element id,
// the caller's text rewritten into the prototype's RTF stream and the
// caller's placement point. All notes of one call go to the write-back
// engine in one commit; the caller re-reads the written project.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

struct NewTextNote {
  std::string text;
  std::int64_t level = 0;
  std::array<double, 3> position{};
};

// A note's text longer than this is refused: a note is a short line, and
// its stream is stored one list item per byte.
inline constexpr std::size_t kMostTextNoteBytes = 16384;

// The commit's report (unapplied edits listed by their label "TextNote
// {id}"), or MalformedData: "expected a finite position and a single-line
// text note" (a coordinate not finite, a blank text, a line feed or other
// control character, invalid UTF-8, a text past kMostTextNoteBytes), "no
// compatible first TextNote for Revit {year}" (no plain note on the level's
// first floor plan to copy), "no floor plan on level {id}", "no compatible
// native 3.5 mm Arial TextNoteAttributes and LeaderStyle", "native element
// id overflow". No notes: the bytes come back unchanged, unopened.
RvtResult<CommitReport> create_native_text_notes(std::vector<std::uint8_t> bytes,
                                                 std::span<const NewTextNote> notes);

// Whether the text is one line a note can hold: valid UTF-8 of at most
// kMostTextNoteBytes, something besides Unicode white space, nothing below
// U+0020 nor from U+007F to U+009F.
bool single_line_note_text(std::string_view text);

}  // namespace quelmar
