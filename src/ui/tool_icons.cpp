// Structure, MEP, import and modify tools: light and mid grey-blue parts with
// accent strokes (blue, teal, orange). The two fills stay fixed light greys
// for a neutral ink; only the accents fall back to the ink.

#include <cmath>

#include "src/ui/icon_pen.hpp"

namespace dorvek::icon_detail {
namespace {

// The pen, stroke widths and colours one icon is painted with, made once per call and only read
// afterwards. Points are given in drawing units, each a twenty-fourth of the icon's width, while
// the three stroke widths are already scaled: at a width of 48 an open stroke is 2 and a circle's
// edge 1.6.
struct Tool {
  Pen pen;
  float closed, open, ring;  // stroke widths of closed outlines, open strokes, circles
  Colour light, mid, blue, teal, orange;

  // The outline takes the ink whatever the fill is, so a part filled with an accent still has an
  // ink edge.
  void poly(std::initializer_list<P> pts, Colour fill) const {
    pen.polygon(pts, fill, pen.ink(), closed);
  }
  void line(std::initializer_list<P> pts, Colour c) const { pen.polyline(pts, c, open); }
  void ring_at(P c, float r, Colour fill, Colour edge) const { pen.circle(c, r, fill, edge, ring); }
  // Strokes the shaft from p to q, then a head whose two wings start 3.2 units back from q and 1.8
  // to either side, the same size for a short or a long shaft. From (3, 17) to (21, 17) the
  // direction is (1, 0), so the wings start at (17.8, 18.8) and (17.8, 15.2).
  void arrow(P p, P q, Colour c) const {
    const float dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    // Equal ends give a zero direction instead of a division by zero; the head then shrinks to the
    // point q.
    const P d = len > 0 ? P{dx / len, dy / len} : P{0, 0};
    const P b{q.x - 3.2f * d.x, q.y - 3.2f * d.y};
    const P n{-d.y, d.x};
    pen.polyline({p, q}, c, pen.unit());
    pen.polyline({{b.x + 1.8f * n.x, b.y + 1.8f * n.y}, q, {b.x - 1.8f * n.x, b.y - 1.8f * n.y}}, c,
                 pen.unit());
  }
  // An isometric duct or tray box seen from its open end.
  void duct_box() const {
    // Top, side and front meet at (17, 9) and share their edges in pairs, so a corner moved in one
    // face has to move in its neighbours too.
    poly({{9, 5}, {21, 5}, {17, 9}, {5, 9}}, light);
    poly({{17, 9}, {21, 5}, {21, 13}, {17, 17}}, mid);
    poly({{5, 9}, {17, 9}, {17, 17}, {5, 17}}, light);
  }
  // The round body and end ring of the flexible duct, pipe and conduit.
  void round_body() const {
    // The body goes first: the end ring covers its left end, and the dot then lies on the ring's
    // light fill. The callers add their coloured strokes afterwards, on top of the body.
    poly({{8, 8}, {18, 4}, {21, 6}, {22, 9}, {21, 12}, {18, 14}, {8, 18}, {6, 13}}, mid);
    ring_at({7, 13}, 4, light, pen.ink());
    pen.dot({7, 13}, 2.3f, pen.ink());
  }
  // The part that the pinned and unpinned icons have in common; the needle hangs from the middle
  // of the head's lower edge at y = 12, and each icon adds its own mark over it.
  void pushpin() const {
    poly({{9, 3}, {12, 2}, {15, 3}, {14, 8}, {18, 12}, {6, 12}, {10, 8}}, light);
    line({{12, 12}, {12, 21}}, pen.ink());
  }
};

}  // namespace

// Paints one icon into the list, later shapes over earlier ones, so the order of calls within a
// case matters. Only the width of the box sets the scale: a box taller than it is wide is not
// filled, and a lower one is overrun. With an ink that does not count as bluish, blue, teal and
// orange all become the ink, so no icon may rely on colour alone to tell its parts apart.
void paint_tool_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink) {
  const float width = max.x - min.x;
  const bool accent = bluish_for_tools(ink);
  const Tool t{Pen(draw, min, width / 24, ink),
               width / 26,
               width / 24,
               width / 30,
               accent ? Colour::rgb(226, 235, 241) : Colour::rgb(236, 238, 239),
               accent ? Colour::rgb(169, 191, 206) : Colour::rgb(204, 208, 212),
               accent ? Colour::rgb(38, 115, 179) : ink,
               accent ? Colour::rgb(21, 128, 136) : ink,
               accent ? Colour::rgb(211, 112, 43) : ink};
  const Pen& pen = t.pen;
  switch (icon) {
    case Icon::Truss:
      t.poly({{2, 17}, {6, 7}, {18, 7}, {22, 17}, {18, 17}, {6, 17}}, t.light);
      t.line({{6, 17}, {8, 7}, {11, 17}, {13, 7}, {16, 17}, {18, 7}}, t.blue);
      break;
    case Icon::Brace:
      t.poly({{4, 4}, {20, 4}, {20, 20}, {4, 20}}, t.light);
      t.line({{4, 20}, {20, 4}}, t.blue);
      t.line({{4, 4}, {20, 20}}, ink);
      // The ring comes last to cover the point where the two diagonals cross.
      t.ring_at({12, 12}, 1.8f, t.light, ink);
      break;
    case Icon::BeamSystem:
      for (int i = 0; i < 3; ++i) {
        // The beams start at x = 3, 9 and 15, and the last one's far end reaches x = 23, close to
        // the box's edge at 24.
        const float x = 3 + 6.0f * i;
        t.poly({{x, 14}, {x + 6, 4}, {x + 8, 4}, {x + 2, 14}}, t.light);
        t.poly({{x, 14}, {x + 2, 14}, {x + 2, 16}, {x, 16}}, t.mid);
      }
      t.line({{2, 19}, {22, 19}}, t.blue);
      break;
    case Icon::Rebar:
      t.line({{4, 6}, {4, 16}, {20, 16}, {20, 6}}, ink);
      t.line({{6, 6}, {6, 14}, {18, 14}, {18, 6}}, t.blue);
      // The short ties run from 12.5 to 17.5 and so cross both bars, the blue one at y = 14 and
      // the ink one at y = 16.
      for (float x : {8.0f, 11.0f, 14.0f, 17.0f}) t.line({{x, 12.5f}, {x, 17.5f}}, ink);
      break;
    case Icon::AreaReinforcement:
      t.poly({{2, 18}, {8, 6}, {22, 6}, {16, 18}}, t.light);
      for (int i = 0; i < 4; ++i) {
        // These bars go 5 units across for 10 up, the slant of the mat's own sides (6 for 12).
        const float x = 7 + 3.5f * i;
        t.line({{x, 17}, {x + 5, 7}}, t.blue);
      }
      for (int i = 0; i < 3; ++i) {
        const float y = 9 + 3.0f * i;
        // Both ends move 1.5 to the left for every 3 down, which keeps them on the mat's slanted
        // sides: at y = 12 the bar runs from 5 to 19, exactly where the sides are.
        t.line({{6.5f - 1.5f * i, y}, {20.5f - 1.5f * i, y}}, ink);
      }
      break;
    case Icon::Connection:
      t.poly({{2, 10}, {12, 10}, {12, 15}, {2, 15}}, t.mid);
      t.poly({{12, 3}, {17, 3}, {17, 21}, {12, 21}}, t.light);
      // Painted after the beam and the column so that it lies across their joint at x = 12.
      t.poly({{9, 7}, {13.5f, 7}, {13.5f, 18}, {9, 18}}, t.light);
      t.ring_at({11.2f, 9.5f}, 1.2f, kNone, t.blue);
      t.ring_at({11.2f, 15.5f}, 1.2f, kNone, t.blue);
      break;
    case Icon::Plate:
      t.poly({{3, 12}, {12, 7}, {21, 12}, {12, 17}}, t.light);
      // The two lower edges of the top face are repeated 2 units further down to give the plate
      // its thickness.
      t.poly({{3, 12}, {12, 17}, {12, 19}, {3, 14}}, t.mid);
      t.poly({{12, 17}, {21, 12}, {21, 14}, {12, 19}}, t.mid);
      for (P h : {P{8, 12}, P{12, 9.8f}, P{16, 12}, P{12, 14.2f}})
        t.ring_at(h, 0.9f, kNone, t.blue);
      break;
    case Icon::Bolt:
      t.poly({{10, 9}, {14, 9}, {14, 21}, {10, 21}}, t.mid);
      t.poly({{8, 3}, {16, 3}, {18, 5}, {18, 7}, {16, 9}, {8, 9}, {6, 7}, {6, 5}}, t.light);
      t.line({{6, 6}, {18, 6}}, ink);
      for (float y : {12.0f, 15.0f, 18.0f}) t.line({{10, y + 1}, {14, y}}, t.blue);
      break;
    case Icon::Weld:
      t.poly({{4, 3}, {8, 3}, {8, 20}, {4, 20}}, t.mid);
      t.poly({{8, 16}, {21, 16}, {21, 20}, {8, 20}}, t.light);
      // The right angle sits at (8, 16), where the two plates meet, with a leg of 5 units along
      // each.
      t.poly({{8, 11}, {13, 16}, {8, 16}}, t.orange);
      t.line({{14, 9}, {17, 6}}, t.orange);
      t.line({{16, 12}, {20, 11}}, t.orange);
      break;
    case Icon::Duct:
      t.poly({{9, 5}, {21, 5}, {17, 9}, {5, 9}}, t.light);
      t.poly({{17, 9}, {21, 5}, {21, 13}, {17, 17}}, t.mid);
      // The duct's wall is what is left of an ink rectangle once a light one 1.5 units smaller on
      // each side is laid over it.
      pen.rect({3, 9}, {17, 17}, 0, ink, ink, t.closed);
      pen.rect({4.5f, 10.5f}, {15.5f, 15.5f}, 0, t.light, kNone, 0);
      t.line({{19, 7}, {19, 15}}, t.blue);
      break;
    case Icon::FlexDuct:
      t.round_body();
      for (int i = 0; i < 3; ++i) {
        // The ribs stand at x = 12, 15 and 18, each 1.2 higher than the one before, to follow the
        // body as it rises to the right.
        const float x = 12 + 3.0f * i;
        t.line({{x, 6.5f - i * 1.2f + 1}, {x + 1.5f, 15.5f - i * 1.2f}}, t.blue);
      }
      break;
    case Icon::AirTerminal:
      t.poly({{3, 7}, {13, 3}, {21, 6}, {11, 10}}, t.light);
      t.poly({{3, 7}, {11, 10}, {11, 13}, {3, 10}}, t.mid);
      t.poly({{11, 10}, {21, 6}, {21, 9}, {11, 13}}, t.mid);
      for (float x : {6.0f, 12.0f, 18.0f}) t.arrow({x, 13}, {x, 21}, t.teal);
      break;
    case Icon::Pipe:
      t.round_body();
      t.line({{10, 9.5f}, {19, 6}}, t.teal);
      break;
    case Icon::PlumbingFixture:
      t.poly({{10, 2}, {14, 2}, {14, 6}, {10, 6}}, t.light);
      t.poly({{3, 8}, {21, 8}, {20, 11}, {17, 14}, {12, 15}, {7, 14}, {4, 11}, {3, 8}}, t.light);
      t.poly({{6, 9.5f}, {18, 9.5f}, {16, 12}, {8, 12}}, t.mid);
      t.line({{9, 15}, {10, 21}, {14, 21}, {15, 15}}, ink);
      pen.dot({12, 11}, 1, t.teal);
      break;
    case Icon::CableTray:
      t.duct_box();
      for (int i = 0; i < 3; ++i) t.line({{8 + 3.0f * i, 8}, {12 + 3.0f * i, 5.5f}}, t.orange);
      break;
    case Icon::Conduit:
      t.round_body();
      t.line({{10, 9}, {15, 7}, {20, 6.5f}}, t.orange);
      t.line({{11, 12}, {16, 10}, {21, 9.5f}}, t.orange);
      break;
    case Icon::LightingFixture:
      t.poly({{3, 12}, {13, 8}, {21, 11}, {11, 15}}, t.light);
      t.poly({{3, 12}, {11, 15}, {11, 17}, {3, 14}}, t.mid);
      t.poly({{11, 15}, {21, 11}, {21, 13}, {11, 17}}, t.mid);
      t.line({{7, 10}, {12, 8}}, t.orange);
      t.line({{12, 12}, {17, 10}}, t.orange);
      t.line({{18, 17}, {21, 20}}, t.orange);
      break;
    case Icon::ImportModel:
    // Both imports share the sheet, its folded corner and the arrow; only the picture on the sheet
    // differs.
    case Icon::ImportDrawing:
      t.poly({{8, 2}, {17, 2}, {21, 6}, {21, 22}, {8, 22}}, t.light);
      t.line({{17, 2}, {17, 6}, {21, 6}}, ink);
      t.arrow({1, 12}, {10, 12}, t.blue);
      if (icon == Icon::ImportModel) {
        t.poly({{15, 11}, {18, 12.5f}, {15, 14}, {12, 12.5f}}, t.mid);
        t.line({{12, 12.5f}, {12, 16}, {15, 17.5f}, {18, 16}, {18, 12.5f}}, ink);
        t.line({{15, 14}, {15, 17.5f}}, ink);
      } else {
        t.line({{11.5f, 18}, {14, 14}, {16, 17}, {18.5f, 13}}, t.teal);
      }
      break;
    case Icon::AngularDimension:
      t.line({{4, 18}, {21, 18}}, ink);
      t.line({{4, 18}, {16, 5}}, ink);
      // An arc drawn as four chords: its points lie about 10 units from the vertex at (4, 18). The
      // third, (12.8, 13.2), is 8.8 across and 4.8 up, so 10.02 away.
      t.line({{14, 18}, {13.7f, 15.5f}, {12.8f, 13.2f}, {11.4f, 11.2f}, {9.6f, 9.8f}}, t.blue);
      t.ring_at({4, 18}, 1.3f, t.light, ink);
      break;
    case Icon::RadialDimension:
      t.ring_at({12, 12}, 8, t.light, ink);
      // The tip is 5.7 units across and 5.7 up from the centre, 8.06 away, and so touches the
      // circle of radius 8.
      t.arrow({12, 12}, {17.7f, 6.3f}, t.blue);
      t.ring_at({12, 12}, 1.2f, t.mid, ink);
      break;
    case Icon::Clash:
      t.poly({{3, 3}, {13, 3}, {13, 13}, {3, 13}}, t.mid);
      t.poly({{8, 8}, {18, 8}, {18, 18}, {8, 18}}, t.light);
      // Exactly the overlap of the two squares, 3 to 13 and 8 to 18 both ways; moving either
      // square means working this one out again.
      t.poly({{8, 8}, {13, 8}, {13, 13}, {8, 13}}, t.orange);
      t.line({{18, 18}, {22, 22}}, t.blue);
      t.ring_at({17, 17}, 2.5f, t.light, ink);
      break;
    case Icon::Ramp:
      t.poly({{2, 18}, {20, 8}, {22, 10}, {4, 20}}, t.light);
      t.poly({{20, 8}, {22, 10}, {22, 20}, {20, 18}}, t.mid);
      t.arrow({7, 16}, {16, 11}, t.blue);
      break;
    case Icon::Mirror:
      // The two triangles are reflections about x = 12, where the dashes run: 10 answers to 14 and
      // 3 to 21.
      t.poly({{3, 19}, {10, 19}, {10, 5}}, t.light);
      t.poly({{21, 19}, {14, 19}, {14, 5}}, t.mid);
      for (int i = 0; i < 4; ++i) t.line({{12, 3 + 5.0f * i}, {12, 6 + 5.0f * i}}, t.blue);
      break;
    case Icon::Array:
      for (int i = 0; i < 3; ++i) {
        const float x = 2 + 7.5f * i;
        t.poly({{x, 5}, {x + 5, 5}, {x + 5, 11}, {x, 11}}, i == 0 ? t.mid : t.light);
      }
      t.arrow({3, 17}, {21, 17}, t.blue);
      break;
    case Icon::Align:
      t.poly({{9, 3}, {20, 3}, {20, 9}, {9, 9}}, t.light);
      t.poly({{12, 13}, {21, 13}, {21, 19}, {12, 19}}, t.mid);
      t.arrow({12, 16}, {5, 16}, t.blue);
      t.line({{3, 2}, {3, 22}}, t.teal);
      break;
    case Icon::Split:
      t.poly({{2, 8}, {10, 8}, {10, 16}, {2, 16}}, t.mid);
      t.poly({{14, 8}, {22, 8}, {22, 16}, {14, 16}}, t.light);
      t.line({{12, 3}, {12, 9}, {10.5f, 11}, {13.5f, 13}, {12, 15}, {12, 21}}, t.blue);
      break;
    case Icon::TrimExtend:
      t.line({{3, 21}, {3, 6}, {18, 6}}, ink);
      t.line({{7, 21}, {7, 10}, {14, 10}}, ink);
      t.line({{14, 10}, {18, 10}}, t.blue);
      t.line({{18, 10}, {18, 6}}, t.blue);
      t.line({{20, 4}, {22, 2}}, t.blue);
      t.ring_at({18, 6}, 1.3f, t.light, ink);
      break;
    case Icon::Pin:
      t.pushpin();
      pen.dot({12, 6.5f}, 1.2f, t.blue);
      break;
    case Icon::Unpin:
      t.pushpin();
      t.line({{4, 20}, {20, 4}}, t.orange);
      break;
    // An icon without a case here adds nothing to the list.
    default: break;
  }
}

}  // namespace dorvek::icon_detail
