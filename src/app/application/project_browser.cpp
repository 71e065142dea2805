#include <algorithm>
#include <set>
#include <string>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/browser_families.hpp"
#include "src/app/application/browser_views.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/icon.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/ui/widgets.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kSideFill = shell_colour::rgb(240, 243, 245);
constexpr ImU32 kSideLine = shell_colour::rgb(197, 207, 214);

// A context menu of the row drawn last: a column of text buttons, each of
// which writes its request and closes the menu.
template <class Entries>
void row_menu(const std::string& id, const Entries& entries) {
  if (!ImGui::BeginPopupContextItem(id.c_str())) return;
  entries();
  ImGui::EndPopup();
}

bool menu_entry(std::string_view label) {
  if (!ImGui::Selectable(drawable_text(label).c_str())) return false;
  ImGui::CloseCurrentPopup();
  return true;
}

// The families tree of the open model, built while the node is open and
// again only when the model changed (an edit, another document, another
// language for the fallback names): a project of thousands of elements
// took most of a frame to build it every frame.
const FamilyTypeTree& families_of(const Model& model) {
  struct Built {
    const void* document = nullptr;
    std::uint64_t revision = 0;
    std::size_t elements = 0;
    Language language = Language::Russian;
    FamilyTypeTree tree;
  };
  static Built built;
  const void* document = model.catalog.geometry.get();
  if (!built.document || built.document != document || built.revision != model.revision ||
      built.elements != model.elements.size() || built.language != current_language()) {
    built.tree = model.family_type_tree();
    built.document = document;
    built.revision = model.revision;
    built.elements = model.elements.size();
    built.language = current_language();
  }
  return built.tree;
}

void families_node(App& app, const std::string& query, BrowserRequests& requests) {
  std::set<std::string>& open = app.views->browser_expanded;
  if (!project_tree_row(open, "families", 0, Icon::Family, tr("Семейства"), true, false).expanded)
    return;
  const FamilyTypeTree& tree = families_of(*app.model);
  for (const auto& [category, families] : tree) {
    if (!category_row_shown(query, category, families)) continue;
    const std::string category_id = "cat" + category;
    if (!project_tree_row(open, category_id, 1, Icon::Family, category, true, false).expanded)
      continue;
    for (const auto& [family, types] : families) {
      if (!family_row_shown(query, category, family, types)) continue;
      const std::string family_id = category_id + "/" + family;
      if (!project_tree_row(open, family_id, 2, Icon::Component, family, true, false).expanded)
        continue;
      for (const auto& [type, ids] : types) {
        if (!type_row_shown(query, category, family, type)) continue;
        // Rows out of sight take their room only: a family of thousands of
        // types is mostly out of sight.
        if (!tree_row_in_sight()) {
          skip_tree_row();
          continue;
        }
        const std::string type_id = family_id + "/" + type;
        // A type row acts on a double click only: a single click selects
        // nothing.
        if (project_tree_row(open, type_id, 3, Icon::Component, type_row_label(type, ids.size()),
                             false, false)
                .double_clicked)
          requests.select_ids = ids;
        row_menu(type_id, [&] {
          if (menu_entry(tr("Выбрать все экземпляры"))) requests.select_ids = ids;
          // Only a type with its own record has a name to change.
          if (const auto target = type_rename_target(*app.model, ids);
              target && menu_entry(tr("Переименовать тип…")))
            requests.rename = std::pair{*target, type};
        });
      }
    }
  }
}

void groups_node(App& app, BrowserRequests& requests) {
  const std::vector<BrowserGroupRow> rows = browser_group_rows(*app.model, app.selection_groups);
  std::set<std::string>& open = app.views->browser_expanded;
  if (!project_tree_row(open, "groups", 0, Icon::Group, tr_format("Группы ({0})", rows.size()),
                        !rows.empty(), false)
           .expanded ||
      rows.empty())
    return;
  for (const BrowserGroupRow& row : rows) {
    if (project_tree_row(open, row.id, 1, Icon::Group, row.label, false, false).clicked)
      requests.select_ids = row.select;
    if (row.selection_group) {
      row_menu(row.id, [&] {
        if (menu_entry(tr("Выбрать элементы группы"))) requests.select_ids = row.select;
        if (menu_entry(tr("Разгруппировать")))
          requests.ungroup_selection_group = *row.selection_group;
      });
    } else if (row.model_group_menu) {
      row_menu(row.id, [&] {
        if (menu_entry(tr("Переименовать тип группы")))
          requests.rename = std::pair{row.type_id, row.type_name};
        if (menu_entry(tr("Разгруппировать экземпляр")))
          requests.ungroup_instance = *row.model_group_menu;
        if (menu_entry(tr("Создать экземпляр из выделения")))
          requests.instance_from_selection = *row.model_group_menu;
      });
    }
  }
}

