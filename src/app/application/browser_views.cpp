#include "src/app/application/browser_views.hpp"

#include <algorithm>
#include <set>

#include "src/app/application/app.hpp"
#include "src/app/application/browser_families.hpp"
#include "src/app/application/browser_sheets.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

struct RowList {
  std::vector<BrowserViewRow>& rows;
  const std::optional<ViewRef>& active;

  void header(std::string id, std::string parent, unsigned depth, Icon icon, std::string label,
              bool expandable) {
    rows.push_back({std::move(id), std::move(parent), depth, icon, std::move(label), expandable,
                    false, BrowserRowAction::None, std::nullopt, BrowserRowMenu::None, 0});
  }
  BrowserViewRow& item(std::string id, std::string parent, unsigned depth, Icon icon,
                       std::string label, BrowserRowAction action, ViewRef view) {
    const bool selected = active && *active == view;
    rows.push_back({std::move(id), std::move(parent), depth, icon, std::move(label), false,
                    selected, action, std::move(view), BrowserRowMenu::None, 0});
    return rows.back();
  }
};

// The Revit sheets, by ascending element id, each labelled with the number
// and name it has now (its latest properties edit, else the file's).
void native_sheet_rows(const App& app, std::string_view key, const std::string& parent,
                       RowList& list) {
  for (const auto& [id, sheet] : app.model->native_sheets) {
    const std::optional<ModelSheetTitle> title = model_sheet_title(*app.model, id);
    if (!title) continue;
    std::string label = title->number + " — " + title->name;
    if (!passes_search(key, label)) continue;
    list.item("native_sheet" + std::to_string(id), parent, 1, Icon::Sheet, std::move(label),
              BrowserRowAction::OpenOnClick, {ViewRef::Kind::NativeSheet, id, {}});
  }
}

// Levels by elevation, ties by their place in the list: the order a
// section through the building shows them.
std::vector<std::size_t> levels_by_elevation(const std::vector<SceneLevel>& levels) {
  std::vector<std::size_t> order(levels.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return levels[i].elevation_ft; });
  return order;
}

// The categories the schedules list, as the schedule command reads them,
// in order; kept with the views for the scene they came from.
const std::vector<std::string>& schedule_categories(const App& app) {
  const ViewsState& views = *app.views;
  if (views.schedule_categories_of.lock() != app.scene) {
    std::set<std::string> categories;
    for (const auto& [id, element] : app.scene->elements)
      if (!element.category_label.empty()) categories.insert(element.category_label);
    views.schedule_categories.assign(categories.begin(), categories.end());
    views.schedule_categories_of = app.scene;
  }
  return views.schedule_categories;
}

}  // namespace

