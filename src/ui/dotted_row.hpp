#pragma once

// The backgrounds of a column of list rows with a dotted leader along each
// row's bottom (the property rows, from caption to value). Drawn as separate
// dashes a leader is some 150 shapes per row, and the software rasteriser
// pays for each one every frame; here a leader is one quad sampling a small
// repeating texture of the dashes without filtering, and the fills of rows
// painted one under another are one plain quad, grown row by row. At whole-pixel positions and a
// framebuffer scale of 1, as rows are laid out, the pixels are those of each row's own rectangle
// and lines drawn by the toolkit. Without the OpenGL renderer (a test's bare
// toolkit context) or at another scale the toolkit's shapes are drawn.

#include <imgui.h>

namespace dorvek {

class DottedRows {
 public:
  // `fill` over [min, max], then dashes in `dots` 1.5 px long every 3.5 px
  // from min.x to max.x, one pixel thick along the line max.y: half in the
  // row's last pixel row, half in the one below (where the next row's fill
  // covers it).
  //
  // A row continues the last one painted when it lies in the same list in
  // the same frame under the same clip rectangle, has the same sides and
  // fill, starts at the last one's bottom, and nothing was drawn into the
  // list since `row_done`: then the
  // last fill is grown over it and the half of the last leader below the
  // last row is dropped, which is what the row's own fill would have hidden.
  void paint(ImDrawList& draw, ImVec2 min, ImVec2 max, ImU32 fill, ImU32 dots);
  // The last row painted has drawn all it draws into the list (caption,
  // value), none of it below its bottom: the next row may continue it.
  void row_done();

 private:
  ImDrawList* list_ = nullptr;
  int frame_ = -1;
  ImVec2 min_{}, max_{};
  ImU32 fill_ = 0;
  ImVec4 clip_{};
  int fill_vertex_ = -1, dots_vertex_ = -1;
  int done_vertices_ = -1;
};

// Off paints every row through the toolkit's shapes (the tests'
// comparison); on by default.
void set_dotted_row_texture_enabled(bool enabled);

}  // namespace dorvek
