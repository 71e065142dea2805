#pragma once

// Internal to the icon painters: the drawing context of one pictogram (grid
// placement, ink, palette flags) and the four shape kinds the painters use:
// paths (open polylines and closed filled polygons), line segments, circles
// and rounded rectangles.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include <imgui.h>

#include "src/ui/icon.hpp"

namespace dorvek::icon_detail {

// A colour with its alpha premultiplied, as the palette rules are stated:
// "C x k" scales all four channels, alpha included.
struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  static constexpr Colour rgb(int r, int g, int b) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b), 255};
  }
  static Colour from_imgui(ImU32 c);  // straight alpha in, premultiplied out
  ImU32 to_imgui() const;             // premultiplied in, straight alpha out
  // Each channel times k, to the nearest integer (halves upward), held to 0..255.
  Colour scaled(double k) const;
  bool transparent() const { return a == 0; }
  bool operator==(const Colour&) const = default;
};

inline constexpr Colour kNone{};

// "Bluish" inks select a family's coloured palette.
inline bool bluish(Colour ink) { return ink.b > std::min(ink.r + 20, 255); }
inline bool bluish_for_tools(Colour ink) { return int(ink.b) - int(ink.r) >= 20; }

struct P {
  float x, y;
};

class Pen {
 public:
  Pen(ImDrawList& draw, ImVec2 origin, float unit, Colour ink)
      : draw_(draw), origin_(origin), unit_(unit), ink_(ink) {}

  float unit() const { return unit_; }
  Colour ink() const { return ink_; }
  ImVec2 at(P p) const { return {origin_.x + p.x * unit_, origin_.y + p.y * unit_}; }

  // Closed polygon: filled (any simple polygon, convex or not), then outlined.
  void polygon(std::initializer_list<P> points, Colour fill, Colour line, float width) const;
  void polyline(std::initializer_list<P> points, Colour line, float width) const;
  void segment(P a, P b, Colour line, float width) const;
  // Radius in grid units.
  void circle(P centre, float radius, Colour fill, Colour line, float width) const;
  // Corner radius in interface points (0 or 1), not scaled with the icon.
  void rect(P a, P b, float corner, Colour fill, Colour line, float width) const;
  void dot(P centre, float radius, Colour fill) const { circle(centre, radius, fill, kNone, 0); }
  // The 270-degree arc of the rotate, undo and redo icons (21 points).
  void arc270(Colour line, float width) const;

 private:
  ImDrawList& draw_;
  ImVec2 origin_;
  float unit_;
  Colour ink_;
};

// Grid point i of the 270-degree arc.
P arc_point(int i);

// Family painters, each with its own placement, palette and strokes.
void paint_shell_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink);
void paint_element_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink);
void paint_annotation_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink);
void paint_tool_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink);
void paint_site_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink);
void paint_document_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink);

// The square of side min(w, h) centred in the rectangle.
inline void centred_square(ImVec2 min, ImVec2 max, ImVec2& origin, float& side) {
  const float w = max.x - min.x, h = max.y - min.y;
  side = std::min(w, h);
  origin = {(min.x + max.x) / 2 - side / 2, (min.y + max.y) / 2 - side / 2};
}

}  // namespace dorvek::icon_detail
