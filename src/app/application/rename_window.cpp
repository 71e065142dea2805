// The rename window the project browser's menus open: one name field for a
// type or a group type, applied as one edit of the model (undone as one).

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/type_dialogs_host.hpp"
#include "src/app/dialogs/dialog_names.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"
#include "src/model/model_levels.hpp"

namespace dorvek {

bool apply_rename(App& app, std::int64_t id, std::string_view typed) {
  if (!app.model) return false;
  const std::string name(trim_unicode_whitespace(typed));
  if (name.empty()) {
    app.status = std::string(tr("Имя не может быть пустым."));
    return false;
  }
  // The same name again is no edit.
  std::optional<std::string> current = app.model->name_of(id);
  bool level = false;
  for (const Level& l : app.model->levels)
    if (l.id == id) {
      current = l.name;
      level = true;
    }
  if (current == name) return true;
  // Refused here rather than by the edit, so that the window stays open
  // with the name as typed: a level's name by the model's rule for levels;
  // any other by the rule of the dialogs' names, a type's also against the
  // other types of its family (Revit keeps no such name, and the save would
  // otherwise write it).
  if (level) {
    if (auto refused = check_level_name(app.model->levels, id, name)) {
      app.status = *refused;
      return false;
    }
  } else {
    const std::vector<std::string> taken = other_family_type_names(*app.model, id);
    if (const NameProblem problem = dialog_name_problem(name, taken);
        problem != NameProblem::None) {
      app.status = dialog_name_refusal(problem, taken.empty() ? tr("Имя") : tr("Типоразмер"));
      return false;
    }
  }
  const auto rename = [&app, id, name] {
    if (!app.model) return;
    if (auto done = app.model->apply_edit(edit::Rename{id, name}); done)
      app.status = tr_format("Переименовано: {0}", name);
    else
      app.status = done.error();
  };
  // A save under way writes the model as it was; the rename follows it.
  if (!app.hold_while_saving(rename)) rename();
  return true;
}

void rename_window_ui(App& app) {
  std::optional<RenameDialog>& dialog = app.dialogs.rename_dialog;
  if (!dialog) return;
  if (!app.model) {
    dialog.reset();
    return;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({360, 0}, ImGuiCond_Appearing);
  bool open = true;
  const std::string title = std::string(tr("Переименовать")) + "###rename_window";
  if (ImGui::Begin(title.c_str(), &open,
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    // A field of any length: a fixed buffer would cut a long name, even in
    // the middle of a letter, and the rename would apply what was cut.
    // Enter applies the name while the field is being typed in (the field
    // lets go of the keyboard in the same frame).
    const bool typing = ImGui::GetActiveID() == ImGui::GetID("##rename_name");
    text_field("##rename_name", dialog->name);
    const bool entered =
        typing && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                   ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
    bool done = false;
    if (ImGui::Button(std::string(tr("ОК")).c_str()) || entered)
      done = apply_rename(app, dialog->id, dialog->name);
    ImGui::SameLine();
    if (ImGui::Button(std::string(tr("Отмена")).c_str())) open = false;
    if (done) open = false;
  }
  ImGui::End();
  if (!open) dialog.reset();
}

}  // namespace dorvek
