#include "src/ui/menu_escape.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

constexpr int kEscape = 256;

// A headless interface whose frames press Escape or not.
class MenuEscape : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame: `before` runs where the window reads its shortcuts, before
  // anything is drawn; then the menus in `open` are drawn, each inside the
  // one before it.
  struct Frame {
    bool closed = false;
    bool escape_seen_after = false;
    int drawn = 0;
  };
  Frame frame(bool escape, int open_levels, bool modal = false, bool open_now = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kEscape] = escape;
    ImGui::NewFrame();
    Frame out;
    out.closed = close_menu_on_escape();
    out.escape_seen_after = ImGui::IsKeyPressed(kEscape, false);
    ImGui::Begin("host");
    if (open_now) {
      if (modal)
        ImGui::OpenPopup("dialog");
      else
        ImGui::OpenPopup("menu");
    }
    if (modal) {
      if (ImGui::BeginPopupModal("dialog")) {
        ++out.drawn;
        ImGui::EndPopup();
      }
    } else if (ImGui::BeginPopup("menu")) {
      ++out.drawn;
      if (open_levels > 1 && open_now) ImGui::OpenPopup("submenu");
      if (ImGui::BeginPopup("submenu")) {
        ++out.drawn;
        ImGui::EndPopup();
      }
      ImGui::EndPopup();
    }
    ImGui::End();
    ImGui::Render();
    io.KeysDown[kEscape] = false;
    return out;
  }
};

TEST_F(MenuEscape, ClosesTheInnermostMenuAndTakesThePress) {
  frame(false, 2, false, /*open_now=*/true);
  ASSERT_EQ(frame(false, 2).drawn, 2);
  // The first press closes the submenu only; nothing else drawn that frame
  // sees it (a tool would otherwise cancel too).
  const Frame first = frame(true, 2);
  EXPECT_TRUE(first.closed);
  EXPECT_FALSE(first.escape_seen_after);
  EXPECT_EQ(first.drawn, 1);
  // A held key does not close the next level by itself.
  EXPECT_FALSE(frame(false, 2).closed);
  const Frame second = frame(true, 2);
  EXPECT_TRUE(second.closed);
  EXPECT_EQ(second.drawn, 0);
  // With no menu open the press is the window's, as before.
  frame(false, 2);
  const Frame none = frame(true, 2);
  EXPECT_FALSE(none.closed);
  EXPECT_TRUE(none.escape_seen_after);
}

TEST_F(MenuEscape, LeavesModalDialogsAndUnpressedFramesAlone) {
  frame(false, 1, false, /*open_now=*/true);
  const Frame no_press = frame(false, 1);
  EXPECT_FALSE(no_press.closed);
  EXPECT_EQ(no_press.drawn, 1);
  frame(true, 1);
  // A modal dialog answers Escape itself.
  frame(false, 1, /*modal=*/true, /*open_now=*/true);
  const Frame dialog = frame(true, 1, /*modal=*/true);
  EXPECT_FALSE(dialog.closed);
  EXPECT_TRUE(dialog.escape_seen_after);
  EXPECT_EQ(dialog.drawn, 1);
}

}  // namespace
}  // namespace dorvek
