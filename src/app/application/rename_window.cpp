// The rename window the project browser's menus open: one name field for a
// type or a group type, applied as one edit of the model (undone as one).

#include <algorithm>
#include <string>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"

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
  for (const Level& level : app.model->levels)
    if (level.id == id) current = level.name;
  if (current == name) return true;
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
    char buffer[1024] = {};
    const std::size_t n = std::min(dialog->name.size(), sizeof buffer - 1);
    std::copy_n(dialog->name.data(), n, buffer);
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1);
    const bool entered = ImGui::InputText("##rename_name", buffer, sizeof buffer,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    dialog->name = buffer;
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
