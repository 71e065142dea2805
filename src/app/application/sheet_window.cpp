// "Создать лист Revit…": the new-sheet window. Its request is prepared from
// the model (a free sheet number, the crop area around the selection, the
// title block the sheet writer offers and the levels a new floor plan can
// go on) and filled in by the user. The create button writes the sheet into
// a copy of the project (create_sheet_command); a refusal is shown in the
// window and in an error dialog, and the request stays for another try.

#include <array>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/commands/length_fields.hpp"
#include "src/app/commands/sheet_dialog_setup.hpp"
#include "src/app/commands/sheet_title_block_query.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

namespace {

void text_row(const char* label, const char* id, std::string& value) {
  ImGui::TextUnformatted(std::string(tr(label)).c_str());
  ImGui::SetNextItemWidth(-1);
  // The field edits a copy; a text longer than the buffer is kept whole
  // until it is edited.
  std::array<char, 256> buffer{};
  value.copy(buffer.data(), buffer.size() - 1);
  if (ImGui::InputText(id, buffer.data(), buffer.size())) value = buffer.data();
}

std::string plan_choice_text(const SheetDialog& dialog) {
  if (!dialog.plan_level) return std::string(tr("Без вида"));
  for (const auto& [id, name] : dialog.plan_levels)
    if (id == *dialog.plan_level) return tr_format("Новый план · {0}", name);
  return std::string(tr("Без вида"));
}

}  // namespace

void App::prepare_sheet_dialog() {
  if (!model) return;
  SheetDialog dialog;
  dialog.number = commands::first_free_sheet_number(*model);
  const std::array<double, 4> crop = commands::sheet_crop_area_mm(*model, selection);
  dialog.crop_min_mm = {crop[0], crop[1]};
  dialog.crop_max_mm = {crop[2], crop[3]};
  dialog.title_block_name = std::string(tr("Основная надпись проекта"));
  // A project the writer offers no title block shows its refusal only when
  // the user asks for the sheet.
  if (auto offer = commands::native_sheet_offer(*model))
    dialog.title_block_type_id = offer->title_block_type_id;
  for (const commands::SheetPlanChoice& level :
       commands::sheet_plan_levels(dialog.title_block_type_id, model->levels))
    dialog.plan_levels.emplace_back(level.level, level.name);
  dialogs.sheet_dialog = std::move(dialog);
}

void sheet_window_ui(App& app) {
  if (!app.dialogs.sheet_dialog) return;
  SheetDialog& dialog = *app.dialogs.sheet_dialog;
  bool open = true;
  ImGui::SetNextWindowSize({460, 0}, ImGuiCond_Appearing);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + 80},
                          ImGuiCond_Appearing, {0.5f, 0});
  if (ImGui::Begin(tr_text("Создать лист Revit"), &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    text_row("Номер", "##sheet_number", dialog.number);
    text_row("Название", "##sheet_name", dialog.name);
    text_row("Разработал", "##sheet_designed_by", dialog.designed_by);
    ImGui::TextUnformatted(std::string(tr("Основная надпись")).c_str());
    ImGui::TextDisabled("%s", dialog.title_block_name.c_str());
    ImGui::TextUnformatted(std::string(tr("План этажа")).c_str());
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##sheet_plan", plan_choice_text(dialog).c_str())) {
      if (ImGui::Selectable(tr_text("Без вида"), !dialog.plan_level)) dialog.plan_level.reset();
      for (const auto& [id, name] : dialog.plan_levels) {
        ImGui::PushID(static_cast<int>(id));
        if (ImGui::Selectable(tr_format("Новый план · {0}", name).c_str(), dialog.plan_level == id))
          dialog.plan_level = id;
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    if (dialog.plan_level) text_row("Название плана", "##sheet_plan_name", dialog.plan_name);
    ImGui::Checkbox(tr_text("Обрезать и разместить на листе"), &dialog.crop_to_area);
    if (dialog.crop_to_area) {
      ImGui::TextUnformatted(std::string(tr("Участок на плане")).c_str());
      commands::crop_corner_fields(1, dialog.crop_min_mm[0], dialog.crop_min_mm[1]);
      commands::crop_corner_fields(2, dialog.crop_max_mm[0], dialog.crop_max_mm[1]);
    }
    ImGui::Separator();
    const bool named = !dialog.number.empty();
    ImGui::BeginDisabled(!named);
    if (ImGui::Button(tr_text("Создать лист"), {140, 30})) {
      // Nothing of the request is lost on a refusal: the window stays open
      // with it. Without a title block the writer's reason for offering
      // none is said; otherwise the writers' own.
      std::optional<std::string> refused = app.model && dialog.title_block_type_id == 0
                                               ? commands::native_sheet_refusal(*app.model)
                                               : std::nullopt;
      if (!refused) {
        if (auto created = create_sheet_command(app, dialog); created)
          open = false;
        else
          refused = std::move(created.error());
      }
      if (refused) {
        dialog.refusal = *refused;
        app.status = *refused;
        app.dialogs.error_notice =
            ErrorNotice{std::string(tr("Не удалось создать лист")), std::move(*refused)};
      }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Отмена"), {100, 30})) open = false;
    if (dialog.refusal) {
      ImGui::PushStyleColor(ImGuiCol_Text, shell_colour::rgb(180, 40, 40));
      ImGui::TextWrapped("%s", dialog.refusal->c_str());
      ImGui::PopStyleColor();
    }
  }
  ImGui::End();
  if (!open) app.dialogs.sheet_dialog.reset();
}

}  // namespace dorvek
