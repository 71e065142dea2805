// List rows' fills and dotted leaders as textured quads, a column of rows
// sharing one fill, against each row painted with the toolkit's own
// rectangle and lines: pixel for pixel at the whole-pixel positions rows are
// laid out at, alone and stacked as the property rows stack them.

#include <cstdlib>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "src/ui/dotted_row.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/screen_test_support.hpp"

namespace dorvek {
namespace {

constexpr int kWidth = 96, kHeight = 48;
constexpr ImU32 kWindow = IM_COL32(240, 240, 240, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kHover = IM_COL32(246, 250, 255, 255);
constexpr ImU32 kDots = IM_COL32(202, 208, 214, 255);

struct Row {
  ImVec2 min, max;
  ImU32 fill;
  // Drawn after the row, over the top of the next one, whose fill hides it.
  bool mark_below = false;
  // Painted under this clip rectangle instead of the list's own.
  std::optional<ImVec4> clip = std::nullopt;
};

void paint_rows(const std::vector<Row>& rows) {
  // Not a window's list: its clipping would hide the picture's edges.
  ImDrawList& draw = *ImGui::GetForegroundDrawList();
  draw.AddRectFilled({0, 0}, {kWidth, kHeight}, kWindow);
  DottedRows painter;
  for (const Row& row : rows) {
    if (row.clip) draw.PushClipRect({row.clip->x, row.clip->y}, {row.clip->z, row.clip->w});
    painter.paint(draw, row.min, row.max, row.fill, kDots);
    if (row.clip) draw.PopClipRect();
    painter.row_done();
    if (row.mark_below)
      draw.AddRectFilled({row.min.x + 10, row.max.y}, {row.min.x + 30, row.max.y + 6},
                         IM_COL32(40, 40, 40, 255));
  }
}

RgbaImage rows_picture(OffscreenFrame& frame, const std::vector<Row>& rows, bool texture) {
  set_dotted_row_texture_enabled(texture);
  RgbaImage picture = frame.render(kWidth, kHeight, [&] { paint_rows(rows); }, {{}});
  set_dotted_row_texture_enabled(true);
  return picture;
}

// Pixels whose colour differs by more than one step in any channel.
int differing_pixels(const RgbaImage& a, const RgbaImage& b) {
  int differing = 0;
  for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4)
    for (std::size_t ch = 0; ch < 3; ++ch)
      if (std::abs(a.pixels[i + ch] - b.pixels[i + ch]) > 1) {
        ++differing;
        break;
      }
  return differing;
}

// Pixels of the dots' red, half or whole, over white.
int dotted_pixels(const RgbaImage& a) {
  int dotted = 0;
  for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4)
    if (a.pixels[i] < 235) ++dotted;
  return dotted;
}

TEST(DottedRowScreenTest, TheQuadsGiveThePixelsOfTheToolkitShapes) {
  OffscreenFrame* frame = screen_test::offscreen_frame();
  if (!frame) GTEST_SKIP() << "no display to draw on (run under Xvfb)";
  struct Case {
    const char* what;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"a row from the picture's left edge", {{{0, 0}, {90, 20}, kWhite}}},
      {"ending inside the first dash of a period", {{{5, 4}, {78, 24}, kWhite}}},
      {"ending inside the second dash", {{{3, 4}, {66, 24}, kWhite}}},
      {"shorter than one period", {{{40, 4}, {44, 24}, kWhite}}},
      {"reaching past the picture", {{{-10, 26}, {120, 46}, kWhite}}},
      {"three rows stacked, the middle one hovered",
       {{{4, 2}, {92, 16}, kWhite}, {{4, 16}, {92, 30}, kHover}, {{4, 30}, {92, 44}, kWhite}}},
      {"a column of rows",
       {{{4, 2}, {92, 12}, kWhite},
        {{4, 12}, {92, 22}, kWhite},
        {{4, 22}, {92, 32}, kWhite},
        {{4, 32}, {92, 42}, kWhite}}},
      {"a column broken by a gap and by a narrower row",
       {{{4, 2}, {92, 12}, kWhite},
        {{4, 14}, {92, 24}, kWhite},
        {{4, 24}, {80, 34}, kWhite},
        {{4, 34}, {92, 44}, kWhite}}},
      {"the next row under a narrower clip rectangle",
       {{{4, 2}, {92, 16}, kWhite}, {{4, 16}, {92, 30}, kWhite, false, ImVec4(4, 16, 50, 30)}}},
      {"something drawn between two rows",
       {{{4, 2}, {92, 16}, kWhite, true},
        {{4, 16}, {92, 30}, kWhite, true},
        {{4, 30}, {92, 44}, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RgbaImage shapes = rows_picture(*frame, c.rows, false);
    const RgbaImage quads = rows_picture(*frame, c.rows, true);
    ASSERT_EQ(quads.pixels.size(), shapes.pixels.size());
    EXPECT_GT(dotted_pixels(shapes), 0);
    EXPECT_EQ(differing_pixels(quads, shapes), 0);
  }
}

TEST(DottedRowScreenTest, AnEmptyOrReversedSpanPaintsNothing) {
  OffscreenFrame* frame = screen_test::offscreen_frame();
  if (!frame) GTEST_SKIP() << "no display to draw on (run under Xvfb)";
  const RgbaImage nothing = rows_picture(*frame, {}, true);
  for (const float right : {30.0f, 20.0f}) {
    SCOPED_TRACE(right);
    EXPECT_EQ(
        differing_pixels(rows_picture(*frame, {{{30, 4}, {right, 24}, kWhite}}, true), nothing), 0);
  }
}

}  // namespace
}  // namespace dorvek
