// The element rows of the links window in a headless interface: a click
// chooses the element with its link's id, a double click asks to show it,
// and an element the link no longer has is chosen but never shown.

#include "src/app/links_window/link_element_row.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

class LinkElementRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 400);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    changes = {{5, LinkChangeKind::Changed}, {9, LinkChangeKind::Missing}};
    shapes[5] = {"Стена 200", "Стены", {}, {}, {}};
    shapes[6] = {"", "Окна", {}, {}, {}};
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame of the three rows with the pointer at `at`; gives the centre
  // of each row.
  std::vector<ImVec2> frame(ImVec2 at, bool down, const std::string& link = "L") {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    std::vector<ImVec2> centres;
    const float step = ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    link_element_row(0, 99, ids, changes, shapes, link, selected, focus);
    for (std::size_t row = 0; row < ids.size(); ++row)
      centres.push_back({top.x + 40, top.y + step * (static_cast<float>(row) + 0.5f)});
    ImGui::End();
    ImGui::Render();
    return centres;
  }
  void click(ImVec2 at, const std::string& link = "L") {
    frame(at, false, link);
    frame(at, true, link);
    frame(at, false, link);
  }

  std::vector<std::int64_t> ids = {5, 6, 9};
  std::map<std::int64_t, LinkChangeKind> changes;
  links::LinkedElementList shapes;
  std::optional<LinkedElementKey> selected;
  std::optional<LinkedElementKey> focus;
};

TEST_F(LinkElementRowTest, AClickChoosesWithTheLinkAndADoubleClickShowsOnlyPresentElements) {
  const std::vector<ImVec2> rows = frame({-1, -1}, false);
  ASSERT_EQ(rows.size(), 3u);
  click(rows[1]);
  EXPECT_EQ(selected, LinkedElementKey("L", 6));
  EXPECT_FALSE(focus);

  // Another link's list: the choice holds that link's id, not the old one.
  click(rows[1], "M");
  EXPECT_EQ(selected, LinkedElementKey("M", 6));

  // A double click on a present element asks to show it.
  click(rows[0]);
  click(rows[0]);
  EXPECT_EQ(selected, LinkedElementKey("L", 5));
  EXPECT_EQ(focus, LinkedElementKey("L", 5));

  // A removed element is chosen, but cannot be shown; the earlier request
  // stays as it was.
  for (int i = 0; i < 30; ++i) frame({-1, -1}, false);  // past the double-click time
  click(rows[2]);
  click(rows[2]);
  EXPECT_EQ(selected, LinkedElementKey("L", 9));
  EXPECT_EQ(focus, LinkedElementKey("L", 5));
}

TEST_F(LinkElementRowTest, ARangeDrawsOnlyItsRowsAndStopsAtTheEnd) {
  // Rows past the list's end are not drawn: a click below the last drawn
  // row chooses nothing.
  ImGuiIO& io = ImGui::GetIO();
  const float step = [&] {
    ImGui::NewFrame();
    const float s = ImGui::GetTextLineHeightWithSpacing();
    ImGui::EndFrame();
    return s;
  }();
  for (bool down : {false, true, false}) {
    io.MousePos = {40, 8 + step * 1.5f};
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    link_element_row(2, 7, ids, changes, shapes, "L", selected, focus);
    ImGui::End();
    ImGui::Render();
  }
  EXPECT_FALSE(selected);
}

}  // namespace
}  // namespace dorvek
