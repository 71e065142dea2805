#include "src/app/commands/touch_sections.hpp"

#include <gtest/gtest.h>

#include "src/app/commands/headless_frame_test_support.hpp"
#include "src/i18n/language.hpp"

namespace dorvek::commands {
namespace {

NativeSheet sheet(ElementId id, std::string number, std::string name) {
  NativeSheet s;
  s.id = id;
  s.number = std::move(number);
  s.name = std::move(name);
  return s;
}

Model two_sheets() {
  Model m;
  m.native_sheets[9] = sheet(9, "A-002", "Разрезы");
  m.native_sheets[4] = sheet(4, "A-001", "Планы");
  return m;
}

TEST(TouchSheetList, EntriesShowEachSheetAsItNowStandsAndMarkTheActiveOne) {
  Model m = two_sheets();
  EXPECT_EQ(
      touch_sheet_entries(m, std::nullopt),
      (std::vector<TouchSheetEntry>{{4, "A-001 — Планы", false}, {9, "A-002 — Разрезы", false}}));
  // Renamed twice in this run: the later edit shows; undone (out of the
  // journal), the stored texts come back.
  m.journal = {edit::SetSheetProperties{9, "A-002", "Первое", ""},
               edit::SetSheetProperties{9, "B-7", "Второе", ""}};
  const auto entries = touch_sheet_entries(m, ElementId{9});
  EXPECT_EQ(entries[1], (TouchSheetEntry{9, "B-7 — Второе", true}));
  EXPECT_FALSE(entries[0].selected);
  m.journal.clear();
  EXPECT_EQ(touch_sheet_entries(m, ElementId{9})[1].text, "A-002 — Разрезы");
  EXPECT_TRUE(touch_sheet_entries(Model{}, ElementId{9}).empty());
}

using TouchSections = testing::HeadlessFrame;

TEST_F(TouchSections, ATapOnASheetAsksToOpenIt) {
  const Model m = two_sheets();
  std::optional<ElementId> request;
  // The second entry stands under the first, each at least 44 high.
  const float second_y = 10 + 44 + ImGui::GetStyle().ItemSpacing.y + 20;
  click({30, second_y}, [&] { show_touch_sheet_list(m, std::nullopt, request); });
  EXPECT_EQ(request, ElementId{9});
}

TEST_F(TouchSections, TheSlidersKeepRadiansAndTellWhenTheyMoved) {
  float rotation = 0.25f, tilt = -0.5f;
  bool changed = false;
  for (int i = 0; i < 3; ++i)
    frame({-1, -1}, false, [&] { show_section_box_angle_rows(rotation, tilt, changed); });
  EXPECT_FLOAT_EQ(rotation, 0.25f);
  EXPECT_FLOAT_EQ(tilt, -0.5f);
  EXPECT_FALSE(changed);
  // Pressing the first slider three quarters along its track sets 90
  // degrees there (the toolkit's grab keeps it within a few degrees). The
  // slider follows the 64-point label box; its width is the window's
  // default item width.
  float width = 0;
  frame({-1, -1}, false, [&] { width = ImGui::CalcItemWidth(); });
  const float left = 10 + 64 + ImGui::GetStyle().ItemSpacing.x;
  click({left + width * 0.75f, 10 + 16},
        [&] { show_section_box_angle_rows(rotation, tilt, changed); });
  EXPECT_TRUE(changed);
  EXPECT_NEAR(rotation, 1.5707963f, 3 * 0.017453292f);
  EXPECT_FLOAT_EQ(tilt, -0.5f);
}

}  // namespace
}  // namespace dorvek::commands
