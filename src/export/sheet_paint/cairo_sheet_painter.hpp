#pragma once

// The sheet painter on a cairo context: a PDF page, an SVG file or an
// image. Texts are drawn as the glyphs the sheet fonts laid out, with their
// characters attached, so a PDF embeds a subset of each face with the map
// back to Unicode and its texts can be searched and copied.

#include <memory>

#include <cairo/cairo.h>

#include "src/export/sheet_paint/sheet_painter.hpp"

namespace dorvek::sheet_paint {

class CairoSheetPainter final : public SheetPainter {
 public:
  // Draws into `cr` (not owned), whose current state it saves and restores
  // around each shape.
  CairoSheetPainter(cairo_t* cr, std::shared_ptr<const SheetFonts> fonts);
  ~CairoSheetPainter() override;

  void rectangle(Point min, Point max, std::optional<Rgba> fill,
                 std::optional<Stroke> outline) override;
  void segment(Point a, Point b, const Stroke& stroke) override;
  void dashed_line(std::span<const Point> points, const Stroke& stroke,
                   std::span<const double> pattern) override;
  void circle(Point centre, double radius, std::optional<Rgba> fill,
              std::optional<Stroke> outline) override;
  void text(const TextBlock& block, Point top_left, Rgba colour, double angle) override;
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) override;
  void push_clip(Point min, Point max) override;
  void pop_clip() override;
  const SheetFonts& fonts() const override { return *fonts_; }

 private:
  cairo_t* cr_;
  std::shared_ptr<const SheetFonts> fonts_;
  int clips_ = 0;
};

}  // namespace dorvek::sheet_paint
