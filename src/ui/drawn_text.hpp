#pragma once

// The texts a frame drew, read back from its draw data rather than from the
// code that drew them: every glyph quad textured from the font atlas is
// mapped back to its code point. A check of "what the user sees" (no Russian
// glyph in an English window) then covers every widget, whoever drew it.

#include <string>
#include <vector>

struct ImDrawData;
struct ImFontAtlas;

namespace dorvek {

// The drawn texts in draw order, one line per run of glyphs of one font on
// one baseline; a gap wider than a fifth of the font's size reads as a space.
// A glyph cut by its clip rectangle still counts. Shapes, icons and pictures
// are not text and leave nothing.
std::vector<std::string> drawn_text_lines(const ImDrawData& data, const ImFontAtlas& atlas);

// Where DORVEK_DRAWN_TEXT points, the lines of each rendered frame replace
// the file's contents (written beside it and renamed, so a reader never sees
// half a frame). Nothing happens without the variable.
void record_drawn_text(const ImDrawData& data, const ImFontAtlas& atlas);
// Whether DORVEK_DRAWN_TEXT asks for the record.
bool drawn_text_recording();

// Whether the text holds a Cyrillic letter (U+0400 to U+052F).
bool has_cyrillic(const std::string& utf8);

}  // namespace dorvek
