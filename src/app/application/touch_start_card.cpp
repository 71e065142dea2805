// The touch layouts' start screen: a white card centred in the view area
// that opens a model, creates a project, or reopens a recent file, with
// buttons large enough for a finger.

#include <algorithm>
#include <filesystem>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

namespace {

using shell_colour::rgb;

constexpr std::size_t kRecentShown = 5;

}  // namespace

void touch_start_card_ui(App& app, const PanelRect& rect) {
  begin_panel("view_area", rect, rgb(171, 171, 171), {1, 1});
  // A 300-wide panel gives a 268-wide card and a 1000-wide one stops at 360. A 200-wide panel
  // still gets 240, wider than itself, so the next line's floor of 0 keeps the card's left edge at
  // the panel's instead of left of it.
  const float width = std::clamp(rect.width() - 32, 240.0f, 360.0f);
  const float left = rect.min.x + std::max(0.0f, (rect.width() - width) / 2);
  const ImVec2 card_min{left, rect.min.y + 16};
  ImGui::SetCursorScreenPos(card_min);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, rgb(255, 255, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {16, 14});
  // The card ends 16 above the panel's bottom. The height is held at 0 or more because ImGui reads
  // a negative child size as a distance from the far edge.
  ImGui::BeginChild("touch start card", {width, std::max(0.0f, rect.max.y - card_min.y - 16)},
                    false, ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(36, 51, 63));
  ImGui::TextUnformatted("DORVEK");
  ImGui::PopStyleColor();
  ImGui::TextWrapped("%s",
                     std::string(tr("Откройте модель Revit или создайте новый проект.")).c_str());
  ImGui::Dummy({0, 6});
  const float full = ImGui::GetContentRegionAvail().x;
  // Set inside the loop but acted on only after the panel is closed, so a load never starts while
  // the list is being walked or an ImGui scope is open.
  std::optional<std::filesystem::path> reopen;
  if (ImGui::Button(std::string(tr("Открыть RVT…")).c_str(), {full, 44}))
    app.execute_command(Command::of(CommandId::OpenModel));
  if (ImGui::Button(std::string(tr("Создать проект…")).c_str(), {full, 44}))
    app.dialogs.new_project_dialog_open = true;
  if (!app.home.recent_files.empty()) {
    ImGui::Dummy({0, 6});
    ImGui::TextDisabled("%s", std::string(tr("Последние файлы")).c_str());
    const std::size_t shown = std::min(app.home.recent_files.size(), kRecentShown);
    for (std::size_t i = 0; i < shown; ++i) {
      const RecentFile& file = app.home.recent_files[i];
      // ImGui derives a button's ID from its label; the index keeps two files of the same name in
      // different folders apart.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Button(file.name.c_str(), {full, 44})) reopen = file.path;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", file.path.string().c_str());
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  end_panel();
  if (reopen) {
    // With an error code the check doesn't throw: a path that can't be queried is reported as not
    // found.
    std::error_code ec;
    if (std::filesystem::exists(*reopen, ec))
      app.start_model_load(*reopen);
    else
      app.status = tr_format("Файл не найден на диске: {0}", reopen->string());
  }
}

}  // namespace dorvek