void clouds_node(App& app, BrowserRequests& requests) {
  const std::vector<PointCloud>& clouds = app.cloud_panel->point_clouds;
  std::set<std::string>& open = app.views->browser_expanded;
  const TreeRowResult header =
      project_tree_row(open, "clouds", 0, Icon::PointCloud,
                       tr_format("Облака точек ({0})", clouds.size()), !clouds.empty(), false);
  // The header opens the analysis panel as well as the node.
  if (header.clicked) requests.open_analysis_panel = true;
  if (!header.expanded) return;
  for (std::size_t i = 0; i < clouds.size(); ++i) {
    const std::string id = "cld_" + std::to_string(i);
    const std::string label =
        tr_format("{0} ({1}, {2}т.)", clouds[i].title, clouds[i].format, clouds[i].points.size());
    if (project_tree_row(open, id, 1, Icon::PointCloud, label, false, false).clicked)
      requests.open_analysis_panel = true;
    row_menu(id, [&] {
      if (menu_entry(tr("Показать в 3D"))) requests.cloud_show_in_3d = i;
      if (menu_entry(tr("Совместить по 2 точкам (на плане)"))) requests.cloud_align = i;
      if (menu_entry(tr("Удалить облако"))) requests.cloud_delete = i;
    });
  }
}

// The views, the legend, the schedules and the sheets. A row is drawn only
// while the header it belongs to is drawn open, so a node opened by a click
// in this frame shows its rows in this frame and a closed one hides them
// however deep they are.
void view_nodes(App& app, const std::string& query, BrowserRequests& requests) {
  std::set<std::string>& open = app.views->browser_expanded;
  std::set<std::string> drawn_open;
  for (const BrowserViewRow& row : browser_view_rows(app, query)) {
    if (!row.parent.empty() && !drawn_open.contains(row.parent)) continue;
    const TreeRowResult drawn = project_tree_row(open, row.id, row.depth, row.icon, row.label,
                                                 row.expandable, row.selected);
    if (row.expandable && drawn.expanded) drawn_open.insert(row.id);
    switch (row.action) {
      case BrowserRowAction::None: break;
      case BrowserRowAction::OpenOnClick:
        if (drawn.clicked || drawn.double_clicked) requests.open_view = row.view;
        break;
      case BrowserRowAction::OpenOnDoubleClick:
        if (drawn.double_clicked) requests.open_view = row.view;
        break;
      case BrowserRowAction::OpenLegend:
        if (drawn.clicked || drawn.double_clicked) requests.open_model_legend = true;
        break;
    }
    switch (row.menu) {
      case BrowserRowMenu::None: break;
      case BrowserRowMenu::FloorPlan: {
        // The level by its own name, not the row's label.
        const SceneLevel& level = app.scene->levels[row.level];
        row_menu(row.id, [&] {
          if (menu_entry(tr("Открыть"))) requests.open_view = row.view;
          if (menu_entry(tr("Создать лист А3 из этого плана")))
            requests.create_layout = {{row.level, level.name}};
          if (menu_entry(tr("Переименовать уровень…"))) requests.rename = {{level.id, level.name}};
        });
        break;
      }
      case BrowserRowMenu::SavedView:
        row_menu(row.id, [&] {
          if (menu_entry(tr("Открыть"))) requests.open_view = row.view;
        });
        break;
      case BrowserRowMenu::PrintLayouts:
        row_menu(row.id, [&] {
          if (menu_entry(tr("Создать новый лист А3")))
            requests.create_layout = {{0, std::string(tr("Новый план"))}};
        });
        break;
    }
  }
}

void browser_tree(App& app, const std::string& query, BrowserRequests& requests) {
  view_nodes(app, query, requests);
  families_node(app, query, requests);
  groups_node(app, requests);
  clouds_node(app, requests);
  // The last row: no box, no children; it opens the links window.
  if (project_tree_row(app.views->browser_expanded, "links", 0, Icon::Link,
                       tr("Связанные файлы Revit"), false, false)
          .clicked)
    requests.open_linked_files = true;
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
  browser_search_row(app.views->browser_search);
  BrowserRequests requests;
  ImGui::BeginChild("browser");
  browser_tree(app, browser_search_key(app.views->browser_search), requests);
  ImGui::EndChild();
  end_panel();
  carry_out_browser_requests(app, requests);
}

}  // namespace dorvek
