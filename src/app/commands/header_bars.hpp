#pragma once

// The right-hand ends of two view header bars: a schedule's actions and
// counts, and a model legend's section counts. Both are laid out from the
// bar's right edge leftwards, so the export buttons keep their place however
// long the counts grow. The items are data first, so what a bar offers can
// be checked without drawing; a click only records a request for the view,
// which acts once the bar is drawn.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvek::commands {

// What the schedule bar reads and writes, owned by the schedule view.
struct ScheduleBarState {
  bool export_xlsx = false;
  bool export_csv = false;
  std::set<std::int64_t> selected_row_elements;  // of the selected table rows
  // Set by a click, replacing an earlier request; ascending ids, each once.
  std::optional<std::vector<std::int64_t>> show_on_plan;
  std::optional<std::vector<std::int64_t>> zoom_in_3d;
  std::size_t rows = 0;
  std::size_t elements = 0;
};

enum class ScheduleBarAction : std::uint8_t { ExportXlsx, ExportCsv, ShowOnPlan, ZoomIn3d };

struct ScheduleBarItem {
  std::string text;                         // translated
  std::string hover;                        // translated; empty for none
  std::optional<ScheduleBarAction> action;  // none: the count label
};

// The bar's items from the right edge leftwards. The two show buttons are
// left out (not greyed) while no row is selected: there is nothing to show.
std::vector<ScheduleBarItem> schedule_bar_items(const ScheduleBarState& state);
// What a click on an item's button does to the state.
void press_schedule_bar_action(ScheduleBarState& state, ScheduleBarAction action);
// Draws the items right-aligned on the current line.
void show_schedule_bar_actions(ScheduleBarState& state);

// "Категорий/типов: {0} · Материалов: {1} · Помещений: {2}", translated.
std::string legend_counts_text(std::size_t types, std::size_t materials, std::size_t rooms);
// Draws that text right-aligned on the current line.
void show_legend_counts_line(std::size_t types, std::size_t materials, std::size_t rooms);

}  // namespace dorvek::commands
