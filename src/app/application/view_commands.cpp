#include <algorithm>
#include <cctype>

#include "src/app/application/app.hpp"
#include "src/i18n/tr.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/scene_setup.hpp"

namespace dorvek {
namespace {

constexpr std::size_t kMaxZoomHistory = 24;
// Two letters typed further apart than this start a new code.
constexpr double kTypedCodeTimeout = 1.5;

}  // namespace

std::optional<ViewRef> App::active_view() const {
  if (active_tab >= view_tabs.size()) return std::nullopt;
  return view_tabs[active_tab];
}

void App::open_view(const ViewRef& view) {
  if (view.is_3d() && !(view == view3d_owner)) view3d_owner = view;
  tabs_need_focus = true;
  const auto it = std::find(view_tabs.begin(), view_tabs.end(), view);
  if (it != view_tabs.end()) {
    active_tab = static_cast<std::size_t>(it - view_tabs.begin());
    return;
  }
  view_tabs.push_back(view);
  active_tab = view_tabs.size() - 1;
}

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
    case ViewRef::Kind::Default3d:
    case ViewRef::Kind::SavedView: return "{3D}";
    case ViewRef::Kind::EditorView: return {};
    case ViewRef::Kind::CategorySchedule: return tr_format("Ведомость: {0}", view.category);
    case ViewRef::Kind::ModelLegend: return std::string(tr("Легенда модели"));
    case ViewRef::Kind::Sheet:
      if (view.value >= 0 && static_cast<std::size_t>(view.value) < sheets.size()) {
        const SheetDef& sheet = sheets[static_cast<std::size_t>(view.value)];
        return tr_format("Лист {0}: {1}", sheet.number, sheet.name);
      }
      return std::string(tr("Лист"));
    case ViewRef::Kind::NativeSheet: return std::string(tr("Лист Revit"));
  }
  return {};
}

std::string App::view_kind_label(const ViewRef& view) const {
  switch (view.kind) {
    case ViewRef::Kind::FloorPlan: return std::string(tr("План этажа"));
    case ViewRef::Kind::CeilingPlan: return std::string(tr("План потолков (RCP)"));
    case ViewRef::Kind::Default3d:
    case ViewRef::Kind::SavedView: return std::string(tr("3D вид"));
    case ViewRef::Kind::EditorView: return std::string(tr("Фасад"));
    case ViewRef::Kind::CategorySchedule: return std::string(tr("Ведомость"));
    case ViewRef::Kind::ModelLegend: return std::string(tr("Легенда"));
    case ViewRef::Kind::Sheet: return std::string(tr("Лист А3"));
    case ViewRef::Kind::NativeSheet: return std::string(tr("Лист Revit"));
  }
  return {};
}

std::string App::title_text() const {
  if (!model) return "DORVEK";
  std::string title = "DORVEK";
  if (const auto year = model_rvt_version(*model))
    title += " [Revit " + std::to_string(*year) + "]";
  title += " - " + std::string(model_name(*model));
  if (model_has_unsaved_changes(*model)) title += " *";
  return title;
}

void App::push_zoom_history() {
  const std::optional<ViewRef> view = active_view();
  if (!view || !(view->kind == ViewRef::Kind::Default3d || view->kind == ViewRef::Kind::SavedView))
    return;
  camera_history.push_back({*view, view3d});
  if (camera_history.size() > kMaxZoomHistory) camera_history.erase(camera_history.begin());
}

void App::zoom_out() {
  push_zoom_history();
  const std::optional<ViewRef> view = active_view();
  if (view && (view->kind == ViewRef::Kind::Default3d || view->kind == ViewRef::Kind::SavedView))
    view3d.distance = std::min(std::max(view3d.distance * 2.0f, 0.5f), 1000000.0f);
  status = std::string(tr("Масштаб уменьшен в 2 раза (ZO)."));
}

void App::zoom_all_views() {
  push_zoom_history();
  if (!model) return;
  fit_to_visible(view3d_state, view3d, *scene, hidden_elements);
  status = std::string(tr("Все открытые виды вписаны по модели (ZA)."));
}

void App::zoom_previous() {
  const std::optional<ViewRef> view = active_view();
  if (!view || !view->is_3d() || view->kind == ViewRef::Kind::EditorView) return;
  for (auto it = camera_history.rbegin(); it != camera_history.rend(); ++it) {
    if (!(it->view == *view)) continue;
    view3d = it->camera;
    camera_history.erase(std::next(it).base());
    status = std::string(tr("Восстановлен предыдущий ракурс 3D-вида (ZP)."));
    return;
  }
  status = std::string(tr("История ракурсов 3D-вида пуста."));
}

void App::set_visual_style(VisualStyle style) {
  view3d.visual_style = style;
  status = tr_format("Визуальный стиль: {0}", tr(visual_style_label(style)));
}

void App::type_code_letter(char letter, double time) {
  if (typed_code_time && time - *typed_code_time > kTypedCodeTimeout) typed_code.clear();
  typed_code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  typed_code_time = time;
  if (typed_code.size() < 2) return;
  const std::string code = typed_code.substr(typed_code.size() - 2);
  if (const std::optional<Command> command = command_for_code(code)) {
    typed_code.clear();
    typed_code_time.reset();
    execute_command(*command);
    return;
  }
  // An unknown pair keeps its last letter as the start of the next code.
  typed_code = code.substr(1);
}

void App::execute_command(Command command) {
  switch (command) {
    case Command::OpenModelFile: open_model_dialog(); break;
    case Command::Default3dView:
      if (model) open_view(ViewRef::default_3d());
      break;
    case Command::LevelPlan:
      if (model && !scene->levels.empty()) open_view(ViewRef::floor_plan(0));
      break;
    case Command::CloseOtherViews:
      if (const std::optional<ViewRef> view = active_view()) {
        view_tabs = {*view};
        active_tab = 0;
        tabs_need_focus = true;
      }
      break;
    case Command::ThinLines: thin_lines = !thin_lines; break;
    case Command::ZoomOut: zoom_out(); break;
    case Command::ZoomAllViews: zoom_all_views(); break;
    case Command::ZoomPrevious: zoom_previous(); break;
    case Command::ZoomFit:
      push_zoom_history();
      if (model) fit_to_visible(view3d_state, view3d, *scene, hidden_elements);
      break;
    case Command::StyleWireframe: set_visual_style(VisualStyle::EdgesOnly); break;
    case Command::StyleHidden: set_visual_style(VisualStyle::HiddenLine); break;
    case Command::StyleShaded: set_visual_style(VisualStyle::Shaded); break;
    case Command::StyleRealistic: set_visual_style(VisualStyle::ShadedWithEdges); break;
    case Command::ToggleHome:
      if (!home.visible)
        home.visible = true;
      else if (model)
        home.visible = false;
      break;
  }
  last_command = command;
}

}  // namespace dorvek
