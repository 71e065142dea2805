/*
 * Works out where and how one text run is drawn on paper and hands the result to the painter.
 * place_sheet_text asks the painter for its size factor, has sheet_text_paint build the paint and
 * returns the painter's answer. The position takes the view rotation first, then offset, centring
 * and scale.
 */
#include "src/app/lookups/sheet_text_placement.hpp"

#include <numbers>

#include "src/app/lookups/viewport_points.hpp"

namespace dorvek {
namespace {

// Point sizes to paper millimetres (25.4 / 18), and the paper height of a
// run that carries its size in the annotation's own units.
constexpr double kPointSizeScale = 1.411111111111111;
constexpr double kOtherSizeScale = 0.89;

// A field with both bits set falls to its default, left or top. A negative direction swaps 0 and 2
// and leaves centre at 1, so flags 0x400 with direction -1 give 2 + 256 = 258.
std::uint32_t alignment_code(std::uint32_t flags, double direction) {
  std::uint32_t horizontal = 0;
  switch (flags & 0x3) {
    case 1: horizontal = 1; break;
    case 2: horizontal = 2; break;
    default: horizontal = 0; break;
  }
  // A run written against the direction reads from its other end.
  if (direction < 0) horizontal = 2 - horizontal;
  std::uint32_t vertical = 0;
  switch (flags & 0xC00) {
    case 1024: vertical = kAlignMiddle; break;
    case 2048: vertical = kAlignBottom; break;
    default: vertical = 0; break;
  }
  return horizontal + vertical;
}

}  // namespace

SheetTextPaint sheet_text_paint(const ViewportMapping& mapping, const SheetTextRun& run,
                                double base_x, double base_y, double direction,
                                std::string_view text, float size_factor) {
  const auto [x, y] = viewport_quarter_turn(
      mapping.view_rotation, {base_x + direction * run.offset, base_y + run.second_offset});

  SheetTextPaint paint;
  paint.align = alignment_code(run.flags, direction);
  // Subtracting from 514, right plus bottom, mirrors both parts at once: 258 (right middle)
  // becomes 256 (left middle). Rotation 2 gets the same angle but keeps its code.
  if (mapping.text_rotation != 0) {
    paint.angle = static_cast<float>(-std::numbers::pi / 2);
    if (mapping.text_rotation != 2) paint.align = 514 - paint.align;
  }
  paint.x = static_cast<float>((x + mapping.offset_x - mapping.extent_centre_x) * mapping.scale +
                               mapping.viewport_centre_x);
  // Paper y grows downwards.
  paint.y = static_cast<float>((mapping.extent_centre_y - (y + mapping.offset_y)) * mapping.scale +
                               mapping.viewport_centre_y);
  // A point size of zero still wins, since only its presence is tested.
  const double size =
      run.point_size ? *run.point_size * kPointSizeScale : run.other_size * kOtherSizeScale;
  paint.height = static_cast<float>(static_cast<double>(size_factor) * size);
  // The paint only views the text, so the characters must outlive it.
  paint.text = text;
  paint.colour = run.colour;
  return paint;
}

bool place_sheet_text(SheetTextPainter& painter, const ViewportMapping& mapping,
                      const SheetTextRun& run, double base_x, double base_y, double direction,
                      std::string_view text) {
  return painter.paint_sheet_text(
      sheet_text_paint(mapping, run, base_x, base_y, direction, text, painter.size_factor()));
}

}  // namespace dorvek
