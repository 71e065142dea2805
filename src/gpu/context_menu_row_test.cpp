// The context-menu row under replayed ImGui input: its size, which clicks
// count, and the hover fill.

#include "src/gpu/context_menu_row.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

constexpr ImU32 kHoverFill = IM_COL32(218, 234, 250, 255);

class ContextMenuRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {400, 300};
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(context); }

  struct Result {
    bool clicked = false;
    ImVec2 size;
    bool hover_fill = false;
  };
  // One frame of a 150-point-wide menu window holding one row.
  Result frame(ImVec2 mouse, int button_down, bool enabled) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = b == button_down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({10, 10});
    ImGui::SetNextWindowSize({150, 100});
    ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    Result r;
    r.clicked = context_menu_row("Копировать", "Ctrl+C", enabled);
    r.size = ImGui::GetItemRectSize();
    const ImDrawList& draw = *ImGui::GetWindowDrawList();
    for (const ImDrawVert& v : draw.VtxBuffer) r.hover_fill |= v.col == kHoverFill;
    ImGui::End();
    ImGui::Render();
    return r;
  }
  // Press and release of one button over the row; the result of the release frame.
  Result click(int button, bool enabled) {
    const ImVec2 at{60, 25};
    frame(at, -1, enabled);
    frame(at, button, enabled);
    return frame(at, -1, enabled);
  }
  ImGuiContext* context = nullptr;
};

TEST_F(ContextMenuRowTest, SizeClicksAndHover) {
  Result r = frame({300, 250}, -1, true);
  EXPECT_EQ(r.size.x, 232.0f) << "a narrow menu's row still takes 232 points";
  EXPECT_EQ(r.size.y, 22.0f);
  EXPECT_FALSE(r.hover_fill);
  EXPECT_TRUE(frame({60, 25}, -1, true).hover_fill);
  EXPECT_TRUE(click(0, true).clicked);
  EXPECT_FALSE(click(1, true).clicked) << "a secondary click is not the row's";
  // A disabled row never clicks and never shows the hover fill.
  r = click(0, false);
  EXPECT_FALSE(r.clicked);
  EXPECT_FALSE(r.hover_fill);
}

}  // namespace
}  // namespace dorvek
