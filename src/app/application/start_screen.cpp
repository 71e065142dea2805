#include <cctype>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/recent_file_card.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/icon.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kSidebarFill = shell_colour::rgb(241, 243, 245);
constexpr ImU32 kSidebarLine = shell_colour::rgb(220, 226, 232);
constexpr ImU32 kSectionText = shell_colour::rgb(110, 124, 137);
constexpr ImU32 kOn = shell_colour::rgb(22, 163, 74);
constexpr ImU32 kOff = shell_colour::rgb(148, 163, 184);
constexpr ImU32 kMuted = shell_colour::rgb(89, 105, 117);

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed_lower(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return lower(std::string(text.substr(first, last - first + 1)));
}

void section_label(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kSectionText);
  ImGui::TextUnformatted(std::string(tr(text)).c_str());
  ImGui::PopStyleColor();
}

bool action_item(const char* id, Icon icon, std::string_view label) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(id);
  const bool clicked = ImGui::InvisibleButton("action", {width, 24});
  ImGui::PopID();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered())
    draw->AddRectFilled(min, {min.x + width, min.y + 24}, shell_colour::rgb(226, 232, 238), 3);
  paint_icon(*draw, {min.x + 4, min.y + 4}, {min.x + 20, min.y + 20}, icon, shell_colour::kIcon);
  const std::string text(tr(label));
  draw->AddText({min.x + 28, min.y + (24 - ImGui::GetFontSize()) / 2}, shell_colour::kText,
                text.c_str());
  return clicked;
}

bool nav_item(const char* id, std::string_view label, bool selected) {
  const std::string text(tr(label));
  ImGui::PushID(id);
  const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, {0, 22});
  ImGui::PopID();
  return clicked;
}

bool matches(const RecentFile& file, const std::string& query) {
  if (query.empty()) return true;
  return lower(file.name).find(query) != std::string::npos ||
         lower(file.path.string()).find(query) != std::string::npos;
}

// The files as cards, as many in a line as the panel is wide.
void recent_list(const std::vector<const RecentFile*>& files, HomeRequests& requests) {
  if (files.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
    ImGui::TextUnformatted(std::string(tr("Нет недавних файлов.")).c_str());
    ImGui::PopStyleColor();
    return;
  }
  constexpr float kCardStep = 174 + 16;
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0 && ImGui::GetItemRectMax().x + 16 + kCardStep - 16 <= right) ImGui::SameLine(0, 16);
    switch (recent_file_card(*files[i])) {
      case RecentCardAction::None: break;
      case RecentCardAction::Open: requests.open_recent = files[i]->path; break;
      case RecentCardAction::Remove: requests.remove_recent = files[i]->path; break;
    }
  }
}

}  // namespace

void home_sidebar_ui(App& app, HomeRequests& requests, const PanelRect& rect) {
  begin_panel("home_sidebar", rect, kSidebarFill, {16, 14});
  ImGui::GetWindowDrawList()->AddLine({rect.max.x - 0.5f, rect.min.y},
                                      {rect.max.x - 0.5f, rect.max.y}, kSidebarLine);
  ImGui::TextUnformatted("DORVEK 2026");
  if (app.model && ImGui::SmallButton(std::string(tr("Вернуться к открытой модели")).c_str()))
    requests.back_to_model = true;
  ImGui::Dummy({0, 18});
  section_label("МОДЕЛИ");
  requests.open_model |= action_item("open_model", Icon::Open, "Открыть…");
  requests.create_project |= action_item("new_model", Icon::FloorPlan, "Создать…");
  ImGui::Dummy({0, 14});
  section_label("СЕМЕЙСТВА");
  requests.open_family |= action_item("open_family", Icon::Family, "Открыть…");
  requests.create_project |= action_item("new_family", Icon::Component, "Создать…");
  ImGui::Dummy({0, 14});
  section_label("ОБЛАКА ТОЧЕК");
  requests.open_cloud |= action_item("open_cloud", Icon::PointCloud, "Открыть облако…");
  ImGui::Dummy({0, 16});
  ImGui::Separator();
  ImGui::Dummy({0, 8});
  if (nav_item("recent", "Последние файлы", app.home.page == 0)) app.home.page = 0;
  if (nav_item("mcp", "MCP для агента", app.home.page == 1)) app.home.page = 1;
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, app.mcp_server ? kOn : kOff);
  ImGui::TextUnformatted(app.mcp_server ? "ON" : "OFF");
  ImGui::PopStyleColor();
  if (nav_item("plugins", "Плагины", app.home.page == 2)) app.home.page = 2;
  end_panel();
  if (requests.create_project) app.dialogs.new_project_dialog_open = true;
  if (requests.open_family)
    app.status = std::string(tr("Перетащите файл .rvt в окно или укажите его при запуске."));
  // The point-cloud item runs the command the ribbon and the file menu run.
  if (requests.open_cloud) app.execute_command(Command::of(commands::CommandId::PointClouds));
}

void home_content_ui(App& app, HomeRequests& requests, const PanelRect& rect) {
  begin_panel("home", rect, IM_COL32_WHITE, {28, 20});
  if (app.home.page == 1) {
    mcp_page_ui(app);
  } else if (app.home.page == 2) {
    ImGui::TextUnformatted(std::string(tr("Плагины")).c_str());
  } else {
    ImGui::TextUnformatted(std::string(tr("Последние файлы")).c_str());
    ImGui::SameLine(std::max(ImGui::GetCursorPosX() + 20, rect.width() - 28 - 260));
    char buffer[256] = {};
    const std::size_t n = std::min(app.home.search.size(), sizeof buffer - 1);
    std::copy_n(app.home.search.data(), n, buffer);
    ImGui::SetNextItemWidth(260);
    // A framed field: on the light panels an unframed one cannot be seen.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    if (ImGui::InputTextWithHint("##home_search", std::string(tr("Поиск проектов…")).c_str(),
                                 buffer, sizeof buffer))
      app.home.search = buffer;
    ImGui::PopStyleVar();
    ImGui::Dummy({0, 14});
    const std::string query = trimmed_lower(app.home.search);
    std::vector<const RecentFile*> models, families;
    for (const RecentFile& file : app.home.recent_files) {
      if (!matches(file, query)) continue;
      (file.kind == RecentFileKind::Family ? families : models).push_back(&file);
    }
    ImGui::BeginChild("home_recent_scroll");
    section_label("МОДЕЛИ");
    recent_list(models, requests);
    ImGui::Dummy({0, 12});
    section_label("СЕМЕЙСТВА");
    recent_list(families, requests);
    ImGui::EndChild();
  }
  end_panel();
}

}  // namespace dorvek