std::vector<BrowserViewRow> browser_view_rows(const App& app, std::string_view key) {
  std::vector<BrowserViewRow> rows;
  if (!app.model || !app.scene) return rows;
  const std::optional<ViewRef> active = app.active_view();
  RowList list{rows, active};

  // While searching, the Revit sheets that match come first, and their own
  // section is not drawn.
  if (!key.empty()) native_sheet_rows(app, key, {}, list);

  list.header("views", {}, 0, Icon::View3D, std::string(tr("Виды (все)")), true);
  const std::vector<SceneLevel>& levels = app.scene->levels;
  const std::vector<std::size_t> order = levels_by_elevation(levels);
  // A working level of the editor (a negative id) is marked as the
  // editor's; a search matches a floor plan by the level's name alone.
  const auto level_label = [&](std::size_t i) {
    return levels[i].id < 0 ? levels[i].name + " · DOR.VEK" : levels[i].name;
  };
  list.header("plans", "views", 1, Icon::FloorPlan, std::string(tr("Планы этажей (Floor Plan)")),
              true);
  for (const std::size_t i : order) {
    if (!passes_search(key, levels[i].name)) continue;
    BrowserViewRow& row =
        list.item("plan" + std::to_string(i), "plans", 2, Icon::FloorPlan, level_label(i),
                  BrowserRowAction::OpenOnDoubleClick, ViewRef::floor_plan(i));
    row.menu = BrowserRowMenu::FloorPlan;
    row.level = i;
  }
  list.header("rcp", "views", 1, Icon::FloorPlan, std::string(tr("Планы потолков (RCP)")),
              !levels.empty());
  for (const std::size_t i : order) {
    std::string label = tr_format("Потолок: {0}", level_label(i));
    if (!passes_search(key, label)) continue;
    list.item("rcp" + std::to_string(i), "rcp", 2, Icon::FloorPlan, std::move(label),
              BrowserRowAction::OpenOnClick, ViewRef::ceiling_plan(i));
  }
  list.header("3d", "views", 1, Icon::View3D, std::string(tr("3D виды (3D View)")), true);
  // The editor's {3D} (the document's own "{3D}" where it has one), then
  // the document's other 3D views, each opening with the camera it saved.
  for (const ViewRef& view : app.browser_3d_views()) {
    const bool editor_3d = view.kind == ViewRef::Kind::Default3d;
    std::string label = editor_3d ? std::string("{3D}") : app.view_tab_title(view);
    if (!passes_search(key, label)) continue;
    BrowserViewRow& row =
        list.item(editor_3d ? std::string("3d0") : "v3d_" + std::to_string(view.value), "3d", 2,
                  Icon::View3D, std::move(label), BrowserRowAction::OpenOnClick, view);
    if (!editor_3d) row.menu = BrowserRowMenu::SavedView;
  }
  // Elevations: the four the editor sets round the building when a model
  // opens (the model reads no elevation views of the document) and those
  // drawn on the plans; sections: those drawn on the plans (the document's
  // are not read).
  const std::vector<CompassElevation>& drawn = app.views->elevation_views;
  const auto list_views = [&](bool sections, std::string_view header, std::string_view prefix,
                              Icon icon, std::string title) {
    const bool any = std::ranges::any_of(
        drawn, [&](const CompassElevation& e) { return e.elevation.line.is_section == sections; });
    list.header(std::string(header), "views", 1, icon, std::move(title), any);
    for (const CompassElevation& view : drawn) {
      if (view.elevation.line.is_section != sections || !passes_search(key, view.name)) continue;
      list.item(std::string(prefix) + std::to_string(view.number), std::string(header), 2, icon,
                view.name, BrowserRowAction::OpenOnDoubleClick,
                {ViewRef::Kind::EditorView, static_cast<std::int64_t>(view.number), {}});
    }
  };
  list_views(false, "elev", "side", Icon::Elevation,
             std::string(tr("Фасады (Building Elevation)")));
  list_views(true, "sect", "sect", Icon::Section, std::string(tr("Разрезы (Building Section)")));

  // A single row without a box; it opens the legend through its command.
  list.header("legends", {}, 0, Icon::Legend, std::string(tr("Легенды материалов")), false);
  rows.back().action = BrowserRowAction::OpenLegend;

  list.header("schedules", {}, 0, Icon::Schedule, std::string(tr("Ведомости/Спецификации (все)")),
              true);
  for (const std::string& category : schedule_categories(app)) {
    std::string label = tr_format("Ведомость: {0}", std::string(tr_text(category.c_str())));
    if (!passes_search(key, label)) continue;
    list.item("sch" + category, "schedules", 1, Icon::Schedule, std::move(label),
              BrowserRowAction::OpenOnClick, {ViewRef::Kind::CategorySchedule, 0, category});
  }

  if (key.empty() && !app.model->native_sheets.empty()) {
    list.header("native_sheets", {}, 0, Icon::Sheet,
                tr_format("Листы Revit ({0})", app.model->native_sheets.size()), true);
    native_sheet_rows(app, key, "native_sheets", list);
  }

  // The print sheets the editor made; the header has its menu even when
  // there is none.
  list.header("sheets", {}, 0, Icon::Sheet, tr_format("Макеты печати ({0})", app.sheets.size()),
              !app.sheets.empty());
  rows.back().menu = BrowserRowMenu::PrintLayouts;
  for (std::size_t i = 0; i < app.sheets.size(); ++i) {
    std::string label = app.sheets[i].number + " — " + app.sheets[i].name;
    if (!passes_search(key, label)) continue;
    list.item("sheet" + std::to_string(i), "sheets", 1, Icon::Sheet, std::move(label),
              BrowserRowAction::OpenOnClick,
              {ViewRef::Kind::Sheet, static_cast<std::int64_t>(i), {}});
  }
  return rows;
}

}  // namespace dorvek
