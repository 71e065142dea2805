/*
 * Paints into the foreground draw list of a Dear ImGui frame and judges the result by the vertices
 * that were added, with no renderer attached. The fixture opens the sheet fonts, builds the atlas,
 * starts a frame and notes how many vertices the list already holds. The tests then compare the
 * box or count of the new vertices with the shared layout's measure or with hand-worked
 * coordinates.
 */
#include "src/app/native_sheet/draw_list_sheet_painter.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/i18n/language.hpp"
#include "src/ui/interface_fonts.hpp"

namespace dorvek::sheet_paint {
namespace {

class DrawListPainter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping happens before a context is created, which is why `TearDown` first asks whether
    // there is one.
    for (const FontFace& face : proportional_faces())
      if (!std::filesystem::exists(face.path))
        GTEST_SKIP() << "the font packages are not installed";
    auto opened = SheetFonts::interface_fonts();
    ASSERT_TRUE(opened) << opened.error();
    fonts = *opened;
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps the toolkit from reading or writing a settings file during the test.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400, 400);
    font = add_interface_fonts(*io.Fonts, FontCoverage::Interface).proportional;
    // The atlas has to be built before `NewFrame`, which needs a loaded font.
    ASSERT_TRUE(io.Fonts->Build());
    io.Fonts->TexID = reinterpret_cast<ImTextureID>(std::intptr_t{1});
    ImGui::NewFrame();
    list = ImGui::GetForegroundDrawList();
    first = list->VtxBuffer.Size;
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) {
      ImGui::EndFrame();
      ImGui::DestroyContext();
    }
  }
  // min x, min y, max x, max y of the vertices added since set-up.
  std::array<float, 4> added_box() const {
    // Starts inside out, so with no vertices added the box runs from 1e9 down to -1e9.
    std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
      const ImVec2 p = list->VtxBuffer[i].pos;
      box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x),
             std::max(box[3], p.y)};
    }
    return box;
  }
  int added() const { return list->VtxBuffer.Size - first; }

  std::shared_ptr<const SheetFonts> fonts;
  ImFont* font = nullptr;
  ImDrawList* list = nullptr;
  int first = 0;
};

constexpr Rgba kInk{0x24, 0x24, 0x24};

// The text takes on screen the box the shared layout measured, as on paper.
TEST_F(DrawListPainter, SetsTextInTheBoxTheSheetFontsMeasured) {
  DrawListSheetPainter painter(*list, *font, fonts);
  const TextBlock block = painter.layout_text("Лист A100\nПлан", 20);
  painter.text(block, {30, 40}, kInk, 0);
  const auto box = added_box();
  // The inside-out box of an empty drawing would meet the four bounds below, so something must
  // have been drawn first.
  ASSERT_GT(added(), 0);
  // One pixel of slack on each side, as the toolkit sets glyphs on whole pixels.
  EXPECT_GE(box[0], 30 - 1);
  EXPECT_GE(box[1], 40 - 1);
  EXPECT_LE(box[2], 30 + block.width + 1);
  EXPECT_LE(box[3], 40 + block.height + 1);
  // The bounds above would also hold for text squeezed into a corner; this asks that it fill most
  // of the measured width.
  EXPECT_GT(box[2] - box[0], 0.85 * block.width);
  EXPECT_GT(box[3] - box[1], block.line_height) << "both lines are drawn";
}

TEST_F(DrawListPainter, TurnsTextAboutItsTopLeftCorner) {
  DrawListSheetPainter painter(*list, *font, fonts);
  const TextBlock block = painter.layout_text("A100", 20);
  // A quarter turn anticlockwise makes the text run upwards from (100, 150): its height now spans
  // x from 100 rightwards, and its width spans y from 150 up to 150 - width.
  painter.text(block, {100, 150}, kInk, -M_PI / 2);
  const auto box = added_box();
  EXPECT_GE(box[0], 100 - 1);
  EXPECT_LE(box[2], 100 + block.height + 1);
  EXPECT_LE(box[3], 150 + 1);
  EXPECT_GE(box[1], 150 - block.width - 1);
  EXPECT_GT(box[3] - box[1], box[2] - box[0]);
}

TEST_F(DrawListPainter, LeavesOutShapesAtPointsThatAreNotFiniteAndBadTriangles) {
  DrawListSheetPainter painter(*list, *font, fonts);
  const double nan = std::nan("");
  const Stroke line{2, kInk};
  painter.rectangle({nan, 10}, {50, 50}, kInk, line);
  painter.segment({10, 10}, {INFINITY, 20}, line);
  const Point points[] = {{10, 10}, {nan, 30}, {60, 60}};
  // Only the middle point is bad, yet neither leg may be drawn.
  painter.dashed_line(points, line, std::array{3.0, 2.0});
  painter.circle({50, 50}, nan, kInk, line);
  painter.text(painter.layout_text("A", 12), {nan, 0}, kInk, 0);
  const MeshVertex vertices[] = {{{10, 10}, kInk}, {{nan, 10}, kInk}, {{10, 60}, kInk}};
  // The first triangle uses vertex 1, which is not finite; the second names vertex 7 of three.
  painter.mesh(vertices, std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 7});
  EXPECT_EQ(added(), 0);
  const MeshVertex good[] = {{{10, 10}, kInk}, {{20, 10}, kInk}, {{10, 60}, kInk}};
  // The same indices over finite vertices: 0, 1, 2 is now drawn and adds three vertices, while 0,
  // 2, 7 is still dropped.
  painter.mesh(good, std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 7});
  EXPECT_EQ(added(), 3) << "one triangle, the one past the vertices dropped";
}

TEST_F(DrawListPainter, DashesRunOnAcrossCorners) {
  DrawListSheetPainter painter(*list, *font, fonts);
  // 10 along, then 10 down; dashes and gaps of 4: 0-4 and 8-10 on the first
  // leg, the second dash going on round the corner to 2 on the second leg,
  // then 6-10. The middles of the gaps stay bare.
  const Point points[] = {{0, 0}, {10, 0}, {10, 10}};
  painter.dashed_line(points, Stroke{1, kInk}, std::array{4.0, 4.0});
  ASSERT_GT(added(), 0);
  for (int i = first; i < list->VtxBuffer.Size; ++i) {
    const ImVec2 p = list->VtxBuffer[i].pos;
    // The first leg's gap is 4-8; only its middle is tested, because a stroke's edges may reach
    // slightly past the end of a dash.
    EXPECT_FALSE(p.y < 2 && p.x > 5.5f && p.x < 6.5f) << p.x << "," << p.y;
    // The second leg runs down x = 10 and its gap is y 2-6, so the band around 4 must be bare.
    EXPECT_FALSE(p.x > 8 && p.y > 3.5f && p.y < 4.5f) << p.x << "," << p.y;
  }
  EXPECT_NEAR(added_box()[3], 10, 1.0) << "the pattern reaches the end of the second leg";
}

}  // namespace
}  // namespace dorvek::sheet_paint
