/*
 * Runs the widgets and the icon painting in a real toolkit context without a window or a graphics
 * device, then checks item sizes, reported clicks and the vertices left in the draw list. The
 * fixture builds a fresh context for each of its tests, and `frame` plays one complete interface
 * frame with a given mouse state. `click` chains three such frames, because a click only exists
 * across frames, while `icon_colours` reads back what one icon added to the vertex buffer. State
 * that must outlast a frame, such as the set of open tree rows, belongs to the test itself.
 */
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/ui/icon_catalogue.hpp"
#include "src/ui/icon_pen.hpp"
#include "src/ui/offset_param_edits.hpp"
#include "src/ui/widgets.hpp"

namespace dorvek {
namespace {

using icon_detail::Colour;

// A headless interface: frames laid out and rendered into draw lists only.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops the toolkit from loading or saving window settings on disk, which would
    // carry state from one run to the next.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    // A fixed step makes timing repeatable: presses a few frames apart always fall within the
    // toolkit's double-click time.
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which has to exist before the first `NewFrame`.
    // The pixels themselves are not needed.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  template <typename F>
  void frame(ImVec2 mouse, bool down, F&& body) {
    ImGuiIO& io = ImGui::GetIO();
    // The mouse state has to be in place before `NewFrame`, which compares it with the previous
    // frame to find presses and releases. Tests pass (-1, -1) to keep the pointer off every
    // widget.
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // `Begin` reads the padding, so it is pushed just for that call and popped before `body` runs.
    // With no padding or decoration, the window's content starts at the screen origin.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
    ImGui::Render();
  }
  // Colours of the vertices an icon adds, as straight-alpha toolkit colours.
  std::set<ImU32> icon_colours(Icon icon, float size, ImU32 ink) {
    std::set<ImU32> out;
    frame({-1, -1}, false, [&] {
      ImDrawList* draw = ImGui::GetWindowDrawList();
      // Vertices already in the list belong to the host window, so only those from this index on
      // are looked at.
      const int before = draw->VtxBuffer.Size;
      paint_icon(*draw, {10, 10}, {10 + size, 10 + size}, icon, ink);
      for (int i = before; i < draw->VtxBuffer.Size; ++i) {
        // Anti-aliased edges fade out to vertices of alpha 0, which show nothing and would only
        // add noise to the set.
        if (((draw->VtxBuffer[i].col >> IM_COL32_A_SHIFT) & 0xFF) > 0) {
          out.insert(draw->VtxBuffer[i].col);
        }
      }
    });
    return out;
  }
  // Hover, press, release; returns whether `body` reported a click on release.
  template <typename F>
  bool click(ImVec2 at, F&& body) {
    // The hover frame lets the toolkit learn which window lies under the pointer before the press
    // arrives. Only the answer of the release frame is kept, so a widget that reported its click
    // on the press would yield false.
    bool clicked = false;
    frame(at, false, [&] { body(); });
    frame(at, true, [&] { body(); });
    frame(at, false, [&] { clicked = body(); });
    return clicked;
  }
};

TEST_F(Headless, RibbonButtonIsAsWideAsItsWidestLinePlusTenAndAtLeast46) {
  ImVec2 size_short, size_long;
  frame({-1, -1}, false, [&] {
    ImGui::SetCursorScreenPos({0, 0});
    ribbon_large_button(Icon::Wall, "A", true, false, "");
    size_short = ImGui::GetItemRectSize();
    // At y = 100 the second button stays clear of the first, which is 64 high.
    ImGui::SetCursorScreenPos({0, 100});
    ribbon_large_button(Icon::Wall, "короткая\nочень длинная подпись", true, false, "");
    size_long = ImGui::GetItemRectSize();
  });
  EXPECT_FLOAT_EQ(size_short.x, 46);
  EXPECT_FLOAT_EQ(size_short.y, 64);
  // Measured at 11.5, the size the caption is expected to be laid out in. The longer of its two
  // lines decides the width, not the whole string.
  const float widest =
      ImGui::GetFont()->CalcTextSizeA(11.5f, FLT_MAX, 0, "очень длинная подпись").x;
  EXPECT_FLOAT_EQ(size_long.x, widest + 10);
}

TEST_F(Headless, DisabledButtonsNeverReportAClick) {
  const auto ribbon = [](bool enabled) {
    // The returned lambda runs after the outer call has ended, so `enabled` has to be captured by
    // value.
    return [=] {
      ImGui::SetCursorScreenPos({0, 0});
      return ribbon_large_button(Icon::Door, "Дверь", enabled, false, "Дверь");
    };
  };
  // The enabled button is clicked first at the same point. It shows that the point hits the
  // button, so the false that follows can only come from the disabled state.
  EXPECT_TRUE(click({20, 20}, ribbon(true)));
  EXPECT_FALSE(click({20, 20}, ribbon(false)));
  const auto small = [](bool enabled) {
    return [=] {
      ImGui::SetCursorScreenPos({0, 0});
      return icon_button(Icon::Save, "Сохранить", enabled);
    };
  };
  EXPECT_TRUE(click({11, 11}, small(true)));
  EXPECT_FALSE(click({11, 11}, small(false)));
}

TEST_F(Headless, TreeRowTogglesOnItsBoxOrADoubleClickOnlyWhenItHasChildren) {
  std::set<std::string> open;
  const auto row = [&](bool children) {
    // `open` is shared by reference so that a toggle lasts into the next frame, while `children`
    // is a parameter of the outer lambda and has to be copied.
    return [&, children] {
      ImGui::SetCursorScreenPos({0, 0});
      return project_tree_row(open, "plans", 1, Icon::FloorPlan, "Планы", children, false).clicked;
    };
  };
  // x0 = 3 + 14 * depth = 17; the box reacts left of x0 + 12 = 29.
  EXPECT_TRUE(click({60, 9}, row(true)));  // the caller still sees the click
  EXPECT_FALSE(open.contains("plans"));
  click({22, 9}, row(true));
  EXPECT_TRUE(open.contains("plans"));
  // This press comes three frames, or 0.05 s, after the one before and at the same spot, so the
  // toolkit also counts it as a double click. The row must still toggle once, not once for the box
  // and once for the double click.
  click({22, 9}, row(true));
  EXPECT_FALSE(open.contains("plans"));
  // A double click anywhere on the row.
  frame({100, 9}, false, row(true));
  // The two presses are two frames apart, about 0.03 s. At x = 100 they are too far from the
  // earlier clicks at x = 22 to be paired with them.
  frame({100, 9}, true, row(true));
  frame({100, 9}, false, row(true));
  frame({100, 9}, true, row(true));
  frame({100, 9}, false, row(true));
  EXPECT_TRUE(open.contains("plans"));
  // A leaf never toggles.
  open.clear();
  // The set starts empty, so a toggle by either the box or the double click would leave an entry
  // behind.
  click({22, 9}, row(false));
  frame({100, 9}, true, row(false));
  frame({100, 9}, false, row(false));
  frame({100, 9}, true, row(false));
  frame({100, 9}, false, row(false));
  EXPECT_TRUE(open.empty());
}

// The second number of the key decides. Entries {4, kWallLengthPseudoParam} and {4, -1001100}
// share their first number, yet only the former is dropped.
TEST(OffsetParamEditsTest, ForgetsOnlyTheOffsetAndHeightParameters) {
  ParamEditTexts edits{{{1, kWallTopOffset}, "1"},
                       {{1, kWallBaseOffset}, "2"},
                       {{2, kWallUserHeight}, "3"},
                       {{3, kFloorHeightAboveLevel}, "4"},
                       {{4, kWallLengthPseudoParam}, "5"},
                       {{4, -1001100}, "keep"},
                       {{5, 42}, "keep too"}};
  forget_offset_param_edits(edits);
  EXPECT_EQ(edits, (ParamEditTexts{{{4, -1001100}, "keep"}, {{5, 42}, "keep too"}}));
}

TEST_F(Headless, FillsFollowTheInk) {
  const ImU32 blue_ink = IM_COL32(52, 74, 104, 255), grey_ink = IM_COL32(175, 175, 175, 255);
  // Bluish ink: the opaque light-blue fill of the shell family.
  EXPECT_TRUE(icon_colours(Icon::Select, 24, blue_ink).contains(IM_COL32(178, 208, 238, 255)));
  // Grey ink: the ink at opacity 40 (premultiplied 27, 27, 27, 40).
  EXPECT_TRUE(
      icon_colours(Icon::Select, 24, grey_ink).contains((Colour{27, 27, 27, 40}.to_imgui())));
  // 175 * 40 / 255 is 27.45, kept as 27. Since 27 * 255 / 40 is about 172, the original 175 cannot
  // be recovered, and the check above therefore builds its expected colour from the scaled one.
  EXPECT_EQ(Colour::rgb(175, 175, 175).scaled(40.0 / 255), (Colour{27, 27, 27, 40}));
  // White is not bluish: the monochrome fill, white at opacity 40.
  EXPECT_TRUE(icon_colours(Icon::Select, 24, IM_COL32_WHITE).contains(IM_COL32(255, 255, 255, 40)));
}

// The three sizes fall on different sides of the two limits: 24 has coloured faces and detail
// lines, 20 has the faces alone, and 16 has neither.
TEST_F(Headless, ElementFacesNeedEighteenPointsAndDetailLinesTwentyOne) {
  const ImU32 ink = IM_COL32(52, 74, 104, 255);
  const ImU32 top_face = IM_COL32(241, 246, 250, 255);
  const ImU32 detail = Colour::from_imgui(ink).scaled(0.64).to_imgui();
  EXPECT_TRUE(icon_colours(Icon::Wall, 24, ink).contains(top_face));
  EXPECT_TRUE(icon_colours(Icon::Wall, 24, ink).contains(detail));
  EXPECT_TRUE(icon_colours(Icon::Wall, 20, ink).contains(top_face));
  EXPECT_FALSE(icon_colours(Icon::Wall, 20, ink).contains(detail));
  // At the icon-button size the faces are tints of the ink: top at opacity 25.
  const auto small = icon_colours(Icon::Wall, 16, ink);
  EXPECT_FALSE(small.contains(top_face));
  EXPECT_TRUE(small.contains(Colour::from_imgui(ink).scaled(25.0 / 255).to_imgui()));
}

// The same ink takes a different branch in each family: at a difference of exactly 20 the truss
// keeps its coloured faces, while the shell icon falls back to a tint of the ink.
TEST_F(Headless, ToolsCountADifferenceOfExactlyTwentyAsBluish) {
  const ImU32 edge = IM_COL32(100, 100, 120, 255);  // blue - red = 20
  EXPECT_TRUE(icon_colours(Icon::Truss, 24, edge).contains(IM_COL32(226, 235, 241, 255)));
  EXPECT_FALSE(icon_colours(Icon::Select, 24, edge).contains(IM_COL32(178, 208, 238, 255)));
}

TEST_F(Headless, RotateAndRedoAreOneDrawingAndUndoMovesTheDot) {
  const ImU32 ink = IM_COL32(52, 74, 104, 255);
  EXPECT_EQ(icon_colours(Icon::Rotate, 24, ink), icon_colours(Icon::Redo, 24, ink));
  // A set of colours says nothing about position, so the two places of the dot are checked through
  // the arc's own points.
  const icon_detail::P last = icon_detail::arc_point(20), first = icon_detail::arc_point(0);
  EXPECT_NEAR(last.x, 16.11, 0.01);
  EXPECT_NEAR(last.y, 6.34, 0.01);
  EXPECT_NEAR(first.x, 17.66, 0.01);
  EXPECT_NEAR(first.y, 16.11, 0.01);
}

TEST_F(Headless, CatalogueHasNinetyNineTagsInOrderEachDrawingSomething) {
  ASSERT_EQ(icon_catalogue().size(), 99u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < icon_catalogue().size(); ++i) {
    const IconEntry& e = icon_catalogue()[i];
    // Position in the catalogue has to equal the tag's numeric value, so a new tag must go into
    // the same place in both.
    EXPECT_EQ(static_cast<std::size_t>(e.icon), i);
    names.insert(e.name);
    for (float size : {16.0f, 24.0f, 32.0f}) {
      EXPECT_FALSE(icon_colours(e.icon, size, IM_COL32(52, 74, 104, 255)).empty()) << e.name;
    }
  }
  // The set drops duplicates, so a count of 99 proves that all names differ.
  EXPECT_EQ(names.size(), 99u);
  EXPECT_EQ(icon_catalogue()[98].name, "Materials");
  EXPECT_EQ(category_icon("Стены"), Icon::Wall);
  EXPECT_EQ(category_icon("Помещения"), Icon::Room);
  EXPECT_EQ(category_icon("Мебель"), Icon::Component);
}

// An icon painted again (the frame copies its kept triangles) is the first
// painting moved to the new place, vertex for vertex; a bigger one or
// another ink is painted anew.
TEST_F(Headless, AnIconPaintedAgainIsTheFirstPaintingMoved) {
  struct Painted {
    std::vector<ImDrawVert> vertices;
    std::vector<unsigned> indices;  // from the first vertex
  };
  const auto paint = [&](ImVec2 at, float size, ImU32 ink) {
    Painted out;
    frame({-1, -1}, false, [&] {
      ImDrawList* draw = ImGui::GetWindowDrawList();
      const int vertices = draw->VtxBuffer.Size, indices = draw->IdxBuffer.Size;
      // The number the next vertex will get. Subtracting it makes the indices start from zero, so
      // two paintings can be compared wherever they sit in their buffers.
      const unsigned base = draw->_VtxCurrentIdx;
      paint_icon(*draw, at, {at.x + size, at.y + size}, Icon::Door, ink);
      out.vertices.assign(draw->VtxBuffer.Data + vertices,
                          draw->VtxBuffer.Data + draw->VtxBuffer.Size);
      for (int i = indices; i < draw->IdxBuffer.Size; ++i)
        out.indices.push_back(draw->IdxBuffer[i] - base);
    });
    return out;
  };
  const ImU32 ink = IM_COL32(49, 69, 92, 255);
  const Painted first = paint({10, 10}, 30, ink);
  // The move is (227.25, 71.5) from (10, 10). Its fractional parts would expose a copy snapped to
  // whole pixels.
  const Painted again = paint({237.25f, 81.5f}, 30, ink);
  ASSERT_FALSE(first.vertices.empty());
  ASSERT_EQ(again.vertices.size(), first.vertices.size());
  EXPECT_EQ(again.indices, first.indices);
  for (std::size_t i = 0; i < first.vertices.size(); ++i) {
    EXPECT_NEAR(again.vertices[i].pos.x - 227.25f, first.vertices[i].pos.x, 1e-3) << i;
    EXPECT_NEAR(again.vertices[i].pos.y - 71.5f, first.vertices[i].pos.y, 1e-3) << i;
    EXPECT_EQ(again.vertices[i].col, first.vertices[i].col) << i;
  }
  // Another size or ink is another drawing.
  const auto widest = [](const Painted& p) {
    float x = 0;
    for (const ImDrawVert& v : p.vertices) x = std::max(x, v.pos.x);
    return x;
  };
  const auto colours = [](const Painted& p) {
    std::set<ImU32> out;
    for (const ImDrawVert& v : p.vertices) out.insert(v.col);
    return out;
  };
  // Both start at x = 10, so doubling the size from 30 to 60 should move the right edge by up to
  // 30; 20 leaves room for the margin inside the icon.
  EXPECT_GT(widest(paint({10, 10}, 60, ink)), widest(first) + 20);
  EXPECT_NE(colours(paint({10, 10}, 30, IM_COL32(146, 153, 159, 255))), colours(first));
}

}  // namespace
}  // namespace dorvek
