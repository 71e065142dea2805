/*
 * Drives the strip and the whole shell frame through a real ImGui context without a renderer,
 * feeding the mouse position and button by hand. FakeWindow records the commands it gets, and
 * ChromeTest holds the state that ChromeInputs points at, so that the effect of a click is still
 * there in the next frame. Click points are worked out from the strip's widths, so a change to
 * those sizes has to be carried over here. The decoration rule is tested as a plain function.
 */
#include "src/app/chrome/window_chrome.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/app/chrome/shell_frame.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

struct FakeWindow final : WindowCommands {
  bool maximized = false;
  int closes = 0, minimizes = 0, moves = 0, redraws = 0;
  std::vector<bool> decorations;
  std::vector<bool> maximize_requests;

  bool is_maximized() const override { return maximized; }
  void close() override { ++closes; }
  void set_minimized() override { ++minimizes; }
  // Records the request and leaves `maximized` alone, so a test sets that itself to play the
  // window's answer.
  void set_maximized(bool m) override { maximize_requests.push_back(m); }
  void begin_move() override { ++moves; }
  void request_redraw() override { ++redraws; }
  void set_system_decorations(bool shown) override { decorations.push_back(shown); }
};

// Runs the strip headless at a fixed bar 1500 points wide.
class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::English);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1500, 920);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which ImGui needs before its first NewFrame; no
    // renderer does it here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  float frame(ImVec2 mouse, bool down, bool window_buttons = true) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    ChromeInputs in;
    in.bar_top_right = {1500, 0};
    in.bar_height = 32;
    in.window_buttons = window_buttons;
    in.home_visible = home_visible;
    in.home_mcp_section_open = &home_mcp_section;
    in.mcp_window_open = &mcp_window;
    in.mcp_port = port;
    const float left = window_chrome_ui(window, in);
    ImGui::End();
    ImGui::Render();
    return left;
  }
  // Hover, press, release: a click as the toolkit sees one.
  void click(ImVec2 at, bool window_buttons = true) {
    // The first frame lets ImGui know what lies under the mouse, as NewFrame picks the hovered
    // window from those of the frame before. The invisible buttons fire on release, in the third.
    frame(at, false, window_buttons);
    frame(at, true, window_buttons);
    frame(at, false, window_buttons);
  }

  FakeWindow window;
  bool home_visible = false, home_mcp_section = false, mcp_window = false;
  std::optional<std::uint16_t> port;
};

TEST_F(ChromeTest, WindowButtonsSendTheirCommands) {
  // The centres of the three buttons are at 1479, 1439 and 1401.
  click({1500 - 21, 16});
  EXPECT_EQ(window.closes, 1);
  click({1500 - 42 - 19, 16});
  EXPECT_EQ(window.maximize_requests, std::vector<bool>{true});
  window.maximized = true;  // the button follows the window's real state
  click({1500 - 42 - 19, 16});
  EXPECT_EQ(window.maximize_requests, (std::vector<bool>{true, false}));
  click({1500 - 80 - 19, 16});
  EXPECT_EQ(window.minimizes, 1);
  EXPECT_EQ(window.closes, 1);
}

TEST_F(ChromeTest, StripIsLaidOutRightToLeft) {
  // 42 + 38 + 38, a gap, the 86-point MCP pill, a gap, the 46-point language pill.
  EXPECT_FLOAT_EQ(frame({0, 500}, false), 1500 - 118 - 6 - 86 - 6 - 46);
  // Without the three buttons the strip is 118 points shorter: its left edge is at 1356 instead of
  // 1238.
  EXPECT_FLOAT_EQ(frame({0, 500}, false, false), 1500 - 6 - 86 - 6 - 46);
}

TEST_F(ChromeTest, LayoutsWithoutWindowButtonsIgnoreClicksWhereTheyWouldBe) {
  // Without the buttons the MCP pill spans 1408 to 1494, so both points land on it.
  click({1500 - 21, 16}, false);
  click({1500 - 61, 16}, false);
  EXPECT_EQ(window.closes, 0);
  EXPECT_TRUE(window.maximize_requests.empty());
}

TEST_F(ChromeTest, McpPillOpensTheStartScreenSectionOrTogglesTheWindow) {
  const ImVec2 pill{1500 - 118 - 6 - 43, 16};
  home_visible = true;
  click(pill);
  EXPECT_TRUE(home_mcp_section);
  EXPECT_FALSE(mcp_window);
  home_visible = false;
  click(pill);
  EXPECT_TRUE(mcp_window);
  click(pill);
  EXPECT_FALSE(mcp_window);
}

TEST(SystemDecorationsTest, KeptUntilTheInterfaceCanMoveAndSizeTheWindowOnADesktopLayout) {
  struct Case {
    bool own_title_bar;
    float width;
    bool keeps;
  };
  // The widths 1000 and 999 pin both sides of the limit.
  for (const Case& c : {Case{false, 1500, true}, Case{false, 600, true}, Case{true, 1500, false},
                        Case{true, 1000, false}, Case{true, 999, true}, Case{true, 320, true}}) {
    EXPECT_EQ(keeps_system_decorations(c.own_title_bar, c.width), c.keeps)
        << c.own_title_bar << " " << c.width;
  }
}

TEST(ShellFrameTest, TitleBarDragHandsTheMoveToTheWindowOncePerPress) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1500, 920);
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  FakeWindow window;
  ShellState state;
  auto frame = [&](ImVec2 mouse, bool down) {
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    draw_shell_frame(window, state);
    ImGui::Render();
  };
  frame({400, 16}, false);
  frame({400, 16}, true);
  // The first step already passes the two-point drag threshold. At the fourth y is 36, below the
  // 32-point bar, yet the pressed item stays active, so `move_started` is what keeps the count at
  // one.
  for (int i = 1; i <= 5; ++i) frame({400.0f + 10 * i, 16.0f + 5 * i}, true);
  frame({450, 40}, false);
  EXPECT_EQ(window.moves, 1);
  EXPECT_EQ(window.closes, 0);
  // Without resize edges of its own the frame keeps the system's.
  ASSERT_FALSE(window.decorations.empty());
  EXPECT_TRUE(std::all_of(window.decorations.begin(), window.decorations.end(),
                          [](bool shown) { return shown; }));
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace dorvek
