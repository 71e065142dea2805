#pragma once

// The operations a native sheet is drawn with, one interface for every
// target: the window's draw list and cairo (PDF pages, SVG files). Points
// are in the target's units (pixels on screen, points on a page) with y
// growing downwards. Texts are laid out once by the sheet fonts, so a text
// has the same size and line breaks on screen and on paper.

#include <cstdint>
#include <optional>
#include <span>

#include "src/export/sheet_paint/sheet_text.hpp"

namespace dorvek::sheet_paint {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Stroke {
  double width = 0;
  Rgba colour;
};

struct MeshVertex {
  Point at;
  Rgba colour;
};

class SheetPainter {
 public:
  virtual ~SheetPainter() = default;

  // Square corners; a fill, an outline, both or neither.
  virtual void rectangle(Point min, Point max, std::optional<Rgba> fill,
                         std::optional<Stroke> outline) = 0;
  virtual void segment(Point a, Point b, const Stroke& stroke) = 0;
  // A polyline drawn with dashes and gaps in turn, `pattern` holding
  // (dash, gap) lengths; an empty pattern or one without a positive length
  // draws it solid.
  virtual void dashed_line(std::span<const Point> points, const Stroke& stroke,
                           std::span<const double> pattern) = 0;
  virtual void circle(Point centre, double radius, std::optional<Rgba> fill,
                      std::optional<Stroke> outline) = 0;
  // A laid-out text with its top-left corner at `top_left`, turned about
  // that corner by `angle` radians (positive turns clockwise on the page,
  // as y grows downwards).
  virtual void text(const TextBlock& block, Point top_left, Rgba colour, double angle) = 0;
  // Triangles given by index triples into `vertices`; an index past the
  // vertices drops its triangle.
  virtual void mesh(std::span<const MeshVertex> vertices,
                    std::span<const std::uint32_t> indices) = 0;
  // Clips every later shape to the intersection of the current clip and
  // the rectangle, until the matching pop.
  virtual void push_clip(Point min, Point max) = 0;
  virtual void pop_clip() = 0;

  // The text layout both back ends draw: the sheet fonts' metrics.
  virtual const SheetFonts& fonts() const = 0;
  TextBlock layout_text(std::string_view text, double size,
                        std::optional<double> wrap_width = std::nullopt) const {
    return fonts().layout(text, size, wrap_width);
  }
};

}  // namespace dorvek::sheet_paint
