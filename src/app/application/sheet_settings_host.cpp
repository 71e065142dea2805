/*
 * Draws the settings row of an editor sheet tab once per frame and applies what the user did in
 * it. Stored choices are read from the project data into locals, the row is drawn over them, and
 * differences are written back before any button is acted on. The lookups and the store share one
 * key, the sheet's position in the window's list, and one pair of defaults, so a missing entry and
 * a default choice read the same.
 */
#include "src/app/application/sheet_settings_host.hpp"

#include <vector>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/editor_sheet_export.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/commands/file_menu.hpp"
#include "src/app/dialogs/sheet_settings_row.hpp"
#include "src/export/schedules/schedule_table.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// The key is a position, not an identity: code that reorders or removes sheets has to move the
// stored entries with them.
std::int64_t sheet_key(std::size_t index) { return static_cast<std::int64_t>(index); }

}  // namespace

SheetFormat stored_sheet_format(const ProModelData& data, std::size_t index) {
  const auto found = data.sheet_formats.find(sheet_key(index));
  return found == data.sheet_formats.end() ? SheetFormat::A4 : found->second;
}

std::optional<std::string> stored_sheet_schedule(const ProModelData& data, std::size_t index) {
  const auto found = data.sheet_schedules.find(sheet_key(index));
  return found == data.sheet_schedules.end() ? std::nullopt : found->second;
}

void store_sheet_choices(ProModelData& data, std::size_t index, SheetFormat format,
                         const std::optional<std::string>& schedule) {
  const std::int64_t key = sheet_key(index);
  // A choice back to the default drops the entry rather than storing the
  // default: a sheet set up and set back then leaves the section as opened,
  // and the save has nothing to write for it.
  if (format != stored_sheet_format(data, index)) {
    // With a non-A4 format stored under key 2, choosing A4 erases key 2, and the next lookup falls
    // back to A4. An entry that already holds A4 compares equal above and is left untouched.
    if (format == SheetFormat::A4)
      data.sheet_formats.erase(key);
    else
      data.sheet_formats[key] = format;
  }
  if (schedule != stored_sheet_schedule(data, index)) {
    // The stored value is itself optional, so an entry holding no name reads like a missing one.
    if (schedule)
      data.sheet_schedules[key] = schedule;
    else
      data.sheet_schedules.erase(key);
  }
}

void carry_out_sheet_row(App& app, std::size_t index, const SheetSettingsResult& result) {
  if (result.export_svg) start_editor_sheet_export(app, index, ExportFormat::Svg);
  if (result.export_pdf) start_editor_sheet_export(app, index, ExportFormat::Pdf);
  // New sheets are Revit's own, made by the new-sheet window's writer into
  // the file: one more editor sheet would be a sheet no save can write.
  if (result.new_sheet) {
    if (commands::is_revit_2023_project(file_menu_model(app)))
      app.prepare_sheet_dialog();
    else
      app.status = std::string(tr("Новый лист Revit создаётся только в проекте Revit 2023."));
  }
}

void editor_sheet_view_ui(App& app, std::size_t index) {
  // The schedule names callback below dereferences the model without a check of its own and relies
  // on this guard.
  if (!app.model || index >= app.sheets.size()) return;
  SheetDef& sheet = app.sheets[index];
  ProModelData& data = app.project_dialogs.project_data;
  SheetFormat format = stored_sheet_format(data, index);
  std::optional<std::string> schedule = stored_sheet_schedule(data, index);
  const std::vector<LevelRow> levels = level_rows(*app.model);
  SheetSettingsInput input{
      .number = sheet.number,
      .title = sheet.name,
      .scale = sheet.scale,
      .level_index = sheet.level_index,
      .sheet_index = index,
      .format = format,
      .schedule = schedule,
      .levels = levels,
      .schedule_names = [&app] { return distinct_category_names(*app.model); }};
  SheetSettingsResult result;
  ImGui::SetCursorPos({12, 10});
  ImGui::BeginGroup();
  sheet_settings_row_ui(input, result);
  ImGui::EndGroup();
  store_sheet_choices(data, index, format, schedule);
  // Runs after the store because an export receives just the index and file type: a format picked
  // in this frame is already in the project data when it starts.
  carry_out_sheet_row(app, index, result);
  ImGui::Spacing();
  ImGui::SetCursorPosX(12);
  ImGui::TextUnformatted(tr_format("«{0}»: этот вид пока показывается только в 3D.",
                                   app.view_tab_title({ViewRef::Kind::Sheet, sheet_key(index), {}}))
                             .c_str());
}

}  // namespace dorvek
