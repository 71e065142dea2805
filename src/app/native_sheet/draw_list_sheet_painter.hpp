#pragma once

// The sheet painter on the window's draw list, for the sheet tab. Shapes
// become the toolkit's triangles; texts are set glyph by glyph where the
// sheet fonts' layout put them, so a text takes on screen the room it takes
// on paper, whatever the toolkit's own advances. A character the window's
// font atlas has not baked shows as the atlas' fallback glyph at its place.

#include <memory>

#include "src/export/sheet_paint/sheet_painter.hpp"

struct ImDrawList;
struct ImFont;

namespace dorvek::sheet_paint {

class DrawListSheetPainter final : public SheetPainter {
 public:
  // Draws into `list` with the toolkit font `font` (neither owned).
  DrawListSheetPainter(ImDrawList& list, ImFont& font, std::shared_ptr<const SheetFonts> fonts);
  ~DrawListSheetPainter() override;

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
  ImDrawList& list_;
  ImFont& font_;
  std::shared_ptr<const SheetFonts> fonts_;
  int clips_ = 0;
};

}  // namespace dorvek::sheet_paint
