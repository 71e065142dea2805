#pragma once

// The editor sheet tab's settings row as its host carries it out: the
// format and the schedule chosen in the row kept in the project data (a
// sheet keyed by its place in the window's list), the buttons' requests
// answered after the row.

#include <cstddef>
#include <optional>
#include <string>

#include "src/model/project_data/pro_model_data.hpp"

namespace dorvek {

struct App;
struct SheetSettingsResult;

// The format and the schedule the project data holds for the sheet at
// `index`: A4 and none when it holds nothing.
SheetFormat stored_sheet_format(const ProModelData& data, std::size_t index);
std::optional<std::string> stored_sheet_schedule(const ProModelData& data, std::size_t index);

// Keeps a choice of the row: only one that differs from what is stored, so
// a sheet nobody set up leaves the project data as it was opened; a choice
// of A4 or of no schedule drops the sheet's entry.
void store_sheet_choices(ProModelData& data, std::size_t index, SheetFormat format,
                         const std::optional<std::string>& schedule);

// The row's buttons for the sheet at `index`: the exports write its plan on
// its paper through the save dialog; a new sheet opens the new-sheet window
// of a Revit 2023 project, and elsewhere says that it cannot be made.
void carry_out_sheet_row(App& app, std::size_t index, const SheetSettingsResult& result);

// The row over the sheet's tab and what its buttons ask for; nothing
// without a model or for an index past the window's sheets.
void editor_sheet_view_ui(App& app, std::size_t index);

}  // namespace dorvek
