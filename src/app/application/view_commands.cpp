/*
 * Opens view tabs, names them, swaps the one live 3D camera between the views that share it, and
 * carries out the zoom, copy and selection commands. Most commands start from active_view, and the
 * tab's kind decides whether a plan state or the live camera is changed. Zooming out or fitting
 * first records the present framing through push_zoom_history, which zoom_previous later takes
 * back. The commands that depend on what is hidden refresh the hidden set before they read it.
 * Results are reported to the user through `status`.
 */
#include <algorithm>

#include <glm/glm.hpp>

#include "src/app/application/app.hpp"
#include "src/app/application/browser_sheets.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/scene_setup.hpp"

namespace dorvek {

// Null for a view that is not a plan, before the plan views exist, and for a negative value. The
// sign test has to come before the cast, since -1 would turn into the largest 64-bit index instead
// of being refused.
PlanViewState* find_view_state(App& app, const ViewRef& view) {
  const bool plan =
      view.kind == ViewRef::Kind::FloorPlan || view.kind == ViewRef::Kind::CeilingPlan;
  if (!plan || !app.views->plan_views || view.value < 0) return nullptr;
  return app.views->plan_views->find_state(static_cast<std::uint64_t>(view.value),
                                           view.kind == ViewRef::Kind::CeilingPlan);
}

namespace {

// The cap counts entries of a whole history list, not of one level or one view: 24 zooms on one
// floor push out the older entries of another floor.
constexpr std::size_t kMaxZoomHistory = 24;

// The views that show the main camera (an editor elevation has its own).
bool main_3d(const ViewRef& view) {
  return view.kind == ViewRef::Kind::Default3d || view.kind == ViewRef::Kind::SavedView;
}

}  // namespace

// Puts the live camera away under the view being left and brings in one for `view`: the camera
// kept from an earlier visit, else the one a saved view stores. If neither is found the live
// camera carries over unchanged, so a new view starts from where the last one looked.
void App::swap_3d_camera(const ViewRef& view) {
  // Has to run while current_3d_view still names the view being left, and before view3d is
  // overwritten below; otherwise that view's camera is lost or filed under the wrong view.
  views->camera3d_by_view.insert_or_assign(views->current_3d_view, views->view3d);
  // Extracting takes the entry out of the map, so the live camera has no stale twin there; leaving
  // the view puts it back.
  if (auto kept = views->camera3d_by_view.extract(view)) {
    views->view3d = std::move(kept.mapped());
  } else if (view.kind == ViewRef::Kind::SavedView && model && scene) {
    // The first opening of a saved view takes the camera the document saved.
    if (const View3DDef* saved = saved_3d_view(view.value)) {
      apply_saved_view(views->view3d_state, views->view3d, *scene, *saved);
      // What the view took, beside what the document stored, for the log
      // a support request comes with.
      const glm::vec3 back = views->view3d.eye() - views->view3d.target;
      const float length = glm::length(back);
      // With eye and target at the same point the length is 0 and the division would log NaN, so
      // the zero vector is logged as it is.
      const glm::vec3 towards = length > 0 ? back / length : back;
      log_info(
          "saved 3D view '{}' opened: {} camera towards ({:.4f}, {:.4f}, {:.4f}), stored "
          "direction ({:.4f}, {:.4f}, {:.4f}){}",
          saved->name, views->view3d.orthographic ? "orthographic" : "perspective", towards.x,
          towards.y, towards.z, saved->dir[0], saved->dir[1], saved->dir[2],
          views->view3d.section_box ? ", section box shown" : "");
    }
  }
  views->current_3d_view = view;
}

// Empty when there are no tabs or the index lies past the last one, so callers test the result
// instead of the index.
std::optional<ViewRef> App::active_view() const {
  if (views->active_tab >= views->view_tabs.size()) return std::nullopt;
  return views->view_tabs[views->active_tab];
}

// Shows `view` in its existing tab if one is equal to it, else in a new last tab. The camera swap
// compares with the last 3D view rather than the active tab: going from {3D} to a plan and back to
// {3D} swaps nothing and keeps the camera.
void App::open_view(const ViewRef& view) {
  if (main_3d(view) && !(view == views->current_3d_view)) swap_3d_camera(view);
  // Which sheet a user opened, by the title its tab shows, for the log a
  // support request comes with.
  if (view.kind == ViewRef::Kind::Sheet || view.kind == ViewRef::Kind::NativeSheet)
    log_info("sheet '{}' opened", view_tab_title(view));
  // Set before the early return, so that going back to an existing tab asks for focus as a new tab
  // does.
  views->tabs_need_focus = true;
  const auto it = std::find(views->view_tabs.begin(), views->view_tabs.end(), view);
  if (it != views->view_tabs.end()) {
    views->active_tab = static_cast<std::size_t>(it - views->view_tabs.begin());
    return;
  }
  views->view_tabs.push_back(view);
  views->active_tab = views->view_tabs.size() - 1;
}

// Empty without a model. Past that check the scene is read directly, so an open model must come
// with its scene. A plan or sheet whose index is out of range gets a general title instead of a
// name.
std::string App::view_tab_title(const ViewRef& view) const {
  if (!model) return {};
  const auto& levels = scene->levels;
  switch (view.kind) {
    case ViewRef::Kind::FloorPlan:
      if (view.value >= 0 && static_cast<std::size_t>(view.value) < levels.size())
        return levels[static_cast<std::size_t>(view.value)].name;
      return std::string(tr("План"));
    case ViewRef::Kind::CeilingPlan:
      if (view.value >= 0 && static_cast<std::size_t>(view.value) < levels.size())
        return tr_format("Потолок: {0}", levels[static_cast<std::size_t>(view.value)].name);
      return std::string(tr("Потолок (RCP)"));
    case ViewRef::Kind::Default3d: return "{3D}";
    case ViewRef::Kind::SavedView: {
      // An id that is no longer found and a view without a name both fall back to the default
      // title.
      const View3DDef* saved = saved_3d_view(view.value);
      if (saved && !saved->name.empty()) return saved->name;
      return "{3D}";
    }
    case ViewRef::Kind::EditorView:
      // Elevations are matched by their number, not by position in the list, so removing one does
      // not shift the titles of the others.
      for (const CompassElevation& e : views->elevation_views)
        if (e.number == static_cast<std::uint32_t>(view.value)) return e.name;
      return {};
    case ViewRef::Kind::CategorySchedule: return tr_format("Ведомость: {0}", view.category);
    case ViewRef::Kind::ModelLegend: return std::string(tr("Легенда модели"));
    case ViewRef::Kind::Sheet:
      if (view.value >= 0 && static_cast<std::size_t>(view.value) < sheets.size()) {
        const SheetDef& sheet = sheets[static_cast<std::size_t>(view.value)];
        return tr_format("Лист {0}: {1}", sheet.number, sheet.name);
      }
      return std::string(tr("Лист"));
    case ViewRef::Kind::NativeSheet:
      if (const auto sheet = model_sheet_title(*model, view.value))
        return tr_format("Лист {0}: {1}", sheet->number, sheet->name);
      return std::string(tr("Лист Revit"));
  }
  return {};
}

// The list starts with the default view, so it has a row even without a model; the document's
// views follow, then the cameras added in the editor.
std::vector<ViewRef> App::browser_3d_views() const {
  std::vector<ViewRef> out{ViewRef::default_3d()};
  if (!model) return out;
  // Revit keeps the default 3D view it made as a view named "{3D}"; listed
  // beside the editor's own {3D} it would be a second row of the same name.
  for (const View3DDef& saved : model->views_3d)
    if (saved.name != "{3D}") out.push_back(ViewRef::saved_view(saved.id));
  for (const View3DDef& camera : views->camera_views) out.push_back(ViewRef::saved_view(camera.id));
  return out;
}

// The document's views are searched before the editor's cameras, so the document wins if both hold
// the same id. The pointer leads into one of those lists and must not be kept across a change to
// it.
const View3DDef* App::saved_3d_view(std::int64_t id) const {
  if (model)
    if (const auto saved = std::ranges::find(model->views_3d, id, &View3DDef::id);
        saved != model->views_3d.end())
      return &*saved;
  const auto camera = std::ranges::find(views->camera_views, id, &View3DDef::id);
  return camera == views->camera_views.end() ? nullptr : &*camera;
}

std::string App::view_kind_label(const ViewRef& view) const {
  switch (view.kind) {
    case ViewRef::Kind::FloorPlan: return std::string(tr("План этажа"));
    case ViewRef::Kind::CeilingPlan: return std::string(tr("План потолков (RCP)"));
    case ViewRef::Kind::Default3d:
    case ViewRef::Kind::SavedView: return std::string(tr("3D вид"));
    case ViewRef::Kind::EditorView:
      // An editor view that is not a section, or whose number is no longer in the list, is
      // labelled an elevation by the line after the loop.
      for (const CompassElevation& e : views->elevation_views)
        if (e.number == static_cast<std::uint32_t>(view.value) && e.elevation.line.is_section)
          return std::string(tr("Разрез"));
      return std::string(tr("Фасад"));
    case ViewRef::Kind::CategorySchedule: return std::string(tr("Ведомость"));
    case ViewRef::Kind::ModelLegend: return std::string(tr("Легенда"));
    case ViewRef::Kind::Sheet: return std::string(tr("Лист А3"));
    case ViewRef::Kind::NativeSheet: return std::string(tr("Лист Revit"));
  }
  return {};
}

// The year is left out when the model reports none. For a model named m of year 2019 with unsaved
// changes, the program's name is followed by " [Revit 2019] - m *".
std::string App::title_text() const {
  if (!model) return "DORVEK";
  std::string title = "DORVEK";
  if (const auto year = model_rvt_version(*model))
    title += " [Revit " + std::to_string(*year) + "]";
  title += " - " + std::string(model_name(*model));
  if (model_has_unsaved_changes(*model)) title += " *";
  return title;
}

namespace {

constexpr double kPlanScaleMin = 0.00001;
constexpr double kPlanScaleMax = 20;

// The zoom history is kept for floor plans only (one entry list per level).
PlanViewState* floor_plan_state(App& app, const ViewRef& view) {
  // Ceiling plans give null here although find_view_state can look them up, so zooming out and
  // fitting the active view leave their scale alone.
  return view.kind == ViewRef::Kind::FloorPlan ? find_view_state(app, view) : nullptr;
}

template <typename T>
void push_capped(std::vector<T>& history, T entry) {
  // Adding first and trimming after keeps the newest entry: the 25th push makes 25 entries, and
  // the oldest at the front is dropped.
  history.push_back(std::move(entry));
  if (history.size() > kMaxZoomHistory) history.erase(history.begin());
}

}  // namespace

// Must be called before the framing changes, as it records the values in use now. Each entry
// carries its level or its view, which is how zoom_previous finds the right one in a shared list.
// Views without a floor-plan state or the main camera record nothing.
void App::push_zoom_history() {
  const std::optional<ViewRef> view = active_view();
  if (!view) return;
  if (const PlanViewState* plan = floor_plan_state(*this, *view)) {
    push_capped(views->plan_zoom_history,
                PlanZoomEntry{plan->center_mm, plan->level_index, plan->scale});
    return;
  }
  if (main_3d(*view)) push_capped(views->camera_history, CameraHistoryEntry{*view, views->view3d});
}

// A plan's scale is halved while the 3D distance is doubled; both make the model look smaller. The
// results are clamped: a distance of 600000 would become 1200000 and stops at 1000000.
void App::zoom_out() {
  push_zoom_history();
  if (const std::optional<ViewRef> view = active_view()) {
    if (PlanViewState* plan = floor_plan_state(*this, *view))
      plan->scale = std::min(std::max(plan->scale * 0.5, kPlanScaleMin), kPlanScaleMax);
    else if (main_3d(*view))
      views->view3d.distance = std::min(std::max(views->view3d.distance * 2.0f, 0.5f), 1000000.0f);
  }
  status = std::string(tr("Масштаб уменьшен в 2 раза (ZO)."));
}

// The live 3D camera is refitted whichever tab is active, while the history receives the framing
// of the active view alone.
void App::zoom_all_views() {
  push_zoom_history();
  // The fit below leaves out the hidden elements, so the set has to be up to date first.
  refresh_hidden_elements();
  if (!model) {
    status = std::string(tr("Нет открытой модели."));
    return;
  }
  // Every plan already shown fits itself when it is next drawn.
  if (views->plan_views) views->plan_views->request_fit_all();
  fit_to_visible(views->view3d_state, views->view3d, *scene, views->hidden_elements,
                 shown_cloud_boxes(*cloud_panel));
  status = std::string(tr("Все открытые виды вписаны по модели (ZA)."));
}

void App::zoom_to_fit() {
  push_zoom_history();
  refresh_hidden_elements();
  if (!model) {
    status = std::string(tr("Нет открытой модели."));
    return;
  }
  const std::optional<ViewRef> view = active_view();
  if (!view) return;
  // A plan is just flagged to fit itself, while the 3D camera is refitted here at once.
  if (PlanViewState* plan = floor_plan_state(*this, *view))
    plan->fit_requested = true;
  else if (main_3d(*view))
    fit_to_visible(views->view3d_state, views->view3d, *scene, views->hidden_elements,
                   shown_cloud_boxes(*cloud_panel));
  else {
    // A sheet, a schedule or a legend keeps its own frame.
    status = std::string(tr("Этот вид не вписывается по модели (ZF)."));
    return;
  }
  status = std::string(tr("Вид вписан по модели (ZF)."));
}

// Takes back the newest entry that belongs to the active view and removes it, so repeated calls
// step further into the past. Entries of other views stay: with plan entries for levels 0, 1, 0
// and level 0 active, the last is used and 0, 1 remain.
void App::zoom_previous() {
  const std::optional<ViewRef> view = active_view();
  if (!view) return;
  if (view->kind == ViewRef::Kind::FloorPlan) {
    const auto level = static_cast<std::uint64_t>(std::max<std::int64_t>(view->value, 0));
    for (auto it = views->plan_zoom_history.rbegin(); it != views->plan_zoom_history.rend(); ++it) {
      if (it->level != level) continue;
      // Copied out because the erase on the next line ends the life of the entry `it` refers to.
      const PlanZoomEntry entry = *it;
      // A reverse iterator's base() points one past its element, so stepping on by one first gives
      // the forward iterator to the element itself.
      views->plan_zoom_history.erase(std::next(it).base());
      if (PlanViewState* plan = floor_plan_state(*this, *view)) {
        plan->center_mm = entry.center_mm;
        plan->scale = std::min(std::max(entry.scale, kPlanScaleMin), kPlanScaleMax);
      }
      status = std::string(tr("Восстановлен предыдущий масштаб плана (ZP)."));
      return;
    }
    status = std::string(tr("История масштабирования плана пуста."));
    return;
  }
  if (!main_3d(*view)) return;
  for (auto it = views->camera_history.rbegin(); it != views->camera_history.rend(); ++it) {
    if (!(it->view == *view)) continue;
    // The camera has to be copied before the erase, which invalidates `it`; returning straight
    // after keeps the loop from using it again.
    views->view3d = it->camera;
    views->camera_history.erase(std::next(it).base());
    status = std::string(tr("Восстановлен предыдущий ракурс 3D-вида (ZP)."));
    return;
  }
  status = std::string(tr("История ракурсов 3D-вида пуста."));
}

// An empty selection leaves the clipboard as it was, so a stray Ctrl+C does not discard what was
// copied earlier.
void App::copy_selection() {
  if (selection.empty()) {
    status = std::string(tr("Нет выбранных элементов для копирования (Ctrl+C)."));
    return;
  }
  command_state.element_clipboard.assign(selection.begin(), selection.end());
  status = tr_format("Скопировано в буфер элементов: {0} (Ctrl+V — вставить).",
                     command_state.element_clipboard.size());
}

namespace {

// The level id a floor-plan tab limits a selection to, or none.
std::optional<ElementId> plan_level_filter(const App& app) {
  // The tab holds a level's position, while elements refer to a level by id, hence the
  // translation. The model is read without a test, so callers check for one first, as both
  // selection commands do.
  const std::optional<ViewRef> view = app.active_view();
  if (!view || view->kind != ViewRef::Kind::FloorPlan || view->value < 0 ||
      static_cast<std::size_t>(view->value) >= app.model->levels.size())
    return std::nullopt;
  return app.model->levels[static_cast<std::size_t>(view->value)].id;
}

}  // namespace

void App::select_all_visible() {
  refresh_hidden_elements();
  if (!model) return;
  const std::optional<ElementId> level = plan_level_filter(*this);
  std::set<std::int64_t> chosen;
  for (const auto& [id, element] : model->elements) {
    if (views->hidden_elements.contains(id)) continue;
    // On a floor plan an element counts as visible only if it is on that plan's level; on other
    // tabs there is no filter and the hidden set alone decides.
    if (level && element.level != level) continue;
    chosen.insert(id);
  }
  selection = std::move(chosen);
  // Goes up with each replacement of the selection, even when the new set equals the old one.
  ++selection_revision;
  status = tr_format("Выбрано видимых элементов (Ctrl+A): {0}.", selection.size());
}

// Works in two passes: the first collects what kinds the selected samples are, the second selects
// each element of those kinds. An element with a type is known by its type id, one without by its
// category label and name together.
void App::select_all_instances(bool in_view) {
  refresh_hidden_elements();
  if (!model) return;
  if (selection.empty()) {
    status = std::string(tr("Сначала выберите элемент-образец."));
    return;
  }
  std::set<ElementId> types;
  std::set<std::pair<std::string, std::string>> untyped;
  for (const std::int64_t id : selection) {
    const auto it = model->elements.find(id);
    // A selected id that the model no longer holds gives no sample; if none is left, the new
    // selection comes out empty.
    if (it == model->elements.end()) continue;
    const Element& element = it->second;
    if (element.type_id)
      types.insert(*element.type_id);
    else
      untyped.emplace(std::string(category_label_for_ifc_class(element.ifc)), element.name);
  }
  const std::optional<ElementId> level = in_view ? plan_level_filter(*this) : std::nullopt;
  std::set<std::int64_t> chosen;
  for (const auto& [id, element] : model->elements) {
    // Hidden elements and other levels are ruled out for the in-view command alone; the
    // project-wide one also picks elements that the view hides.
    if (in_view && (views->hidden_elements.contains(id) || (level && element.level != level)))
      continue;
    // Typed and untyped elements are not mixed: a typed element is not picked for sharing its
    // category and name with an untyped sample.
    const bool same =
        element.type_id ? types.contains(*element.type_id)
                        : untyped.contains({std::string(category_label_for_ifc_class(element.ifc)),
                                            element.name});
    if (same) chosen.insert(id);
  }
  selection = std::move(chosen);
  ++selection_revision;
  status = in_view
               ? tr_format("Выбрано всех экземпляров на виде: {0}.", selection.size())
               : tr_format("Выбрано всех экземпляров во всём проекте (SA): {0}.", selection.size());
}

void App::set_visual_style(VisualStyle style) {
  // The style lives in the camera struct, so swap_3d_camera stores and restores it with the camera
  // and each 3D view can keep its own.
  views->view3d.visual_style = style;
  status = tr_format("Визуальный стиль: {0}", tr(visual_style_label(style)));
}

std::optional<double> App::lapse_typed_code(double time) {
  expire_typed_code(command_state.typed_code, time);
  if (command_state.typed_code.letters.empty() || !command_state.typed_code.time)
    return std::nullopt;
  return commands::kTypedCodeTimeoutSeconds - (time - *command_state.typed_code.time);
}

}  // namespace dorvek
