// Building elements drawn as small isometric solids: faces in role colours
// (top, front, side, blue, glass, timber) outlined in the ink, with fine
// detail lines (brick joints, transoms) where the icon is large enough.

#include "src/ui/icon_pen.hpp"

namespace dorvek::icon_detail {
namespace {

// Roles, not fixed colours: Element::fill turns each into either its own colour or a tint of the
// ink.
enum class Face { Top, Front, Side, Blue, Glass, Timber };

Colour role_colour(Face f) {
  switch (f) {
    case Face::Top: return Colour::rgb(241, 246, 250);
    case Face::Front: return Colour::rgb(200, 214, 228);
    case Face::Side: return Colour::rgb(154, 176, 199);
    case Face::Blue: return Colour::rgb(157, 190, 223);
    case Face::Glass: return Colour::rgb(169, 218, 217);
    case Face::Timber: return Colour::rgb(235, 192, 144);
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// What one icon needs while it is painted. Points are in units of a 24 by 24 grid. It is filled as
// an aggregate in paint_element_icon, so the order of the fields must match the initialiser there.
struct Element {
  Pen pen;
  float outline;
  bool accent;
  bool detail;

  Colour fill(Face f) const {
    const Colour c = role_colour(f);
    if (accent) return c;
    // Darker roles give stronger tints of the ink: opacity 270 - mean.
    const int mean = (c.r + c.g + c.b) / 3;
    // Top has mean 245 and gets 25 / 255, about 0.10; Side has 176 and gets 94 / 255, about 0.37.
    // Starting from 270 instead of 255 keeps the lightest face visible. Blue and Timber both have
    // mean 190, so they look alike when tinted.
    return pen.ink().scaled((270 - mean) / 255.0);
  }
  void face(Face f, std::initializer_list<P> pts) const {
    pen.polygon(pts, fill(f), pen.ink(), outline);
  }
  // Drops the line without a trace on small icons, so a shape must stay readable without any of
  // these.
  void detail_line(P a, P b) const {
    if (detail) pen.segment(a, b, pen.ink().scaled(0.64), 0.75f * pen.unit());
  }
  // Drawn at every size with the outline's width, for lines the shape depends on.
  void ink_line(std::initializer_list<P> pts) const { pen.polyline(pts, pen.ink(), outline); }
};

// A point on the front face of the wall block (7, 9)-(21, 4)-(21, 16.5)-(7, 21.5):
// x along the wall, h downwards from its top edge.
P wall_front(float x, float h) { return {x, 9 - (x - 7) * 5.0f / 14 + h}; }

// Leaves the front face to the caller, which paints it whole or in pieces round a hole. The Wall
// case holds the same two faces as its own literals, so a change here has to be repeated there.
void wall_block_top_and_end(const Element& e) {
  e.face(Face::Top, {{3, 7}, {17, 2}, {21, 4}, {7, 9}});
  e.face(Face::Side, {{3, 7}, {7, 9}, {7, 21.5f}, {3, 19.5f}});
}

// A diamond 18 units wide and 8 high centred on (12, top), with its two near sides dropping by
// thick. With top 16 and thick 2.5 the lowest point is 16 + 4 + 2.5 = 22.5, still inside the 24
// unit grid.
void slab(const Element& e, float top, float thick) {
  e.face(Face::Top, {{3, top}, {12, top - 4}, {21, top}, {12, top + 4}});
  e.face(Face::Front, {{3, top}, {12, top + 4}, {12, top + 4 + thick}, {3, top + thick}});
  e.face(Face::Side, {{12, top + 4}, {21, top}, {21, top + thick}, {12, top + 4 + thick}});
}

}  // namespace

// Nothing sorts the faces by depth: a later face covers an earlier one, so the order of calls
// within each case is part of the picture.
void paint_element_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink) {
  ImVec2 origin;
  float s = 0;
  centred_square(min, max, origin, s);
  const float u = s / 24;
  const Element e{Pen(draw, origin, u, ink), std::max(1.05f * u, 0.72f), bluish(ink) && s >= 18,
                  s >= 21};
  switch (icon) {
    case Icon::Wall:
      e.face(Face::Top, {{3, 7}, {17, 2}, {21, 4}, {7, 9}});
      e.face(Face::Side, {{3, 7}, {7, 9}, {7, 21.5f}, {3, 19.5f}});
      e.face(Face::Front, {{7, 9}, {21, 4}, {21, 16.5f}, {7, 21.5f}});
      // The joints run parallel to the top edge, 4.1 and 8.3 units below it. The three upright
      // joints below span one course each and are staggered.
      e.detail_line({7, 13.1f}, {21, 8.1f});
      e.detail_line({7, 17.3f}, {21, 12.3f});
      e.detail_line({15, 6.1f}, {15, 10.25f});
      e.detail_line({11, 11.7f}, {11, 15.9f});
      e.detail_line({17, 13.75f}, {17, 17.9f});
      break;
    case Icon::Door:
      e.face(Face::Top, {{6, 4}, {16, 2}, {19, 3}, {9, 5}});
      e.face(Face::Front, {{16, 2}, {19, 3}, {19, 20}, {16, 21}});
      // The first point is repeated at the end to close the frame. The leaf painted next shares
      // its edge at x = 9.
      e.ink_line({{9, 21.5f}, {9, 5}, {16, 3}, {16, 21}, {9, 21.5f}});
      e.face(Face::Timber, {{9, 5}, {4, 7.5f}, {4, 22.5f}, {9, 21.5f}});
      e.pen.dot({5.6f, 14.5f}, 0.74f, ink);
      e.detail_line({2, 22.5f}, {9, 21.5f});
      break;
    case Icon::Window:
      wall_block_top_and_end(e);
      e.face(Face::Front, {{7, 9}, {21, 4}, {21, 16.5f}, {7, 21.5f}});
      // Painted after the front, since the glass lies over it rather than in a hole.
      e.face(Face::Glass,
             {wall_front(9, 2), wall_front(19, 2), wall_front(19, 9.5f), wall_front(9, 9.5f)});
      // The bar stands at the middle of the pane, x from 9 to 19. Its top is 9 - 7 * 5 / 14 + 2 =
      // 8.5.
      e.ink_line({wall_front(14, 2), wall_front(14, 9.5f)});
      e.detail_line(wall_front(9, 5), wall_front(19, 5));
      break;
    case Icon::Component:
      // The base goes first so that the box standing on it hides part of its top.
      slab(e, 16, 2.5f);
      e.face(Face::Top, {{12, 3}, {17, 5.5f}, {12, 8}, {7, 5.5f}});
      e.face(Face::Blue, {{7, 5.5f}, {12, 8}, {12, 15}, {7, 12.5f}});
      e.face(Face::Side, {{12, 8}, {17, 5.5f}, {17, 12.5f}, {12, 15}});
      break;
    case Icon::Column:
      slab(e, 16, 2.5f);
      e.face(Face::Front, {{9, 5.5f}, {12, 7}, {12, 17}, {9, 15.5f}});
      e.face(Face::Side, {{12, 7}, {15, 5.5f}, {15, 15.5f}, {12, 17}});
      e.face(Face::Top, {{9, 5.5f}, {12, 4}, {15, 5.5f}, {12, 7}});
      break;
    case Icon::Roof:
      e.face(Face::Front, {{3, 13}, {8, 7}, {13, 13}, {13, 21}, {3, 21}});
      e.face(Face::Side, {{13, 13}, {21, 10}, {21, 18}, {13, 21}});
      // The roof planes come after the walls, so their overhang covers the wall tops.
      e.face(Face::Top, {{2, 13.5f}, {8, 6.5f}, {16, 3.5f}, {10, 10.5f}});
      e.face(Face::Blue, {{8, 6.5f}, {16, 3.5f}, {22, 10}, {14, 13}});
      e.detail_line({5, 11}, {12, 7.5f});
      break;
    case Icon::Ceiling:
      // Built from the bottom up: the lower panel, the hangers, then the upper slab. The hangers
      // end on the panel's near edge, which at x = 5 lies at 17 + 2 * 3.5 / 9, about 17.8.
      e.face(Face::Blue, {{3, 17}, {12, 13.5f}, {21, 17}, {12, 20.5f}});
      e.detail_line({6, 18.2f}, {15, 14.7f});
      e.detail_line({9, 19.4f}, {18, 15.9f});
      e.detail_line({6, 15.8f}, {15, 19.3f});
      e.ink_line({{5, 9}, {5, 17.8f}});
      e.ink_line({{19, 9}, {19, 17.8f}});
      e.face(Face::Top, {{3, 6}, {12, 2.5f}, {21, 6}, {12, 9.5f}});
      e.face(Face::Front, {{3, 6}, {12, 9.5f}, {12, 11}, {3, 7.5f}});
      e.face(Face::Side, {{12, 9.5f}, {21, 6}, {21, 7.5f}, {12, 11}});
      break;
    case Icon::Floor:
      e.face(Face::Top, {{2, 11}, {12, 6.5f}, {22, 11}, {12, 15.5f}});
      e.face(Face::Front, {{2, 11}, {12, 15.5f}, {12, 18.5f}, {2, 14}});
      e.face(Face::Side, {{12, 15.5f}, {22, 11}, {22, 14}, {12, 18.5f}});
      e.detail_line({7, 8.75f}, {17, 13.25f});
      e.detail_line({7, 13.25f}, {17, 8.75f});
      break;
    case Icon::CurtainWall:
      e.face(Face::Glass, {{7, 6}, {21, 2}, {21, 18}, {7, 22}});
      e.face(Face::Side, {{4, 7}, {7, 6}, {7, 22}, {4, 21}});
      // The two uprights split the width of 14 into thirds, and their ends follow the slope of the
      // glass, 4 units over 14.
      e.ink_line({{11.7f, 4.7f}, {11.7f, 20.7f}});
      e.ink_line({{16.3f, 3.3f}, {16.3f, 19.3f}});
      e.ink_line({{7, 14}, {21, 10}});
      e.detail_line({7, 10}, {21, 6});
      break;
    case Icon::Stair:
      // Four treads rise from (2, 20) to (14, 8) in steps of 4 by 4.
      for (int i = 0; i < 4; ++i) {
        const float x = 2 + 4.0f * i, y = 20 - 4.0f * i;
        e.face(Face::Top, {{x, y}, {x + 4, y}, {x + 6, y - 1.5f}, {x + 2, y - 1.5f}});
      }
      // Three risers join the four treads. The first goes from (6, 20) up to (6, 16), where the
      // second tread starts.
      for (int i = 0; i < 3; ++i) {
        const float x = 6 + 4.0f * i, y = 20 - 4.0f * i;
        e.face(Face::Blue, {{x, y}, {x, y - 4}, {x + 2, y - 5.5f}, {x + 2, y - 1.5f}});
      }
      e.face(Face::Front, {{2, 20}, {6, 20}, {6, 22.5f}, {2, 22.5f}});
      break;
    case Icon::Railing: {
      // Runs one unit below the top edge of the handrail, which is 2.5 high. The posts therefore
      // end inside the rail, and the rail painted after them hides their ends.
      const auto rail_y = [](float x) { return 13.5f - (x - 3) * 7.5f / 18; };
      for (float x : {5.0f, 10.0f, 15.0f, 20.0f})
        e.ink_line({{x, 21 - (x - 3) * 0.35f}, {x, rail_y(x)}});
      e.face(Face::Blue, {{3, 12.5f}, {21, 5}, {21, 7.5f}, {3, 15}});
      e.ink_line({{3, 19}, {21, 12.5f}});
      break;
    }
    case Icon::Room:
      // Floor first, then the two walls on its far edges. The near edges get a rim only 1.7 high,
      // so the inside stays in view.
      e.face(Face::Glass, {{3, 13}, {12, 9}, {21, 13}, {12, 17}});
      e.face(Face::Front, {{3, 13}, {12, 9}, {12, 4.5f}, {3, 8.5f}});
      e.face(Face::Top, {{12, 9}, {21, 13}, {21, 8.5f}, {12, 4.5f}});
      e.face(Face::Blue, {{3, 13}, {12, 17}, {12, 18.7f}, {3, 14.7f}});
      e.face(Face::Front, {{12, 17}, {21, 13}, {21, 14.7f}, {12, 18.7f}});
      e.pen.dot({12, 13}, 1.2f, ink);
      break;
    case Icon::Beam:
      // Lower flange, web, then upper flange, so each part covers what lies behind it; the near
      // end faces come last.
      e.face(Face::Top, {{3, 16}, {15, 10}, {19, 12}, {7, 18}});
      e.face(Face::Side, {{19, 12}, {19, 13.5f}, {7, 19.5f}, {7, 18}});
      e.face(Face::Blue, {{5, 9.5f}, {17, 3.5f}, {17, 11}, {5, 17}});
      e.face(Face::Top, {{3, 8}, {15, 2}, {19, 4}, {7, 10}});
      e.face(Face::Side, {{19, 4}, {19, 5.5f}, {7, 11.5f}, {7, 10}});
      e.face(Face::Front, {{3, 8}, {7, 10}, {7, 11.5f}, {3, 9.5f}});
      e.face(Face::Side, {{4.5f, 10.2f}, {5.5f, 10.7f}, {5.5f, 17.5f}, {4.5f, 17}});
      e.face(Face::Front, {{3, 16}, {7, 18}, {7, 19.5f}, {3, 17.5f}});
      break;
    case Icon::Opening:
      wall_block_top_and_end(e);
      // The front is four strips round a hole from x = 10 to 18 and 3 to 10 units below the top
      // edge. The hole itself is never filled with the front colour.
      e.face(Face::Front,
             {wall_front(7, 0), wall_front(21, 0), wall_front(21, 3), wall_front(7, 3)});
      e.face(Face::Front,
             {wall_front(7, 10), wall_front(21, 10), wall_front(21, 12.5f), wall_front(7, 12.5f)});
      e.face(Face::Front,
             {wall_front(7, 3), wall_front(10, 3), wall_front(10, 10), wall_front(7, 10)});
      e.face(Face::Front,
             {wall_front(18, 3), wall_front(21, 3), wall_front(21, 10), wall_front(18, 10)});
      e.face(Face::Timber,
             {wall_front(10, 9.2f), wall_front(18, 9.2f), wall_front(18, 10), wall_front(10, 10)});
      e.ink_line({wall_front(11.2f, 9.2f), wall_front(11.2f, 4.2f), wall_front(18, 4.2f)});
      break;
    // An icon without a case here draws nothing.
    default: break;
  }
}

}  // namespace dorvek::icon_detail
