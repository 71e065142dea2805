#pragma once

// Placing one text run of a sheet annotation on paper: from the view's model
// coordinates through the viewport's rotation, offset and scale to the paper
// position, alignment, height and angle the sheet's text painter draws with.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvek {

// How a placed view maps onto its sheet.
struct ViewportMapping {
  int view_rotation = 0;  // 0 none, 1 a quarter turn clockwise, else counter-clockwise
  int text_rotation = 0;  // 0 none; otherwise texts are drawn rotated
  double offset_x = 0;    // added to the view point before the extent is centred
  double offset_y = 0;
  double extent_centre_x = 0;  // centre of the view extent (view units)
  double extent_centre_y = 0;
  double scale = 1;              // paper units per view unit
  double viewport_centre_x = 0;  // centre of the viewport rectangle on paper
  double viewport_centre_y = 0;
};

// One run of an annotation's text.
struct SheetTextRun {
  double offset = 0;         // along the annotation's direction
  double second_offset = 0;  // across it
  std::uint32_t flags = 0;   // bits 0-1 horizontal, bits 10-11 vertical alignment
  std::optional<double> point_size;
  double other_size = 0;  // the size used when the run has no point size
  std::uint32_t colour = 0;
};

// Alignment codes of the painter: horizontal left 0, centre 1, right 2 plus
// vertical top 0, middle 256, bottom 512.
inline constexpr std::uint32_t kAlignMiddle = 256;
inline constexpr std::uint32_t kAlignBottom = 512;

// What the painter is asked to draw.
struct SheetTextPaint {
  float x = 0;  // paper, y grows downwards
  float y = 0;
  std::uint32_t align = 0;
  std::string_view text;
  float height = 0;
  std::uint32_t colour = 0;
  float angle = 0;  // radians
  friend bool operator==(const SheetTextPaint&, const SheetTextPaint&) = default;
};

// The sheet's text painter as the placement uses it.
class SheetTextPainter {
 public:
  virtual ~SheetTextPainter() = default;
  // Scales every text height (the zoom of the drawing).
  virtual float size_factor() const = 0;
  // Draws the text; its result is the placement's result.
  virtual bool paint_sheet_text(const SheetTextPaint& paint) = 0;
};

// The paint of a run at `base_x`, `base_y` along `direction` (its sign
// mirrors the horizontal alignment).
SheetTextPaint sheet_text_paint(const ViewportMapping& mapping, const SheetTextRun& run,
                                double base_x, double base_y, double direction,
                                std::string_view text, float size_factor);

// Hands that paint to the painter and returns what the painter returns.
bool place_sheet_text(SheetTextPainter& painter, const ViewportMapping& mapping,
                      const SheetTextRun& run, double base_x, double base_y, double direction,
                      std::string_view text);

}  // namespace dorvek
