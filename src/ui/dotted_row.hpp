#pragma once

// The background of a row of a list with a dotted leader along its bottom
// (the property rows, from caption to value). Drawn as separate dashes the
// leader is some 150 shapes per row, and the software rasteriser pays for
// each one every frame; here the row's fill and its leader are one quad each,
// sampling a small repeating texture of the dashes without filtering (the
// fill as cheaply, from the texture's opaque row). At whole-pixel positions
// and a framebuffer scale of 1, as rows are laid out, the pixels are those
// of the fill and of the dashes drawn as the toolkit's lines. Without the
// OpenGL renderer (a test's bare toolkit context) or at another scale the
// toolkit's own shapes are drawn.

#include <imgui.h>

namespace dorvek {

// `fill` over [min, max], then dashes in `dots` 1.5 px long every 3.5 px
// from min.x to max.x, one pixel thick along the line max.y: half in the
// row's last pixel row, half in the one below (where the next row's fill
// covers it).
void paint_dotted_row(ImDrawList& draw, ImVec2 min, ImVec2 max, ImU32 fill, ImU32 dots);

// Off paints every row through the toolkit's shapes (the tests'
// comparison); on by default.
void set_dotted_row_texture_enabled(bool enabled);

}  // namespace dorvek
