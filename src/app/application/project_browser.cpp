#include <algorithm>
#include <cctype>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/browser_sheets.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/icon.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/ui/widgets.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kSideFill = shell_colour::rgb(240, 243, 245);
constexpr ImU32 kSideLine = shell_colour::rgb(197, 207, 214);

std::string lower_trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string out(text.substr(first, last - first + 1));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool matches(const std::string& query, std::string_view label) {
  return query.empty() || lower_trimmed(label).find(query) != std::string::npos;
}

void browser_tree(App& app, const std::string& query, BrowserRequests& requests) {
  const std::optional<ViewRef> active = app.active_view();
  const auto view_row = [&](const ViewRef& view, unsigned depth, Icon icon,
                            const std::string& key) {
    const std::string label = app.view_tab_title(view);
    if (!matches(query, label)) return;
    const TreeRowResult row = project_tree_row(app.views.browser_expanded, key, depth, icon, label,
                                               false, active && *active == view);
    if (row.clicked || row.double_clicked) requests.open_view = view;
  };
  if (!project_tree_row(app.views.browser_expanded, "views", 0, Icon::View3D, tr("Виды (все)"),
                        true, false)
           .expanded)
    return;
  if (project_tree_row(app.views.browser_expanded, "plans", 1, Icon::FloorPlan, tr("Планы этажей"),
                       true, false)
          .expanded) {
    const auto& levels = app.scene->levels;
    for (std::size_t i = 0; i < levels.size(); ++i)
      view_row(ViewRef::floor_plan(i), 2, Icon::FloorPlan, "plan:" + std::to_string(i));
  }
  if (project_tree_row(app.views.browser_expanded, "3d", 1, Icon::View3D, tr("3D виды"), true,
                       false)
          .expanded) {
    // The document's own 3D views after the editor's, each opening with the
    // camera it saved.
    for (const ViewRef& view : app.browser_3d_views())
      view_row(view, 2, Icon::View3D,
               view.kind == ViewRef::Kind::Default3d ? std::string("3d:default")
                                                     : "v3d_" + std::to_string(view.value));
  }
  if (project_tree_row(app.views.browser_expanded, "sheets", 0, Icon::Sheet, tr("Листы (все)"),
                       true, false)
          .expanded) {
    for (const ViewRef& sheet : browser_sheet_views(app))
      view_row(sheet, 1, Icon::Sheet,
               (sheet.kind == ViewRef::Kind::NativeSheet ? "native_sheet" : "sheet:") +
                   std::to_string(sheet.value));
  }
}

// The search field over the tree, as wide as the panel; edits `search`.
void browser_search_row(std::string& search) {
  char buffer[256] = {};
  const std::size_t n = std::min(search.size(), sizeof buffer - 1);
  std::copy_n(search.data(), n, buffer);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 40.0f));
  // A framed field: on the light panels an unframed one cannot be seen.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  if (ImGui::InputTextWithHint("##browser_search",
                               drawable_text(tr("🔍 Поиск вида, листа, семейства…")).c_str(), buffer,
                               sizeof buffer))
    search = buffer;
  ImGui::PopStyleVar();
}

}  // namespace

void project_browser_ui(App& app, const PanelRect& rect) {
  begin_panel("side", rect, kSideFill, {6, 4});
  ImGui::GetWindowDrawList()->AddLine({rect.max.x - 0.5f, rect.min.y},
                                      {rect.max.x - 0.5f, rect.max.y}, kSideLine);
  panel_header(tr_format("Диспетчер проекта - {0}",
                         app.model ? std::string(model_name(*app.model)) : std::string()));
  if (!app.model) {
    end_panel();
    return;
  }
  browser_search_row(app.views.browser_search);
  BrowserRequests requests;
  ImGui::BeginChild("browser");
  browser_tree(app, lower_trimmed(app.views.browser_search), requests);
  ImGui::EndChild();
  if (requests.open_view) app.open_view(*requests.open_view);
  end_panel();
}

}  // namespace dorvek
