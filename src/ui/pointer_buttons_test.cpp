#include "src/ui/pointer_buttons.hpp"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

// What a hand did with the left button: pressed or let it go at a time and
// a place.
struct Action {
  bool pressed = false;
  double seconds = 0;
  ImVec2 at{100, 100};
};

std::vector<Action> clicks(std::vector<double> press_times, ImVec2 second_at = {100, 100}) {
  std::vector<Action> out;
  for (std::size_t i = 0; i < press_times.size(); ++i) {
    const ImVec2 at = i == 0 ? ImVec2(100, 100) : second_at;
    out.push_back({true, press_times[i], at});
    out.push_back({false, press_times[i] + 0.05, at});
  }
  return out;
}

// What the interface saw of the left button over the frames.
struct Seen {
  std::vector<int> click_counts;
  int double_clicks = 0;
  int releases = 0;
};

// A headless interface whose frames start every `frame_seconds`. As in the
// window, each frame's poll reads the events that came since the last one,
// each read at the poll's time; frames follow while events wait.
class PointerButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override { start_interface(); }
  void TearDown() override { ImGui::DestroyContext(); }

  // A new interface for each case: the toolkit's own counts and times must
  // not carry over from the case before.
  static void start_interface() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }

  Seen run(double frame_seconds, const std::vector<Action>& actions) {
    ImGui::DestroyContext();
    start_interface();
    ImGuiIO& io = ImGui::GetIO();
    PointerButtons buttons(io.MouseDoubleClickMaxDist);
    Seen seen;
    std::size_t read = 0;
    // Two frames more after the last event: the release shows in them.
    for (int frame = 0, after = 0; after < 2; ++frame) {
      const double start = frame * frame_seconds;
      for (; read < actions.size() && actions[read].seconds <= start; ++read)
        buttons.note({ImGuiMouseButton_Left, actions[read].pressed, start, actions[read].at});
      // The window's own pointer is wherever the hand is by now.
      io.MousePos = read > 0 ? actions[read - 1].at : ImVec2(100, 100);
      io.DeltaTime = static_cast<float>(frame_seconds);
      buttons.begin_frame(io);
      ImGui::NewFrame();
      buttons.count_clicks(io);
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        seen.click_counts.push_back(ImGui::GetMouseClickedCount(ImGuiMouseButton_Left));
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++seen.double_clicks;
      if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) ++seen.releases;
      ImGui::EndFrame();
      if (read == actions.size() && !buttons.pending()) ++after;
    }
    return seen;
  }
};

TEST_F(PointerButtonsTest, CountsClicksFromTheEventsNotTheFrames) {
  struct Case {
    const char* name;
    double frame_seconds;
    std::vector<Action> actions;
    std::vector<int> click_counts;
  };
  const Case cases[] = {
      {"a double click on fast frames", 1.0 / 60, clicks({0.0, 0.15}), {1, 2}},
      // The second press comes while the first frame of 250 ms draws: its
      // frame would be the third, 0.5 s after the first press's.
      {"a double click on slow frames", 0.25, clicks({0.0, 0.15}), {1, 2}},
      // The whole double click is read by one poll.
      {"a double click within one slow frame", 0.4, clicks({0.01, 0.13}), {1, 2}},
      {"a triple click on slow frames", 0.2, clicks({0.0, 0.15, 0.3}), {1, 2, 3}},
      {"a fourth click goes on counting", 1.0 / 60, clicks({0.0, 0.15, 0.3, 0.45}), {1, 2, 3, 4}},
      {"two clicks too far apart in time", 1.0 / 60, clicks({0.0, 0.6}), {1, 1}},
      {"two clicks too far apart in time on slow frames", 0.25, clicks({0.0, 0.7}), {1, 1}},
      {"two clicks too far apart on the screen", 1.0 / 60, clicks({0.0, 0.15}, {110, 100}), {1, 1}},
      {"two clicks just within the distance", 1.0 / 60, clicks({0.0, 0.15}, {104, 103}), {1, 2}},
      {"a click read by one frame", 0.3, clicks({0.1}), {1}},
      {"a double click after a lone click", 1.0 / 60, clicks({0.0, 0.8, 0.95}), {1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Seen seen = run(c.frame_seconds, c.actions);
    EXPECT_EQ(seen.click_counts, c.click_counts);
    int doubles = 0;
    for (const int count : c.click_counts) doubles += count == 2;
    EXPECT_EQ(seen.double_clicks, doubles);
    EXPECT_EQ(seen.releases, static_cast<int>(c.click_counts.size()));
  }
}

// A release the window manager took (it moved the window) never reaches the
// window: the next press must still be a click, not a button held on.
TEST_F(PointerButtonsTest, APressAfterALostReleaseIsAClick) {
  ImGuiIO& io = ImGui::GetIO();
  PointerButtons buttons;
  int clicks_seen = 0;
  // `taken`: the window took the button as up in this frame, as the window
  // shell does when the pointer's button is up though no release came.
  auto frame = [&](bool taken = false) {
    io.MousePos = ImVec2(100, 100);
    io.DeltaTime = 0.02f;
    buttons.begin_frame(io);
    if (taken) {
      io.MouseDown[ImGuiMouseButton_Left] = false;
      buttons.let_go(ImGuiMouseButton_Left);
    }
    ImGui::NewFrame();
    buttons.count_clicks(io);
    clicks_seen += ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ImGui::EndFrame();
  };
  auto press_at = [&](double seconds) {
    buttons.note({ImGuiMouseButton_Left, true, seconds, {100, 100}});
    for (int i = 0; i < 3; ++i) frame();
  };
  press_at(0.0);
  frame(true);
  press_at(1.0);
  // Nothing noticed: the press itself ends the hold, a frame before it.
  press_at(2.0);
  EXPECT_EQ(clicks_seen, 3);
  EXPECT_FALSE(buttons.pending());
}

TEST(ClickCounterTest, CountsEachButtonOnItsOwn) {
  ClickCounter counter(0.5, 6.0f);
  EXPECT_EQ(counter.press(ImGuiMouseButton_Left, 0.0, {10, 10}), 1);
  EXPECT_EQ(counter.press(ImGuiMouseButton_Right, 0.1, {10, 10}), 1);
  EXPECT_EQ(counter.press(ImGuiMouseButton_Left, 0.2, {10, 10}), 2);
  // The interval runs from the last press, not the first.
  EXPECT_EQ(counter.press(ImGuiMouseButton_Left, 0.6, {10, 10}), 3);
  // A clock that went back starts again.
  EXPECT_EQ(counter.press(ImGuiMouseButton_Left, 0.5, {10, 10}), 1);
}

}  // namespace
}  // namespace dorvek
