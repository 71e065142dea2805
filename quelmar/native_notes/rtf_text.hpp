#pragma once

// The plain text of a Revit text note's RTF stream. Revit writes a narrow
// dialect (a font and colour table, a few paragraphs, \u escapes with one
// fallback character), but notes pasted from other programs bring anything
// RTF allows, so this is a general forward reader: destinations that hold
// no text (font, colour and style tables, pictures, fields, "\*" groups)
// are dropped, hidden text (\v) is dropped, paragraph and line breaks come
// out as line feeds and tabs as tabs, and 8-bit characters are decoded in
// the stream's code page (windows-1252, or windows-1251 after \ansicpg1251;
// any other code page is refused rather than guessed).
//
// One pass over the bytes; one saved state per open group.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quelmar {

// The text as UTF-8 without the final paragraph break; none when the bytes
// do not start with "{\rtf1", are cut short, hold something after the
// document's closing brace other than white space and NUL, or give an
// empty text.
std::optional<std::string> rtf_to_plain_text(std::span<const std::uint8_t> rtf);

}  // namespace quelmar
