/*
 * Checks the bars at two levels: as item lists and requests without drawing, and as pixels through
 * simulated frames. The fixture supplies the Russian source texts and an ImGui context. The
 * drawing test first measures the bar with the pointer outside the window, then clicks at
 * positions taken from that measurement.
 */
#include "src/app/commands/header_bars.hpp"

#include <gtest/gtest.h>

#include "src/app/commands/headless_frame_test_support.hpp"
#include "src/i18n/language.hpp"

namespace dorvek::commands {
namespace {

using HeaderBars = testing::HeadlessFrame;

std::vector<std::string> texts(const std::vector<ScheduleBarItem>& items) {
  std::vector<std::string> out;
  for (const ScheduleBarItem& item : items) out.push_back(item.text);
  return out;
}

TEST_F(HeaderBars, TheShowButtonsAppearOnlyWithSelectedRows) {
  ScheduleBarState state;
  EXPECT_EQ(texts(schedule_bar_items(state)),
            (std::vector<std::string>{"Экспорт XLSX…", "Экспорт CSV…", "Строк: 0 · Эл.: 0"}));
  // One selected element is enough to bring in both show buttons, between the exports and the
  // counts.
  state.selected_row_elements = {7};
  state.rows = 3;
  state.elements = 12;
  const std::vector<ScheduleBarItem> items = schedule_bar_items(state);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"Экспорт XLSX…", "Экспорт CSV…", "На плане",
                                                    "Показать в 3D", "Строк: 3 · Эл.: 12"}));
  EXPECT_EQ(items[0].hover, "Экспорт таблицы в формат Excel (.xlsx)");
  EXPECT_TRUE(items[1].hover.empty());
  EXPECT_EQ(items[3].hover, "Приблизить выбранные элементы в 3D-виде");
  // The count label has no action, so it is drawn as text and cannot be pressed.
  EXPECT_FALSE(items[4].action);
  // The template is translated before the numbers go in.
  set_current_language(Language::English);
  EXPECT_EQ(schedule_bar_items(state).back().text, "Rows: 3 · Elem.: 12");
  EXPECT_EQ(legend_counts_text(4, 2, 0), "Categories/types: 4 · Materials: 2 · Rooms: 0");
}

TEST_F(HeaderBars, AShowRequestListsEachElementOnceInAscendingOrderAndReplacesTheLastOne) {
  ScheduleBarState state;
  // The repeated 42 collapses in the set, and the unordered input shows that the order comes from
  // the set too.
  state.selected_row_elements = {42, -3, 7, 42};
  // An earlier request that must be replaced: appending to it would leave the 1 in the result.
  state.show_on_plan = std::vector<std::int64_t>{1};
  press_schedule_bar_action(state, ScheduleBarAction::ShowOnPlan);
  EXPECT_EQ(state.show_on_plan, (std::vector<std::int64_t>{-3, 7, 42}));
  // The two requests are separate, so asking for the plan must leave the 3D one unset.
  EXPECT_FALSE(state.zoom_in_3d);
  press_schedule_bar_action(state, ScheduleBarAction::ZoomIn3d);
  EXPECT_EQ(state.zoom_in_3d, (std::vector<std::int64_t>{-3, 7, 42}));
  EXPECT_FALSE(state.export_xlsx || state.export_csv);
}

// The first item stands at the right edge: a click just inside the right
// end of the bar is the XLSX export, not the count label or CSV.
TEST_F(HeaderBars, TheExportButtonEndsTheBarAtItsRightEdge) {
  ScheduleBarState state;
  state.rows = 5;
  float bar_right = 0, last_right = 0, row_y = 0;
  frame({-1, -1}, false, [&] {
    bar_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    row_y = ImGui::GetCursorScreenPos().y + ImGui::GetFrameHeight() / 2;
    show_schedule_bar_actions(state);
    // The last item drawn is the first in the list, the XLSX button, so its right side is the
    // bar's end.
    last_right = ImGui::GetItemRectMax().x;
  });
  EXPECT_NEAR(last_right, bar_right, 1.0f);
  // The bar is drawn in three frames, and the flag set in one of them stays set for the check.
  click({bar_right - 3, row_y}, [&] { show_schedule_bar_actions(state); });
  EXPECT_TRUE(state.export_xlsx);
  EXPECT_FALSE(state.export_csv);
  // Far left of the bar is empty: nothing there to press.
  ScheduleBarState other;
  // Inside the window's content but left of the right-aligned items. A fresh state keeps the
  // earlier press out of the result.
  click({20, row_y}, [&] { show_schedule_bar_actions(other); });
  EXPECT_FALSE(other.export_xlsx || other.export_csv);

  float legend_right = 0;
  frame({-1, -1}, false, [&] {
    // The same window gives the same right edge, so the value measured for the schedule bar serves
    // here as well.
    show_legend_counts_line(1, 2, 3);
    legend_right = ImGui::GetItemRectMax().x;
  });
  EXPECT_NEAR(legend_right, bar_right, 1.0f);
}

}  // namespace
}  // namespace dorvek::commands
