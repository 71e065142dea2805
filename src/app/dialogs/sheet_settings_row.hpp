#pragma once

// The settings row above an editor sheet's tab: its number and title, paper
// format, the level whose plan it shows, scale and the schedule placed on
// it, and the export and new-sheet buttons. The body edits what it is given
// in place and raises the buttons' flags; the host keeps the format and the
// schedule in the project data and carries out the buttons after the row.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/dialogs/project_dialog_bodies.hpp"
#include "src/model/project_data/schedule_config.hpp"

namespace dorvek {

// The scales a sheet offers; a stored other one is shown as it is.
inline constexpr std::uint32_t kSheetScales[] = {50, 100, 200, 500};

struct SheetSettingsInput {
  std::string& number;
  std::string& title;
  std::uint32_t& scale;
  std::uint64_t& level_index;  // in the model's level list
  std::size_t sheet_index;     // in the window's sheet list: the drop-downs' identity
  SheetFormat& format;
  std::optional<std::string>& schedule;  // the category whose schedule is placed
  // The levels by elevation (their index in the model's list and their
  // label).
  std::span<const LevelRow> levels;
  // The categories a schedule can list, sorted: asked only while the
  // schedule's list is open, as listing them walks every element of the
  // model, and the row is drawn each frame the sheet's tab is shown.
  std::function<std::vector<std::string>()> schedule_names;
};

struct SheetSettingsResult {
  bool export_svg = false;
  bool export_pdf = false;
  bool new_sheet = false;
};

void sheet_settings_row_ui(SheetSettingsInput& input, SheetSettingsResult& result);

// The translated label of a paper format ("А3 (420×297)"); an unknown
// value reads as A4, as the row shows it.
std::string sheet_format_label(SheetFormat format);
// "1 : 100": the prefix is not translated.
std::string sheet_scale_text(std::uint32_t scale);
// The label of the level at `index` of the model's list among `levels`, or
// "Выберите уровень" (translated) when none of them is at that index.
std::string sheet_level_text(std::span<const LevelRow> levels, std::uint64_t index);

}  // namespace dorvek
