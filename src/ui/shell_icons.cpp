// The pictograms `paint_icon` draws itself: outlines in the ink over one
// light fill, on the rectangle's own grid (origin at its top-left corner,
// unit = width / 24).

#include <cmath>
#include <numbers>

#include "src/ui/icon_pen.hpp"

namespace dorvek::icon_detail {

// One unit is a 24th of the width, and the height has no part in it, so every icon is laid out as
// a square hanging from the top-left corner. At a width of 36 the unit is 1.5 and grid point (12,
// 12) lies 18 to the right of `min.x`. Shapes are painted in source order, so a later fill covers
// an earlier outline.
void paint_shell_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink) {
  const float u = (max.x - min.x) / 24;
  const Pen pen(draw, min, u, ink);
  // The floor of 0.7 keeps strokes readable on small icons. At width 24 the stroke is 1.3 wide; at
  // 16 the unit is 0.67, so the floor applies and the stroke is 0.91 instead of 0.87.
  const float w = 1.3f * std::max(u, 0.7f);
  // A bluish ink gets a fixed opaque light blue. Any other ink, such as the grey of a disabled
  // button, is thinned to 40/255 of itself, so the background shows through the fill.
  const Colour fill = bluish(ink) ? Colour::rgb(178, 208, 238) : ink.scaled(40.0 / 255);
  const Colour paper = Colour::rgb(255, 255, 255);
  switch (icon) {
    case Icon::Select:
      pen.polygon({{6, 3}, {6, 19}, {10, 15}, {13, 21}, {15, 20}, {12, 14}, {18, 14}}, fill, ink,
                  w);
      break;
    case Icon::Move:
      pen.segment({12, 3}, {12, 21}, ink, w);
      pen.segment({3, 12}, {21, 12}, ink, w);
      pen.polyline({{9, 6}, {12, 3}, {15, 6}}, ink, w);
      pen.polyline({{9, 18}, {12, 21}, {15, 18}}, ink, w);
      pen.polyline({{6, 9}, {3, 12}, {6, 15}}, ink, w);
      pen.polyline({{18, 9}, {21, 12}, {18, 15}}, ink, w);
      break;
    case Icon::Copy:
      pen.rect({3, 3}, {15, 15}, 1, fill, ink, w);
      // Painted second so that it lies in front of the first sheet where they overlap, from (9, 9)
      // to (15, 15).
      pen.rect({9, 9}, {21, 21}, 1, fill, ink, w);
      break;
    case Icon::Rotate:
    case Icon::Redo:
      pen.arc270(ink, w);
      // The arc is the same as for Undo; only the end that carries the dot tells the drawings
      // apart.
      pen.dot(arc_point(20), 2, ink);
      break;
    case Icon::Undo:
      pen.arc270(ink, w);
      pen.dot(arc_point(0), 2, ink);
      break;
    case Icon::Delete:
      pen.segment({5, 5}, {19, 19}, ink, w);
      pen.segment({19, 5}, {5, 19}, ink, w);
      break;
    case Icon::View3D:
      pen.polygon({{12, 3}, {20, 7.5f}, {12, 12}, {4, 7.5f}}, fill, ink, w);
      pen.polyline({{4, 7.5f}, {4, 16.5f}, {12, 21}, {20, 16.5f}, {20, 7.5f}}, ink, w);
      pen.polyline({{12, 12}, {12, 21}}, ink, w);
      break;
    case Icon::FloorPlan:
      pen.rect({3, 3}, {21, 21}, 0, kNone, ink, w);
      pen.polyline({{3, 11}, {13, 11}, {13, 21}}, ink, w);
      break;
    case Icon::Open:
      pen.polygon({{3, 7}, {9, 7}, {11, 9}, {21, 9}, {19, 19}, {3, 19}}, fill, ink, w);
      break;
    case Icon::Save:
      pen.rect({4, 4}, {20, 20}, 1, fill, ink, w);
      pen.rect({8, 4}, {16, 9}, 0, kNone, ink, w);
      break;
    case Icon::Export:
      pen.polyline({{4, 13}, {4, 20}, {20, 20}, {20, 13}}, ink, w);
      pen.segment({12, 3}, {12, 15}, ink, w);
      pen.polyline({{8, 7}, {12, 3}, {16, 7}}, ink, w);
      break;
    case Icon::Family:
      pen.polygon({{12, 3}, {20, 7.5f}, {12, 12}, {4, 7.5f}}, fill, ink, w);
      pen.polygon({{4, 7.5f}, {12, 12}, {12, 21}, {4, 16.5f}}, fill, ink, w);
      pen.polygon({{12, 12}, {20, 7.5f}, {20, 16.5f}, {12, 21}}, fill, ink, w);
      break;
    case Icon::Info:
      pen.circle({12, 12}, 9, fill, ink, w);
      pen.segment({12, 10}, {12, 17}, ink, w);
      pen.dot({12, 7}, 1.2f, ink);
      break;
    case Icon::Home:
      pen.polyline({{4, 12}, {12, 4}, {20, 12}}, ink, w);
      pen.polyline({{6, 11}, {6, 20}, {18, 20}, {18, 11}}, ink, w);
      break;
    case Icon::ZoomAll:
      pen.circle({10, 10}, 6, fill, ink, w);
      pen.segment({14.5f, 14.5f}, {21, 21}, ink, w);
      break;
    case Icon::Visibility:
      pen.polygon({{2, 12}, {7, 7}, {17, 7}, {22, 12}, {17, 17}, {7, 17}}, fill, ink, w);
      pen.dot({12, 12}, 3, ink);
      break;
    case Icon::Link:
      pen.circle({9, 12}, 5, kNone, ink, w);
      pen.circle({15, 12}, 5, kNone, ink, w);
      break;
    case Icon::Group:
      pen.rect({3, 3}, {13, 13}, 0, fill, ink, w);
      pen.rect({11, 11}, {21, 21}, 0, fill, ink, w);
      break;
    case Icon::Print:
      pen.rect({4, 9}, {20, 17}, 1, fill, ink, w);
      pen.rect({7, 3}, {17, 9}, 0, paper, ink, w);
      // Both sheets use opaque white and come after the body. This one overlaps the body between y
      // = 14 and 17 and has to hide it there.
      pen.rect({7, 14}, {17, 21}, 0, paper, ink, w);
      break;
    case Icon::ThinLines:
      pen.segment({3, 8}, {21, 8}, ink, w);
      pen.segment({3, 16}, {21, 16}, ink, w);
      break;
    case Icon::Splitter:
      pen.rect({3, 8}, {21, 16}, 1, paper, ink, w);
      pen.segment({14, 6}, {14, 18}, ink, w);
      break;
    case Icon::Sun:
      pen.circle({12, 12}, 4, fill, ink, w);
      // Eight rays, 45 degrees apart, run from radius 6.5 to 9 and so stay clear of the disc of
      // radius 4. For k = 0 the ray goes from (18.5, 12) to (21, 12).
      for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        pen.polyline({{12 + 6.5f * c, 12 + 6.5f * s}, {12 + 9 * c, 12 + 9 * s}}, ink, w);
      }
      break;
    default: break;  // the other families draw every other tag
  }
}

}  // namespace dorvek::icon_detail
