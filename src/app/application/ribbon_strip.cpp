// The ribbon strip under the top bar: the "Файл" button and the tab row,
// then the framed, horizontally scrolling band of the active tab's panels.
// The contextual "Изменить" tab opens on the frame a selection begins (while
// selecting, never over the plug-in and commenting tabs) and closes on the
// frame it becomes empty.

#include <algorithm>
#include <filesystem>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/file_menu.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/view3d/scene_input.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

using shell_colour::rgb;

constexpr ImU32 kStripFill = rgb(231, 237, 242);

// The category of the selection, or "Выбор нескольких" when it mixes them.
std::optional<std::string> contextual_label(const App& app) {
  if (!app.model || !app.scene || app.selection.empty()) return std::nullopt;
  std::optional<std::string> label;
  for (const std::int64_t id : app.selection) {
    const SceneElement* element = app.scene->find_element(id);
    if (!element) continue;
    const std::string own(
        tr(element->category_label.empty() ? std::string_view("Прочее") : element->category_label));
    if (!label) {
      label = own;
    } else if (*label != own) {
      return std::string(tr("Выбор нескольких"));
    }
  }
  return label;
}

void follow_selection(App& app) {
  const std::size_t n = app.selection.size();
  const std::size_t p = app.command_state.selection_count_seen;
  if (app.command_state.ribbon_tab != RibbonTab::Plugins &&
      app.command_state.ribbon_tab != RibbonTab::Comments &&
      app.command_state.tool.kind == ToolKind::Select && n > 0 && p == 0)
    app.command_state.ribbon_tab = RibbonTab::Modify;
  if (app.command_state.ribbon_tab == RibbonTab::Modify && n == 0 && p > 0)
    app.command_state.ribbon_tab = RibbonTab::Architecture;
  app.command_state.selection_count_seen = n;
}

}  // namespace

FileMenuModel file_menu_model(const App& app) {
  FileMenuModel m;
  if (!app.model) return m;
  m.open = true;
  if (app.model->rvt_version) m.rvt_version = static_cast<int>(*app.model->rvt_version);
  const std::filesystem::path name(app.model->path.value_or(app.model->original_name));
  const std::string ext = name.extension().string();
  m.extension = ext.empty() ? ext : ext.substr(1);
  m.can_undo = !app.model->history->undo.empty();
  m.can_redo = !app.model->history->redo.empty();
  m.has_native_sheets = !app.model->native_sheets.empty();
  const Model& model = *app.model;
  m.join_graph_selection =
      model.path && model.revision == model.saved_revision && app.selection.size() >= 2 &&
      std::all_of(app.selection.begin(), app.selection.end(), [&](ElementId id) {
        const Element* e = is_authored_element_id(id) ? nullptr : model.element(id);
        return e != nullptr && e->ifc.starts_with("IFCWALL");
      });
  return m;
}

void ribbon_strip_ui(App& app, const PanelRect& rect) {
  follow_selection(app);
  begin_panel("ribbon_strip", rect, kStripFill, {0, 0});
  const std::optional<std::string> context = contextual_label(app);
  RibbonStripInput input;
  input.tab = app.command_state.ribbon_tab;
  if (context) input.contextual = *context;
  input.model_open = app.model != nullptr;
  input.tool = &app.command_state.tool;
  input.placement_kind = app.command_state.placement_kind;
  input.gui_memory = &app.gui_memory;
  PluginPanelsState plugins;
  plugins.plugins = app.extensions->installed_plugins;
  // Commands, installation and a new project run one at a time.
  const std::string busy =
      app.extensions->plugin_job ? app.extensions->plugin_job.name() : std::string();
  plugins.enabled = !app.extensions->plugin_job;
  if (app.extensions->plugin_job) plugins.commands_unavailable = busy;
  plugins.addins = app.extensions->revit_addins;
  input.plugin_panels = &plugins;
  const RibbonStripOutput out =
      show_ribbon_strip(input, rect.min.x, rect.min.y, rect.max.x, rect.max.y);
  // The file menu: what this build offers of it, the rest disabled with why.
  if (out.file_clicked) ImGui::OpenPopup("file_menu");
  std::optional<Command> chosen = out.command;
  FileMenuChoice file_choice;
  ImGui::SetNextWindowSizeConstraints({240, 0}, {FLT_MAX, FLT_MAX});
  if (ImGui::BeginPopup("file_menu")) {
    FileMenuChoice picked;
    show_desktop_file_menu(file_menu_model(app), picked);
    ImGui::EndPopup();
    if (picked.command) chosen = picked.command;
    file_choice.action = picked.action;
  }
  end_panel();
  if (out.clicked_tab) app.command_state.ribbon_tab = *out.clicked_tab;
  if (chosen) app.execute_command(*chosen);
  run_file_menu_choice(app, file_choice);
  // The last click of the frame wins; it runs once the band is drawn.
  if (plugins.choice) {
    WindowServices services(app);
    spawn_plugin_command(*app.extensions, services, plugins.choice->plugin_id,
                         plugins.choice->command_id, plugins.choice->title);
  }
  if (plugins.new_plugin_project) {
    WindowServices services(app);
    create_starter_plugin_project(*app.extensions, services);
  }
  start_addin_panel_request(app, std::move(plugins.addin_run), plugins.addin_probe);
}

void start_addin_panel_request(App& app, std::optional<AddinRunRequest> run,
                               std::optional<std::size_t> probe) {
  // One host job a frame: a command clicked in the same frame as a probe wins.
  WindowServices services(app);
  if (run) {
    start_addin_command(*app.extensions, services, std::move(run->label), std::move(run->assembly),
                        std::move(run->class_name));
  } else if (probe && *probe < app.extensions->revit_addins.size()) {
    // The job copies what it needs: the list may change while it runs.
    start_addin_probe(*app.extensions, services, app.extensions->revit_addins[*probe]);
  }
}

}  // namespace dorvek
