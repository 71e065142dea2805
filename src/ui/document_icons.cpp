// Project-data and selection pictograms: sheets, cards and windows in paper,
// shade and sky with teal marks and a warm highlight. A neutral ink turns the
// fills into faint tints of the ink.

#include <array>

#include "src/ui/icon_pen.hpp"

namespace dorvek::icon_detail {
namespace {

// The pen, line width and fills that the drawing routines share, in units of a 24 by 24 grid. It
// is an aggregate filled by position in paint_document_icon, so the order of the members must
// match the initialiser there.
struct Document {
  Pen pen;
  float w;
  Colour paper, shade, sky, teal, highlight;

  void poly(std::initializer_list<P> pts, Colour fill) const {
    pen.polygon(pts, fill, pen.ink(), w);
  }
  void seg(P a, P b) const { pen.segment(a, b, pen.ink(), w); }
  // (a, b) is the left end of the upper bar, at the height of the strokes' tops. The strokes lean
  // 1.7 units left over their height of 8.1, and the lower bar is moved 0.6 left to follow that
  // slant.
  void hash_sign(float a, float b) const {
    seg({a + 3.3f, b}, {a + 1.6f, b + 8.1f});
    seg({a + 6.6f, b}, {a + 4.9f, b + 8.1f});
    seg({a, b + 2.6f}, {a + 8.3f, b + 2.6f});
    seg({a - 0.6f, b + 5.6f}, {a + 7.7f, b + 5.6f});
  }
  // The fold is painted second, over the sheet, and shares its cut edge from (14, 2.9) to (19,
  // 7.8).
  void folded_sheet(Colour fold) const {
    poly({{4.5f, 2.9f}, {14, 2.9f}, {19, 7.8f}, {19, 21}, {4.5f, 21}}, paper);
    poly({{14, 2.9f}, {19, 7.8f}, {14, 7.8f}}, fold);
  }
  // `size` is half the width of the mark around `at`: size 1.8 at (18, 18) runs from (16.2, 18)
  // through (17.4, 19.26) to (19.8, 16.74).
  void check_mark(P at, float size) const {
    pen.polyline({{at.x - size, at.y},
                  {at.x - size / 3, at.y + size * 0.7f},
                  {at.x + size, at.y - size * 0.7f}},
                 pen.ink(), w);
  }
};

void view_categories(const Document& d) {
  const std::array<Colour, 3> swatches{d.shade, d.sky, d.teal};
  for (int i = 0; i < 3; ++i) {
    const float y = 3 + 5.5f * i;
    d.pen.rect({3, y}, {17, y + 4}, 0, d.paper, d.pen.ink(), d.w);
    d.pen.rect({4.5f, y + 1}, {6.5f, y + 3}, 0, swatches[i], kNone, 0);
    d.seg({8.5f, y + 2}, {14.5f, y + 2});
  }
  // The eye overlaps the third row, which spans y = 14 to 18, and therefore has to be painted
  // after the loop.
  d.poly({{11, 18.5f},
          {13.5f, 16},
          {16.5f, 15},
          {19.5f, 16},
          {22, 18.5f},
          {19.5f, 21},
          {16.5f, 22},
          {13.5f, 21}},
         d.teal);
  d.pen.circle({16.5f, 18.5f}, 2, d.paper, kNone, 0);
  d.pen.dot({16.5f, 18.5f}, 1, d.pen.ink());
}

void publish_html(const Document& d) {
  d.pen.rect({2, 4}, {16, 18}, 0, d.paper, d.pen.ink(), d.w);
  d.seg({2, 7}, {16, 7});
  d.pen.dot({4, 5.5f}, 0.6f, d.pen.ink());
  d.pen.dot({6, 5.5f}, 0.6f, d.pen.ink());
  d.poly({{9, 9}, {13, 12.5f}, {9, 16}, {5, 12.5f}}, d.sky);
  d.pen.polyline({{20, 8}, {17, 13}, {20, 18}}, d.pen.ink(), d.w);
  // The circles come after the connecting line so that their fill lies over its ends and its bend.
  for (P n : {P{20, 8}, P{17, 13}, P{20, 18}}) d.pen.circle(n, 1.6f, d.teal, d.pen.ink(), d.w);
}

void project_parameters(const Document& d) {
  d.folded_sheet(d.shade);
  const std::array<float, 3> knobs{9.5f, 14, 8};
  // The sliders are at y = 10.5, 14 and 17.5; a knob's x must stay between the ends of its line, 7
  // and 16.5.
  for (int i = 0; i < 3; ++i) {
    const float y = 10.5f + 3.5f * i;
    d.seg({7, y}, {16.5f, y});
    d.pen.circle({knobs[i], y}, 1.3f, d.teal, d.pen.ink(), d.w);
  }
}

void project_info(const Document& d) {
  d.folded_sheet(d.shade);
  d.seg({7.3f, 7.5f}, {11.1f, 7.5f});
  d.seg({7.3f, 11}, {12.7f, 11});
  d.seg({7.3f, 14.5f}, {10.8f, 14.5f});
  // The badge reaches x = 22.1, past the sheet's right edge at 19, and is painted over that edge.
  d.pen.circle({17.1f, 16.3f}, 5, d.sky, d.pen.ink(), d.w);
  d.pen.dot({17.1f, 14}, 0.72f, d.pen.ink());
  d.seg({17.1f, 16}, {17.1f, 18.8f});
}

void select_by_code(const Document& d) {
  d.pen.rect({3, 3}, {21, 21}, 0, d.paper, d.pen.ink(), d.w);
  for (P c : {P{5, 5}, P{19, 5}, P{5, 19}}) {
    // The signs turn the corner's arms towards the middle: for (19, 5) they are -1 and 1, giving
    // arms to (19, 7.5) and (16.5, 5). The fourth corner is left free for the pointer below.
    const float sx = c.x < 12 ? 1.0f : -1.0f, sy = c.y < 12 ? 1.0f : -1.0f;
    d.pen.polyline({{c.x, c.y + 2.5f * sy}, c, {c.x + 2.5f * sx, c.y}}, d.pen.ink(), d.w);
  }
  d.hash_sign(7.2f, 7.3f);
  d.poly({{16, 15}, {22.5f, 19}, {19.5f, 19.8f}, {18.5f, 22.5f}}, d.teal);
}

void selected_codes(const Document& d) {
  // The three cards are painted from back to front, each lower and further left, so the one with
  // the number sign ends on top.
  d.pen.rect({8, 2}, {21, 12}, 1, d.shade, d.pen.ink(), d.w);
  d.pen.rect({5.5f, 5}, {18.5f, 15.5f}, 1, d.sky, d.pen.ink(), d.w);
  d.pen.rect({3, 8.5f}, {16, 21}, 1, d.paper, d.pen.ink(), d.w);
  d.hash_sign(5.3f, 10.6f);
  d.pen.circle({18, 18}, 3.7f, d.teal, d.pen.ink(), d.w);
  d.check_mark({18, 18}, 1.8f);
}

void audit(const Document& d) {
  d.poly({{10, 3}, {17, 6.5f}, {10, 10}, {3, 6.5f}}, d.paper);
  d.poly({{3, 6.5f}, {10, 10}, {10, 17}, {3, 13.5f}}, d.shade);
  d.poly({{10, 10}, {17, 6.5f}, {17, 13.5f}, {10, 17}}, d.sky);
  // The handle starts about 4.95 units from the lens centre, just inside its radius of 5.1, so the
  // lens painted next joins it without a gap.
  d.seg({18.5f, 18.5f}, {22, 22});
  d.pen.circle({15, 15}, 5.1f, d.highlight, d.pen.ink(), d.w);
  d.check_mark({15, 15}, 2.2f);
}

void materials(const Document& d) {
  d.poly({{3, 13}, {12, 9}, {21, 13}, {12, 17}}, d.shade);
  d.poly({{3, 13}, {12, 17}, {12, 20}, {3, 16}}, d.shade);
  d.poly({{12, 17}, {21, 13}, {21, 16}, {12, 20}}, d.sky);
  d.pen.polyline({{3, 18.5f}, {12, 22.5f}, {21, 18.5f}}, d.pen.ink(), d.w);
  // The upper sheet reaches down to y = 13 while the slab's top begins at 9, so it must follow the
  // slab to lie over it.
  d.poly({{3, 9}, {12, 5}, {21, 9}, {12, 13}}, d.teal);
  d.poly({{9.5f, 5.2f}, {12, 4}, {14.5f, 5.2f}, {12, 6.4f}}, d.highlight);
}

using Routine = void (*)(const Document&);
// Indexed by tag - 91.
constexpr std::array<Routine, 8> kRoutines = {view_categories, publish_html,   project_parameters,
                                              project_info,    select_by_code, selected_codes,
                                              audit,           materials};

}  // namespace

// Works out the grid and the fills for the ink, then hands them to the routine chosen by the
// icon's number.
void paint_document_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink) {
  ImVec2 origin;
  float s = 0;
  centred_square(min, max, origin, s);
  const float u = s / 24;
  const bool accent = bluish(ink);
  // The line width has a floor of 0.8 pixels: at u = 0.5 the factor gives 0.575 and is raised. For
  // a neutral ink the fills grow stronger from paper, 0.08, to highlight, 0.42, which keeps
  // neighbouring faces distinct.
  const Document d{Pen(draw, origin, u, ink),
                   std::max(1.15f * u, 0.8f),
                   accent ? Colour::rgb(239, 245, 248) : ink.scaled(0.08),
                   accent ? Colour::rgb(187, 205, 219) : ink.scaled(0.22),
                   accent ? Colour::rgb(175, 205, 230) : ink.scaled(0.29),
                   accent ? Colour::rgb(157, 212, 211) : ink.scaled(0.34),
                   accent ? Colour::rgb(235, 193, 142) : ink.scaled(0.42)};
  // Icon 93 gives index 2, project_parameters. The table follows the numeric order of the
  // enumeration, so renumbering icons would pick other routines; a number outside 91 to 98 draws
  // nothing.
  const int index = static_cast<int>(icon) - 91;
  if (index >= 0 && index < static_cast<int>(kRoutines.size())) kRoutines[index](d);
}

}  // namespace dorvek::icon_detail
