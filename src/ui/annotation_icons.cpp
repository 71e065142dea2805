// Annotation and view pictograms: drawn in strong roles (dark, blue, teal,
// brown) over soft fills (shade, sky, paper, slate); outlines are in the dark
// role, not in the ink. A neutral ink turns every strong role into the ink and
// the soft ones into light tints of it.

#include <cmath>
#include <numbers>

#include "src/ui/icon_pen.hpp"

namespace dorvek::icon_detail {
namespace {

// The pen and the colour roles for one ink, worked out once per icon so that the cases below name
// roles and not colours. Widths go through w(), whose floor keeps lines visible in small icons: at
// a unit of 0.5 the default factor gives 0.6 and is raised to 0.65.
struct Annotation {
  Pen pen;
  bool accent;
  Colour dark, blue, teal, brown;
  Colour shade, sky, paper, slate;

  // With `a` false the four strong roles are the same colour, so shapes that differ just in dark,
  // blue, teal or brown must also be told apart by their form. Slate keeps the largest share of
  // the ink, 0.74, because it draws thin lines as well as edges.
  Annotation(Pen p, bool a) : pen(p), accent(a) {
    const Colour ink = p.ink();
    dark = a ? Colour::rgb(45, 66, 85) : ink;
    blue = a ? Colour::rgb(26, 100, 152) : ink;
    teal = a ? Colour::rgb(14, 113, 108) : ink;
    brown = a ? Colour::rgb(158, 82, 32) : ink;
    shade = a ? Colour::rgb(187, 203, 214) : ink.scaled(0.28);
    sky = a ? Colour::rgb(197, 224, 239) : ink.scaled(0.20);
    paper = a ? Colour::rgb(234, 240, 244) : ink.scaled(0.12);
    slate = a ? Colour::rgb(110, 133, 150) : ink.scaled(0.74);
  }
  // Stroke width of a shape with width factor k.
  float w(float k = 1.2f) const { return std::max(k * pen.unit(), 0.65f); }
};

}  // namespace

// Coordinates in the cases are on a 24 by 24 grid laid over the square that centred_square finds
// in [min, max]. Shapes are painted in the order written, so later ones lie over earlier ones. An
// icon without a case draws nothing.
void paint_annotation_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink) {
  ImVec2 origin;
  float s = 0;
  centred_square(min, max, origin, s);
  // One grid unit is s / 24 pixels: a 48-pixel square gives 2.
  const Annotation a(Pen(draw, origin, s / 24, ink), bluish(ink));
  const Pen& pen = a.pen;
  switch (icon) {
    case Icon::Level:
      for (float y : {7.0f, 16.0f}) {
        pen.segment({3, y}, {16, y}, a.dark, a.w(1.45f));
        // The marker's tip touches the height of its line: for y = 7 the top edge is at 4.5 and
        // the tip at (18.5, 7).
        pen.polygon({{16, y - 2.5f}, {21, y - 2.5f}, {18.5f, y}}, a.sky, a.blue, a.w(1.1f));
      }
      pen.segment({4, 10}, {4, 13}, a.teal, a.w(1.3f));
      break;
    case Icon::Grid:
      // The line starts at 7 because the circle above it ends at 4.5 + 1.85 = 6.35, which leaves a
      // small gap between them.
      pen.segment({8, 7}, {8, 21}, a.dark, a.w());
      pen.circle({8, 4.5f}, 1.85f, a.sky, a.blue, a.w(1.05f));
      pen.segment({16, 7}, {16, 21}, a.dark, a.w());
      pen.circle({16, 4.5f}, 1.85f, a.sky, a.blue, a.w(1.05f));
      pen.segment({5, 14}, {22, 14}, a.dark, a.w());
      pen.segment({5, 18.5f}, {22, 18.5f}, a.slate, a.w(1.05f));
      pen.circle({3, 14}, 1.55f, a.sky, a.blue, a.w(1.05f));
      break;
    case Icon::Measure:
      pen.polygon({{3, 17}, {17, 3}, {21, 7}, {7, 21}}, a.paper, a.dark, a.w());
      for (int i = 0; i < 4; ++i) {
        // The marks start on the line x + y = 23, inside the band whose long edges are x + y = 20
        // and 28: the first at (6.5, 16.5), the last at (15.5, 7.5). They end at 26.6, short of
        // the far edge.
        const float x = 6.5f + 3 * i, y = 16.5f - 3 * i;
        pen.segment({x, y}, {x + 1.8f, y + 1.8f}, a.blue, a.w(1.1f));
      }
      pen.dot({17.8f, 6.2f}, 1.1f, a.teal);
      break;
    case Icon::SectionBox:
      pen.polygon({{12, 3}, {20, 7}, {12, 11}, {4, 7}}, a.paper, a.dark, a.w());
      pen.polyline({{4, 7}, {4, 17}, {12, 21}, {20, 17}, {20, 7}}, a.dark, a.w());
      pen.segment({12, 11}, {12, 21}, a.dark, a.w());
      // Painted after the box, so the cutting plane lies over the front edge from y = 11 down to
      // about 16.3.
      pen.polygon({{6, 10}, {15, 6}, {15, 15}, {6, 19}}, a.sky, a.blue, a.w(1.05f));
      pen.dot({10.5f, 12.5f}, 1.2f, a.teal);
      break;
    case Icon::Camera:
      pen.rect({2, 6}, {7, 18}, 0, a.paper, a.slate, a.w(1.05f));
      pen.segment({7, 6}, {13, 8}, a.dark, a.w());
      pen.segment({7, 18}, {13, 16}, a.dark, a.w());
      pen.rect({13, 8}, {16, 16}, 0, a.sky, a.blue, a.w(1.05f));
      pen.polyline({{7, 9}, {21, 12}, {7, 15}}, a.slate, a.w(1.05f));
      pen.polyline({{16, 10}, {21, 12}, {16, 14}}, a.slate, a.w(1.05f));
      // The dot comes last because both pairs of sight lines meet at this point.
      pen.dot({21, 12}, 1.4f, a.teal);
      break;
    case Icon::PointCloud:
      pen.polyline({{5, 13},
                    {3.5f, 10.5f},
                    {5, 8},
                    {8, 7.5f},
                    {10, 5},
                    {14, 4.5f},
                    {16.5f, 6.5f},
                    {19.5f, 7},
                    {21, 9.5f},
                    {19.5f, 12.5f}},
                   a.dark, a.w(1.35f));
      for (int i = 0; i < 9; ++i) {
        // Three rows of three dots, with the middle row moved 2 units right: i = 4 is column 1 of
        // row 1 and lands at (13.5, 17.8). The first row, at y = 15, lies below the open ends of
        // the cloud outline.
        const P p{5.5f + (i % 3) * 6 + (i / 3 % 2) * 2, 15 + (i / 3) * 2.8f};
        pen.dot(p, 0.92f, i % 3 == 0 ? a.slate : (i % 3 == 1 ? a.blue : a.teal));
      }
      break;
    case Icon::Dimension:
      pen.segment({4.5f, 9}, {4.5f, 20}, a.slate, a.w(1.05f));
      pen.segment({19.5f, 9}, {19.5f, 20}, a.slate, a.w(1.05f));
      pen.segment({2.5f, 15}, {21.5f, 15}, a.dark, a.w());
      // The slanted ticks are centred where the dimension line crosses the side lines, here (4.5,
      // 15); moving a side line means moving its tick.
      pen.segment({3.3f, 16.2f}, {5.7f, 13.8f}, a.teal, a.w(1.3f));
      pen.segment({18.3f, 16.2f}, {20.7f, 13.8f}, a.teal, a.w(1.3f));
      // The digits 1 and 7 are drawn as strokes, so the icon needs no font.
      pen.polyline({{8.5f, 5.5f}, {10, 4}, {10, 11}}, a.blue, a.w(1.1f));
      pen.polyline({{12.5f, 4}, {16, 4}, {13.5f, 11}}, a.blue, a.w(1.1f));
      break;
    case Icon::Text:
      pen.polyline({{3, 20}, {9, 4}, {15, 20}}, a.dark, a.w(1.75f));
      // At y = 14 the legs of the letter are at x = 5.25 and 12.75, so the bar ends a quarter unit
      // inside each.
      pen.segment({5.5f, 14}, {12.5f, 14}, a.blue, a.w(1.4f));
      pen.segment({19, 6}, {19, 19}, a.teal, a.w(1.2f));
      pen.segment({17.5f, 6}, {20.5f, 6}, a.teal, a.w(1.2f));
      pen.segment({17.5f, 19}, {20.5f, 19}, a.teal, a.w(1.2f));
      break;
    case Icon::Tag:
      pen.polygon({{3, 12}, {7, 7}, {19, 7}, {21, 9}, {21, 17}, {7, 17}}, a.paper, a.dark, a.w());
      pen.dot({7.2f, 12}, 1.2f, a.teal);
      pen.polyline({{7.2f, 12}, {5, 8}, {8, 4}, {13, 3}}, a.teal, a.w(1.05f));
      pen.segment({10.5f, 10.5f}, {18, 10.5f}, a.blue, a.w(1.2f));
      pen.segment({10.5f, 13.8f}, {16, 13.8f}, a.slate, a.w(1.2f));
      break;
    case Icon::Schedule:
      pen.rect({3, 5}, {21, 19.2f}, 1, a.paper, a.dark, a.w());
      // The header lies over the top of the table, and the column lines start at its lower edge, y
      // = 9.
      pen.rect({3, 5}, {21, 9}, 1, a.sky, a.dark, a.w());
      pen.segment({9, 9}, {9, 19.2f}, a.slate, a.w(1.05f));
      pen.segment({15, 9}, {15, 19.2f}, a.slate, a.w(1.05f));
      pen.segment({3, 14}, {21, 14}, a.slate, a.w(1.05f));
      pen.segment({6, 7}, {14, 7}, a.blue, a.w(1.2f));
      break;
    case Icon::Sheet:
      pen.polygon({{4, 3}, {15, 3}, {20, 8}, {20, 21}, {4, 21}}, a.paper, a.dark, a.w());
      // The fold closes the corner that the sheet's outline cuts off between (15, 3) and (20, 8).
      pen.polyline({{15, 3}, {15, 8}, {20, 8}}, a.slate, a.w(1.05f));
      pen.rect({7, 10}, {17, 16}, 0, kNone, a.blue, a.w(1.1f));
      pen.polyline({{13, 14.5f}, {15.5f, 14.5f}, {15.5f, 12}}, a.slate, a.w(1.05f));
      pen.segment({7, 18.5f}, {13, 18.5f}, a.blue, a.w(1.2f));
      break;
    case Icon::VisualStyle:
      pen.polygon({{12, 4}, {21, 9}, {12, 14}, {3, 9}}, a.sky, a.dark, a.w());
      // Repeats the lower edges of the diamond 4 units further down, as a second layer under it.
      pen.polyline({{3, 13}, {12, 18}, {21, 13}}, a.slate, a.w(1.2f));
      pen.polyline({{8, 9}, {12, 11}, {16, 9}}, a.blue, a.w(1.2f));
      break;
    case Icon::WorkPlane:
      pen.polygon({{3, 16}, {9, 6}, {21, 8}, {15, 18}}, a.sky, a.blue, a.w(1.1f));
      for (int i = 0; i < 3; ++i) {
        // The dashes run between the midpoints of two opposite sides, (6, 11) and (18, 13), as
        // fractions of that length. They start at 0.12, 0.42 and 0.72, which leaves an equal
        // margin of 0.12 at both ends.
        const float t0 = 0.12f + i * 0.3f, t1 = t0 + 0.16f;
        pen.segment({6 + t0 * 12, 11 + t0 * 2}, {6 + t1 * 12, 11 + t1 * 2}, a.teal, a.w(1.2f));
      }
      pen.segment({4, 20}, {16, 22}, a.slate, a.w(1.05f));
      break;
    case Icon::Section:
      pen.polygon({{3, 12}, {9, 6}, {15, 12}, {15, 21}, {3, 21}}, a.paper, a.dark, a.w());
      pen.polygon({{15, 12}, {20, 10}, {20, 19}, {15, 21}}, a.shade, a.dark, a.w());
      // The cut line passes through the gable's peak at (9, 6); the flag is painted next and lies
      // over its upper end.
      pen.segment({9, 4}, {9, 22}, a.blue, a.w(1.3f));
      pen.polygon({{9, 2}, {14, 2}, {14, 5}, {9, 5}}, a.sky, a.blue, a.w(1.05f));
      pen.segment({16.5f, 16}, {18.5f, 14}, a.brown, a.w(1.05f));
      pen.segment({16.5f, 19}, {18.5f, 17}, a.brown, a.w(1.05f));
      break;
    case Icon::Elevation:
      pen.polygon({{3, 11}, {9.5f, 5}, {16, 11}, {16, 20}, {3, 20}}, a.paper, a.dark, a.w());
      pen.segment({3, 11}, {16, 11}, a.slate, a.w(1.05f));
      pen.rect({8, 14}, {11, 20}, 0, kNone, a.blue, a.w(1.1f));
      // Painted after the wall and the door, so the thicker ground line lies over their bottom
      // edges.
      pen.segment({1.5f, 20}, {22.5f, 20}, a.dark, a.w(1.45f));
      pen.segment({20, 17}, {20, 9}, a.teal, a.w(1.3f));
      // The shaft ends at y = 9, inside the arrowhead whose base is at 10, so no gap shows between
      // them.
      pen.polygon({{17.8f, 10}, {20, 6.5f}, {22.2f, 10}}, a.teal, a.teal, a.w(0.6f));
      break;
    case Icon::Legend:
      for (int i = 0; i < 3; ++i) {
        // Rows start at y = 5, 11 and 17; a swatch is 4 units high and its line runs through the
        // middle, at y + 2.
        const float y = 5 + 6.0f * i;
        const Colour edge = i == 0 ? a.blue : (i == 1 ? a.teal : a.brown);
        pen.rect({3, y}, {8, y + 4}, 0, a.paper, edge, a.w(1.1f));
        pen.segment({10.5f, y + 2}, {21, y + 2}, a.dark, a.w(1.2f));
      }
      break;
    default: break;
  }
}

}  // namespace dorvek::icon_detail
