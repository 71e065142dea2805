// The finger-sized button in a headless interface.

#include "src/ui/touch_button.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

// Gives each test a fresh toolkit context with a fixed display and time step and no settings file,
// and drives it frame by frame through the pointer state alone.
class TouchButton : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which a renderer would otherwise have caused; a
    // frame needs it built.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame with the pointer at `at` and the given buttons held.
  template <typename F>
  void frame(ImVec2 at, bool primary, bool secondary, F&& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = primary;
    io.MouseDown[1] = secondary;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos({10, 10});
    body();
    ImGui::End();
    ImGui::Render();
  }
  // Hovers, holds one button and lets go, one frame each, because the toolkit reports a click on
  // release. The call stands before the || so that the button is submitted in each frame, even
  // after a press was seen.
  bool press(ImVec2 at, bool secondary, bool selected) {
    bool pressed = false;
    auto button = [&] { pressed = touch_button("Стена", selected) || pressed; };
    frame(at, false, false, button);
    frame(at, !secondary, secondary, button);
    frame(at, false, false, button);
    return pressed;
  }
};

TEST_F(TouchButton, TakesAFingersSpaceAndCountsOnlyThePrimaryButton) {
  ImVec2 empty, long_label;
  // The pointer is outside the window, so this frame only measures.
  frame({-1, -1}, false, false, [&] {
    touch_button("", false);
    empty = ImGui::GetItemRectSize();
    long_label = ImGui::CalcTextSize("очень длинная подпись кнопки");
    touch_button("очень длинная подпись кнопки", false);
    long_label = ImGui::GetItemRectSize();
  });
  EXPECT_FLOAT_EQ(empty.x, 44);
  EXPECT_FLOAT_EQ(empty.y, 44);
  EXPECT_GT(long_label.x, 44);
  EXPECT_TRUE(press({20, 20}, false, false));
  EXPECT_FALSE(press({20, 20}, true, false));
  // Drawing it selected is not a press.
  bool pressed = false;
  // Several frames, so that a press reported late would be caught too.
  for (int i = 0; i < 3; ++i) frame({-1, -1}, false, false, [&] { pressed |= touch_button("Стена", true); });
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(press({20, 20}, false, true));
}

}  // namespace
}  // namespace dorvek
