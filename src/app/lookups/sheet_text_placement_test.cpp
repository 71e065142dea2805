/*
 * Checks the paint of a text run in three parts: alignment with angle, paper position, and the
 * hand-over to a painter. The first two call sheet_text_paint directly, on default mappings and
 * runs changed only where a case needs it. The last goes through place_sheet_text with a painter
 * that stores what it is given and answers as it is told.
 */
#include "src/app/lookups/sheet_text_placement.hpp"

#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(SheetTextPaint, AlignmentCodes) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    double direction;
    int text_rotation;
    std::uint32_t align;
  };
  // A turned code is 514 minus the unturned one, so left top (0) becomes right bottom (514).
  const Case cases[] = {
      {"left top", 0x0, 1, 0, 0},
      {"centre", 0x1, 1, 0, 1},
      {"right bottom", 0x2 | 0x800, 1, 0, 514},
      {"bits 0-1 both set read as left", 0x3 | 0x400, 1, 0, 256},
      {"bits 10-11 both set read as top", 0xC02, 1, 0, 2},
      {"negative direction mirrors right to left", 0x2, -1, 0, 0},
      {"negative direction mirrors left to right", 0x400, -1, 0, 258},
      {"text rotation 2 keeps the code", 0x2 | 0x400, 1, 2, 258},
      {"text rotation 1 turns the code", 0x2 | 0x400, 1, 1, 514 - 258},
      {"text rotation 3 turns the code", 0x0, 1, 3, 514},
  };
  for (const Case& c : cases) {
    ViewportMapping mapping;
    mapping.text_rotation = c.text_rotation;
    SheetTextRun run;
    run.flags = c.flags;
    const SheetTextPaint paint = sheet_text_paint(mapping, run, 0, 0, c.direction, "A", 1);
    EXPECT_EQ(paint.align, c.align) << c.name;
    EXPECT_EQ(paint.angle, c.text_rotation == 0 ? 0.0f : static_cast<float>(-std::numbers::pi / 2))
        << c.name;
  }
}

// Without rotation x is (3 + 10 - 1) * 2 + 100 = 124 and y is (2 - (4 + 20)) * 2 + 50 = 6. Whole
// numbers this small are exact in float, so plain equality works. Rotation 7 stands for the values
// other than 0 and 1, which all turn the other way.
TEST(SheetTextPaint, PaperPositionThroughRotationOffsetAndScale) {
  // The run lies at (base x + direction * 2, base y + 1) = (3, 4) in the view.
  struct Case {
    const char* name;
    int view_rotation;
    float x, y;
  };
  // x: (vx + 10 - 1) * 2 + 100; y: (2 - (vy + 20)) * 2 + 50.
  const Case cases[] = {
      {"no rotation", 0, 124, 6},    // (3, 4)
      {"quarter turn", 1, 126, 20},  // (4, -3)
      {"other turn", 7, 110, 8},     // (-4, 3)
  };
  for (const Case& c : cases) {
    ViewportMapping mapping;
    mapping.view_rotation = c.view_rotation;
    mapping.offset_x = 10;
    mapping.offset_y = 20;
    mapping.extent_centre_x = 1;
    mapping.extent_centre_y = 2;
    mapping.scale = 2;
    mapping.viewport_centre_x = 100;
    mapping.viewport_centre_y = 50;
    SheetTextRun run;
    run.offset = 2;
    run.second_offset = 1;
    const SheetTextPaint paint = sheet_text_paint(mapping, run, 1, 3, 1, "A", 1);
    EXPECT_EQ(paint.x, c.x) << c.name;
    EXPECT_EQ(paint.y, c.y) << c.name;
  }
}

// The stored paints hold views of their texts, so a test must pass text that lives as long as the
// painter, such as a literal.
class RecordingPainter : public SheetTextPainter {
 public:
  float size_factor() const override { return 2.0f; }
  bool paint_sheet_text(const SheetTextPaint& paint) override {
    painted.push_back(paint);
    return result;
  }
  std::vector<SheetTextPaint> painted;
  bool result = true;
};

TEST(PlaceSheetText, HeightColourAndThePaintersResult) {
  RecordingPainter painter;
  SheetTextRun run;
  // Both sizes are set to show that the point size wins: the height is about 28.2, where the other
  // size would give 178.
  run.point_size = 10;
  run.other_size = 100;
  run.colour = 0x123456;
  EXPECT_TRUE(place_sheet_text(painter, {}, run, 0, 0, 1, "Лист"));
  run.point_size.reset();
  painter.result = false;
  EXPECT_FALSE(place_sheet_text(painter, {}, run, 0, 0, 1, "Лист"));
  ASSERT_EQ(painter.painted.size(), 2u);
  // The code multiplies in another order, but doubling is exact in binary, so both round to the
  // same value.
  EXPECT_EQ(painter.painted[0].height, static_cast<float>(2.0 * 10 * 1.411111111111111));
  EXPECT_EQ(painter.painted[1].height, static_cast<float>(2.0 * 100 * 0.89));
  EXPECT_EQ(painter.painted[0].colour, 0x123456u);
  EXPECT_EQ(painter.painted[0].text, "Лист");
}

}  // namespace
}  // namespace dorvek
