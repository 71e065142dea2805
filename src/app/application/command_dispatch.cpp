// `App::execute_command`: every command from every source ends here. A
// command whose subsystem this build lacks reports why in the status line;
// one that needs an open model does nothing without one (the ribbon greys
// such buttons out beforehand).

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "quelmar/base/units.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/comment_capture.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/application/project_params_host.hpp"
#include "src/app/application/selection_dialogs_host.hpp"
#include "src/app/application/view_dialogs_host.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/app/place_component/create_similar.hpp"
#include "src/app/place_component/native_instance_placement.hpp"
#include "src/app/plan_tools/grid_tool.hpp"
#include "src/app/plan_tools/opening_tools.hpp"
#include "src/app/properties/palette.hpp"
#include "src/app/properties/type_properties_dialog.hpp"
#include "src/app/server_window/revit_server_window.hpp"
#include "src/app/views/views_state.hpp"
#include "src/export/formats/view_formats.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"
#include "src/model/model_levels.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/scene_setup.hpp"
#include "src/view3d/section_box.hpp"
#include "src/view3d/section_box_ops.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

using quelmar::kMillimetresPerFoot;
// Ctrl+V places copies this far from their sources, along x and y.
constexpr double kPasteOffsetMm = 1000;

bool needs_model(CommandId id) {
  switch (id) {
    case CommandId::Open3dView:
    case CommandId::OpenFloorPlan:
    case CommandId::OpenCategorySchedule:
    case CommandId::HideInView:
    case CommandId::IsolateInView:
    case CommandId::HideCategory:
    case CommandId::IsolateCategory:
    case CommandId::ImportIfc:
    case CommandId::ImportMesh:
    case CommandId::ImportRvtGeometry:
    case CommandId::ImportDxf:
    case CommandId::ToggleSectionBox:
    case CommandId::SectionBoxToSelection:
    case CommandId::Pin:
    case CommandId::Unpin:
    case CommandId::ModelSummary:
    case CommandId::SheetFromView:
    case CommandId::ModelLegend:
    case CommandId::TypeProperties:
    case CommandId::ProjectUnits:
    case CommandId::Levels:
    case CommandId::ProjectInformation:
    case CommandId::Phases:
    case CommandId::Materials:
    case CommandId::VisibilityGraphics:
    case CommandId::ObjectStyles:
    case CommandId::ViewTemplates:
    case CommandId::WorkPlane:
    case CommandId::GlobalParameters:
    case CommandId::SelectionFilter:
    case CommandId::SelectById:
    case CommandId::ProjectParameters:
    case CommandId::Delete:
    case CommandId::PasteFromClipboard:
    case CommandId::ExportHtml:
    case CommandId::Export: return true;
    default: return false;
  }
}

// The status line keeps its text through a command that leaves none; at
// debug level the log names the text a command left, also when it is the
// one the line shows already (a refusal given twice looks like no answer).
class StatusAnswer {
 public:
  explicit StatusAnswer(std::string& status) : status_(status), shown_(std::exchange(status, {})) {}
  // Leaves the line empty even when the command writes nothing.
  void clear() { shown_.clear(); }
  StatusAnswer(const StatusAnswer&) = delete;
  StatusAnswer& operator=(const StatusAnswer&) = delete;
  ~StatusAnswer() {
    if (status_.empty())
      status_ = std::move(shown_);
    else
      log_debug("command status: {}", status_);
  }

 private:
  std::string& status_;
  std::string shown_;
};

VisualStyle next_visual_style(VisualStyle style) {
  return static_cast<VisualStyle>((static_cast<int>(style) + 1) % 4);
}

// The window's commands that change the open model (the others show,
// select, open or save it).
bool changes_model(CommandId id) {
  switch (id) {
    case CommandId::Delete:
    case CommandId::Pin:
    case CommandId::Unpin:
    case CommandId::PasteFromClipboard: return true;
    default: return false;
  }
}

}  // namespace

void App::activate_tool(const Tool& next) {
  command_state.tool = Tool::initial(next.kind);
  command_state.tool.masking = next.masking;
  command_state.tool.rectangle = next.rectangle;
  command_state.tool.line = next.line;
  // Only the placement of a door or window sets it, after this.
  command_state.tool_options.placing_component.reset();
  // Most projects already have a grid named as the tool's label starts:
  // begin on the next free one rather than refuse the first grid drawn.
  if (model && next.kind == ToolKind::Line && next.line == LineKind::Grid)
    command_state.tool_options.grid_label =
        free_grid_label(model->grids, command_state.tool_options.grid_label);
  if (model && next.kind == ToolKind::Wall) preset_wall_height_to_storey();
}

void App::preset_wall_height_to_storey() {
  // A wall drawn on a floor plan reaches the level above, as its storey is
  // high; on the top level, or elsewhere, the bar keeps its height.
  const std::optional<ViewRef> view = active_view();
  if (!view || view->kind != ViewRef::Kind::FloorPlan || view->value < 0 ||
      static_cast<std::uint64_t>(view->value) >= model->levels.size())
    return;
  const Level& level = model->levels[static_cast<std::size_t>(view->value)];
  if (const Level* above = next_level_above(model->levels, level.elevation)) {
    constexpr double kLowestWallMm = 500;
    command_state.tool_options.height_mm =
        std::max((above->elevation - level.elevation) * kMillimetresPerFoot, kLowestWallMm);
  }
}

void App::start_place_component(ParametricFamilyKind kind) {
  // The tool comes first, also without a model, so that its prompt shows.
  activate_tool(Tool::initial(ToolKind::PlaceInstance));
  command_state.placement_kind = kind;
  if (!model) return;
  // The active floor plan's level, else the first.
  const std::optional<ViewRef> view = active_view();
  const std::size_t level = view && view->kind == ViewRef::Kind::FloorPlan
                                ? static_cast<std::size_t>(std::max<std::int64_t>(view->value, 0))
                                : 0;
  status =
      prepare_component_placement(command_state.placement, command_state.tool_options, *model, kind,
                                  level, [this] { return read_family_type_catalog(*model); });
  // A door or a window goes into a wall on the plan; anything else stands
  // where it is clicked.
  const std::uint8_t active = command_state.placement.active_kind;
  command_state.tool_options.placing_component =
      active <= static_cast<std::uint8_t>(ParametricFamilyKind::Window)
          ? std::optional<std::uint8_t>(active)
          : std::nullopt;
  command_state.tool_options.door_flipped = false;
}

void App::turn_next_placement() {
  // A door turns its leaf to the wall's other side; a window has no side.
  const std::optional<std::uint8_t> opening = command_state.tool_options.placing_component;
  if (opening == static_cast<std::uint8_t>(ParametricFamilyKind::Door)) {
    command_state.tool_options.door_flipped = !command_state.tool_options.door_flipped;
    status = std::string(tr("Полотно двери перенесено на другую сторону стены."));
    return;
  }
  if (opening == static_cast<std::uint8_t>(ParametricFamilyKind::Window)) return;
  double& angle = command_state.tool_options.component_rotation_deg;
  angle = std::fmod(angle + 90, 360);
  status = tr_format("Поворот при размещении: {0}°", static_cast<int>(std::lround(angle)));
}

void App::create_similar() {
  if (!model) return;
  if (selection.empty()) {
    status = std::string(tr("Выберите элемент для «Создать аналог» (CS)."));
    return;
  }
  const Element* element = model->element(*selection.begin());
  if (!element) {
    status = std::string(tr("Элемент не найден в модели."));
    return;
  }
  const SimilarAction action = similar_action_of(element->ifc);
  switch (action.kind) {
    case SimilarAction::Kind::PlaceKind: start_place_component(action.family); return;
    case SimilarAction::Kind::DrawingTool:
      // The drawing tools are not in this build: say so, as their commands do.
      status = std::string(tr(*command_unavailable_reason(Command::of_tool(ToolKind::Wall))));
      return;
    case SimilarAction::Kind::CopySample: break;
  }
  const std::string name = model->element_display_name(*element);
  activate_tool(Tool::initial(ToolKind::PlaceInstance));
  command_state.placement_kind = ParametricFamilyKind::Component;
  command_state.placement.sample_instance = element->id;
  command_state.placement.needs_sample = false;
  command_state.placement.active_kind = static_cast<std::uint8_t>(ParametricFamilyKind::Component);
  status = tr_format("Создать аналог (CS): «{0}».", name);
}

void App::place_component_click(std::size_t level_index, std::array<double, 2> point_mm) {
  // A placement changes the model: while the window's save runs it waits.
  if (hold_while_saving(
          [this, level_index, point_mm] { place_component_click(level_index, point_mm); }))
    return;
  // The click may come from another plan than the one the sample was found on.
  if (model) follow_sample_level(command_state.placement, *model, level_index);
  if (model && command_state.placement.sample_instance) {
    // A copy of the sample instance, turned by the tool's rotation; the
    // tool stays for the next click.
    auto placed = place_native_instance(
        *model, {*command_state.placement.sample_instance, level_index, point_mm,
                 command_state.tool_options.component_rotation_deg * std::numbers::pi / 180});
    if (!placed) {
      status = std::move(placed.error());
      return;
    }
    scene = scene_for_model(*model);
    selection = {placed->id};
    ++selection_revision;
    status = tr_format("Размещён экземпляр «{0}».", placed->name);
    return;
  }
  if (model && command_state.placement.native_type && command_state.placement.needs_sample) {
    // A type without an instance here: the click asks for a sample file.
    if (!command_state.placement.instance_sample) {
      if (document.file_job) return;  // a pick is already open
      FileJobSpec spec;
      spec.kind = FileJobKind::AdoptInstanceSample;
      spec.family_type = *command_state.placement.native_type;
      import_file(spec);
      return;
    }
    // The sample's instance carried into the project as it would be saved
    // now, on the job's thread, then written as a file of its own: the open
    // model stays as it is.
    if (document.sample_instance_job) {
      status = tr_format("Экземпляр из образца «{0}» ещё переносится в проект.",
                         document.sample_instance_job.name());
      return;
    }
    // The file holds the project as a save would write it: changes of the
    // window that no save writes would be missing from it without a word.
    if (std::optional<std::string> lost = report_unwritable_edits({})) {
      status = std::move(*lost);
      return;
    }
    document.sample_instance_job = start_sample_instance_job(
        jobs, export_snapshot(*model), *command_state.placement.instance_sample, level_index,
        point_mm, command_state.tool_options.component_rotation_deg * std::numbers::pi / 180,
        context.request_frame, [this](SampleInstanceResult result) {
          if (!result)
            status = std::move(result.error());
          else
            write_transferred_instance(std::move(result->bytes), result->id);
        });
    status = tr_format("Экземпляр из образца «{0}» переносится в проект…",
                       command_state.placement.instance_sample->name);
    return;
  }
  // A door or a window goes into the drafted wall under the click, as the
  // plan's placement puts it.
  if (model && command_state.tool_options.placing_component) {
    const std::uint64_t revision = model->revision;
    const std::set<std::int64_t> before = selection;
    const PlanViewState* plan =
        views->plan_views ? views->plan_views->find_state(level_index, false) : nullptr;
    opening_tool_click({*model, level_index, plan ? plan->scale : 0.1, command_state.tool_options,
                        selection, status, views->hidden_elements},
                       point_mm);
    if (model->revision != revision) scene = scene_for_model(*model);
    if (selection != before) ++selection_revision;
    return;
  }
  // The editor's own free-standing families are the plan tools' work: not
  // in this build, and the click says so rather than doing nothing.
  status = std::string(
      command_state.placement.active_kind == kNativePlacementKind
          ? tr("Нативная запись этого вида изменений в RVT пока недоступна")
          : tr("Недоступно в этой версии: инструменты черчения на плане ещё не встроены."));
}

std::optional<std::string> App::adopt_instance_sample(
    quelmar::SharedBytes bytes, std::string name, std::int64_t type_id,
    const std::expected<std::shared_ptr<const Model>, std::string>& read) {
  if (!model) return std::string(tr("Нет открытого проекта."));
  if (command_state.tool.kind != ToolKind::PlaceInstance ||
      command_state.placement.native_type != type_id || !command_state.placement.needs_sample)
    return std::string(tr("Выберите загруженный тип без размещённого экземпляра на этом уровне."));
  if (!read) return read.error();
  auto by_level = sample_instances_by_level(*model, **read, type_id);
  if (!by_level) return std::move(by_level.error());
  const std::optional<ViewRef> view = active_view();
  if (!view || view->kind != ViewRef::Kind::FloorPlan || view->value < 0 ||
      static_cast<std::size_t>(view->value) >= model->levels.size())
    return std::string(tr("Нет уровня плана."));
  if (!by_level->contains(model->levels[static_cast<std::size_t>(view->value)].id))
    return std::string(
        tr("В образце нет свободно размещённого экземпляра выбранного типа на этом уровне."));
  command_state.placement.instance_sample =
      InstanceSample{std::move(bytes), std::move(name), type_id, std::move(*by_level)};
  status =
      std::string(tr("Укажите точку на плане и сохраните отдельный RVT с нативным экземпляром."));
  return std::nullopt;
}

void App::toggle_home() {
  if (!home.visible)
    home.visible = true;
  else if (model)
    home.visible = false;
}

void App::undo_or_redo(bool redo) {
  if (!model) return;
  if (hold_while_saving([this, redo] { undo_or_redo(redo); })) return;
  const std::size_t undo_height = model->history->undo.size();
  const std::size_t redo_height = model->history->redo.size();
  const std::size_t height = redo ? redo_height : undo_height;
  const std::uint64_t generation = model->history->redo_generation;
  // A point cloud placed by its picks since the last model step goes back
  // first, and comes back first when no model step was undone after it:
  // the cloud lives beside the model, not in its history.
  if (std::optional<std::string> said =
          redo ? redo_cloud_placement(*cloud_panel, model.get(), undo_height, redo_height,
                                      generation)
               : undo_cloud_placement(*cloud_panel, model.get(), undo_height, redo_height,
                                      generation)) {
    status = std::move(*said);
    return;
  }
  if (height == 0) {
    status = std::string(redo ? tr("Нечего повторять.") : tr("Нечего отменять."));
    return;
  }
  redo ? model->redo() : model->undo();
  scene = scene_for_model(*model);
  ++selection_revision;
  status =
      std::string(redo ? tr("Изменение повторено (Ctrl+Y).") : tr("Изменение отменено (Ctrl+Z)."));
}

void App::type_code_text(std::u32string_view typed, double time,
                         std::optional<double> typed_after) {
  expire_typed_code(command_state.typed_code, typed_after.value_or(time));
  if (std::optional<Command> command = feed_typed_code(command_state.typed_code, typed, time))
    execute_command(*command);
}

void App::execute_command(const Command& command) {
  if (const std::optional<std::string_view> reason = command_unavailable_reason(command)) {
    status = std::string(tr(*reason));
    return;
  }
  // The repeat memory comes first, also for a command that then finds
  // nothing to act on.
  if (std::optional<std::string> label = command.label())
    command_state.last_command.emplace(*label, command);
  if (needs_model(command.id) && !model) {
    // A typed code or a shortcut reaches here without a model: say so
    // rather than do nothing.
    status = std::string(tr("Нет открытой модели."));
    return;
  }

  // While the window's save runs, the commands that change the model wait
  // for it, on the selection they were given.
  if (changes_model(command.id) && hold_while_saving([this, command, chosen = selection] {
        selection = chosen;
        ++selection_revision;
        execute_command(command);
      }))
    return;

  StatusAnswer answer(status);
  const auto touched_selection = [this] { ++selection_revision; };
  switch (command.id) {
    case CommandId::Tool:
      activate_tool(command.tool);
      // The line shows the new tool's prompt, not what came before it.
      answer.clear();
      break;
    // The spot elevation's code starts its plan tool.
    case CommandId::SpotElevation:
      activate_tool(Tool::initial(ToolKind::SpotElevation));
      answer.clear();
      break;
    case CommandId::PlaceComponent: start_place_component(command.family_kind()); break;
    case CommandId::CreateSimilar: create_similar(); break;
    case CommandId::OpenModel: open_model_dialog(); break;
    case CommandId::LinkedFiles: links.open = true; break;
    case CommandId::ProjectUnits: toggle_project_dialog(*this, &DialogFlags::units); break;
    case CommandId::Levels: toggle_project_dialog(*this, &DialogFlags::levels); break;
    case CommandId::Phases: toggle_project_dialog(*this, &DialogFlags::phases); break;
    case CommandId::FindReplace: toggle_project_dialog(*this, &DialogFlags::find_replace); break;
    case CommandId::Materials: toggle_project_dialog(*this, &DialogFlags::materials); break;
    case CommandId::SnapSettings: toggle_project_dialog(*this, &DialogFlags::snaps); break;
    case CommandId::KeyboardShortcuts: toggle_project_dialog(*this, &DialogFlags::shortcuts); break;
    case CommandId::VisibilityGraphics: toggle_visibility_dialog(*this); break;
    case CommandId::ViewTemplates:
      toggle_project_dialog(*this, &DialogFlags::view_templates);
      break;
    case CommandId::ObjectStyles: toggle_project_dialog(*this, &DialogFlags::object_styles); break;
    case CommandId::WorkPlane: toggle_project_dialog(*this, &DialogFlags::work_plane); break;
    case CommandId::GlobalParameters:
      toggle_project_dialog(*this, &DialogFlags::global_params);
      break;
    case CommandId::SelectionFilter: toggle_selection_filter(*this); break;
    case CommandId::ProjectParameters: toggle_project_params(*this); break;
    case CommandId::SelectById:
      // A new press starts from an empty text, also over an open window.
      dialogs.project.element_codes.clear();
      dialogs.project.flags.select_by_code = true;
      break;
    case CommandId::ProjectInformation:
      toggle_project_dialog(*this, &DialogFlags::project_info);
      break;
    case CommandId::Comments:
      run_comment_command(*this, static_cast<CommentCommand>(command.payload));
      break;
    case CommandId::RevitServer: revit_server->open = true; break;
    case CommandId::PluginManager:
      // The list is read again: a package installed meanwhile shows.
      reload_plugin_commands(*extensions, data_dir);
      extensions->plugins_window_open = true;
      break;
    case CommandId::PointClouds: {
      WindowServices services(*this);
      insert_point_cloud(*cloud_panel, services);
      break;
    }
    case CommandId::ImportIfc:
    case CommandId::ImportMesh:
    case CommandId::ImportRvtGeometry: {
      FileJobSpec spec;
      spec.kind = command.id == CommandId::ImportIfc    ? FileJobKind::ImportIfc
                  : command.id == CommandId::ImportMesh ? FileJobKind::ImportMesh
                                                        : FileJobKind::ImportRvtGeometry;
      import_file(spec);
      break;
    }
    case CommandId::ImportDxf: {
      // Onto the plan in front of the user: its level takes the lines.
      const std::optional<ViewRef> view = active_view();
      if (!view || view->kind != ViewRef::Kind::FloorPlan) {
        status = std::string(tr("Откройте план этажа, на который поместить чертёж DXF."));
        break;
      }
      FileJobSpec spec;
      spec.kind = FileJobKind::ImportDxf;
      spec.level_index = static_cast<std::uint64_t>(view->value);
      import_file(spec);
      break;
    }
    case CommandId::Open3dView: open_view(ViewRef::default_3d()); break;
    case CommandId::OpenFloorPlan:
      for (std::size_t i = 0; i < scene->levels.size(); ++i) {
        if (scene->levels[i].elevation_ft >= -0.01) {
          open_view(ViewRef::floor_plan(i));
          break;
        }
      }
      break;
    case CommandId::OpenCategorySchedule: {
      std::set<std::string> categories;
      for (const auto& [id, element] : scene->elements)
        if (!element.category_label.empty()) categories.insert(element.category_label);
      if (categories.empty()) {
        status = std::string(tr("В модели нет элементов с категорией для ведомости."));
        break;
      }
      const std::string category =
          categories.contains("Двери") ? std::string("Двери") : *categories.begin();
      open_view({ViewRef::Kind::CategorySchedule, 0, category});
      break;
    }
    case CommandId::HideInView:
    case CommandId::IsolateInView:
    case CommandId::HideCategory:
    case CommandId::IsolateCategory: {
      const std::optional<ViewRef> view = active_view();
      if (!view || view->kind == ViewRef::Kind::CategorySchedule) break;
      if (selection.empty()) {
        status = std::string(tr("Сначала выберите элементы."));
        break;
      }
      // What the view hides for now, kept per view and read back by
      // `refresh_hidden_elements`.
      ViewDisplay& display = views->per_view_display[*view];
      const auto category_of = [](const Element& element) {
        return std::string(category_label_for_ifc_class(element.ifc));
      };
      std::set<std::string> categories;
      for (const std::int64_t id : selection)
        if (const Element* element = model->element(id)) categories.insert(category_of(*element));
      switch (command.id) {
        case CommandId::HideInView:
          display.hidden.insert(selection.begin(), selection.end());
          break;
        case CommandId::IsolateInView:
          for (const auto& [id, element] : model->elements)
            if (!selection.contains(id)) display.hidden.insert(id);
          break;
        case CommandId::HideCategory:
          display.hidden_categories.insert(categories.begin(), categories.end());
          break;
        default:
          for (const auto& [id, element] : model->elements)
            if (!categories.contains(category_of(element)))
              display.hidden_categories.insert(category_of(element));
          break;
      }
      touched_selection();
      break;
    }
    case CommandId::RevealHidden:
      if (const std::optional<ViewRef> view = active_view()) {
        const auto shown = views->per_view_display.find(*view);
        if (shown == views->per_view_display.end() ||
            (shown->second.hidden.empty() && shown->second.hidden_categories.empty())) {
          status = std::string(tr("В виде нет временно скрытых элементов."));
          break;
        }
        views->per_view_display.erase(shown);
        touched_selection();
      }
      break;
    case CommandId::Delete: delete_selection(); break;
    case CommandId::WallGridLock:
      if (std::optional<std::string> refused =
              open_wall_grid_lock(wall_grid_lock, model.get(), selection))
        status = std::move(*refused);
      break;
    case CommandId::Pin:
    case CommandId::Unpin: {
      const bool pin = command.id == CommandId::Pin;
      const std::uint64_t height = model->history->undo.size();
      std::size_t changed = 0;
      std::size_t refused = 0;
      for (const std::int64_t id : selection) {
        if (model->apply_edit(edit::SetPinned{id, pin}))
          ++changed;
        else
          ++refused;
      }
      model->group_steps_since(height);
      const std::string label(pin ? tr("Закреплено") : tr("Откреплено"));
      status = refused == 0 ? label + ": " + std::to_string(changed)
                            : tr_format("{0}: {1}. Нет нативного закрепления: {2}.", label, changed,
                                        refused);
      break;
    }
    case CommandId::TypeProperties: {
      // The same window as the palette's "Изменить тип", for the same one type.
      const std::vector<ElementId> working(selection.begin(), selection.end());
      const std::optional<ElementId> type = type_to_edit(*model, working);
      if (!type)
        status = std::string(working.empty() ? tr("Выберите элементы одного типа.")
                                             : tr("Выбранные элементы не имеют общего типа."));
      else if (std::optional<std::string> refusal = type_dialog_refusal(*model, *type))
        status = *refusal;
      else
        properties.type_properties_target = type;
      break;
    }
    case CommandId::ModelSummary: {
      std::map<std::string, std::size_t> per_category;
      for (const auto& [id, element] : model->elements)
        ++per_category[std::string(category_label_for_ifc_class(element.ifc))];
      std::string lines;
      for (const auto& [category, count] : per_category) {
        if (!lines.empty()) lines += '\n';
        lines += std::string(tr(category)) + ": " + std::to_string(count);
      }
      const std::uint64_t unsaved = model->revision > model->saved_revision
                                        ? model->revision - model->saved_revision
                                        : model->saved_revision - model->revision;
      dialogs.report_window =
          ReportWindow{"«" + model_name(*model) + "»",
                       tr_format("Элементов: {0}\nУровней: {1}\nОбщих сеток: {2}\nЕдиницы: {3}\n"
                                 "Несохранённых изменений: {4}\n\n{5}",
                                 model->elements.size(), model->levels.size(),
                                 scene->geometry ? scene->geometry->meshes.size() : 0,
                                 length_unit_label(model->unit), unsaved, lines)};
      break;
    }
    case CommandId::SheetFromView:
      if (!model->native_sheets.empty()) {
        open_view({ViewRef::Kind::NativeSheet, model->native_sheets.begin()->first, {}});
      } else if (!sheets.empty()) {
        open_view({ViewRef::Kind::Sheet, 0, {}});
      }
      break;
    case CommandId::ModelLegend:
      open_view({ViewRef::Kind::ModelLegend, 0, {}});
      status =
          std::string(tr("Открыта легенда модели (обозначения ГОСТ, помещения, материалы, типы)."));
      break;
    case CommandId::SaveRvt: save_to_rvt(/*save_as=*/false); break;
    case CommandId::Export: {
      // The payload was checked against the format list above.
      const ExportFormat format = kExportFormats[command.payload];
      if (export_format_draws_view(format))
        start_view_export(*this, format);
      else if (format != ExportFormat::Csv || !start_schedule_csv_export(*this))
        start_export(format);
      break;
    }
    case CommandId::ExportHtml: export_standalone_html(*this); break;
    case CommandId::ThinLines:
      views->thin_lines = !views->thin_lines;
      // The plans draw the change; from a 3D view, a schedule or a sheet
      // nothing on screen would show that the switch was taken.
      status = std::string(views->thin_lines ? tr("Тонкие линии на планах включены (TL).")
                                             : tr("Тонкие линии на планах выключены (TL)."));
      break;
    case CommandId::ToggleProperties:
      command_state.show_properties_palette = !command_state.show_properties_palette;
      status = std::string(command_state.show_properties_palette
                               ? tr("Палитра «Свойства» показана (PP).")
                               : tr("Палитра «Свойства» скрыта (PP)."));
      break;
    case CommandId::ToggleSectionBox: {
      // The box belongs to the 3D view: from a plan or a sheet the toggle
      // still acts on it, and the status line says so.
      if (views->view3d.section_box) {
        views->view3d.section_box.reset();
        status = std::string(tr("Границы 3D вида выключены."));
        break;
      }
      // A saved 3D view brings back the box it stores; otherwise the box is
      // fitted around the whole model.
      const std::optional<ViewRef> view = active_view();
      const SavedSectionBox* stored = nullptr;
      if (view && view->kind == ViewRef::Kind::SavedView)
        for (const View3DDef& saved : model->views_3d)
          if (saved.id == view->value && saved.section_box) stored = &*saved.section_box;
      std::optional<SectionBox> box;
      if (stored) box = section_box_from_oriented_bounds(views->view3d_state.scene_origin, *stored);
      if (box)
        views->view3d.section_box = box;
      else
        fit_section_box_to_model(views->view3d_state, views->view3d, *scene);
      if (views->view3d.section_box) status = std::string(tr("Границы 3D вида включены."));
      break;
    }
    case CommandId::SectionBoxToSelection:
      if (selection.empty()) {
        status = std::string(tr("Сначала выберите элементы."));
        break;
      }
      fit_section_box_to_elements(views->view3d_state, views->view3d, *scene, selection);
      if (!views->view3d.section_box) {
        status = std::string(tr("У выбранных элементов нет 3D-геометрии."));
        break;
      }
      open_view(views->current_3d_view);
      break;
    case CommandId::CloseInactiveViews:
      if (const std::optional<ViewRef> view = active_view()) {
        views->view_tabs = {*view};
        views->active_tab = 0;
        views->tabs_need_focus = true;
      }
      break;
    case CommandId::ZoomToFit: zoom_to_fit(); break;
    case CommandId::ClashDetection: open_clash_window(); break;
    case CommandId::ShowSelectionIds: {
      std::string ids;
      for (const std::int64_t id : selection) {
        if (!ids.empty()) ids += '\n';
        ids += std::to_string(id);
      }
      dialogs.report_window =
          ReportWindow{std::string(tr("Коды выбранных элементов")),
                       ids.empty() ? std::string(tr("Ничего не выбрано.")) : ids};
      break;
    }
    case CommandId::CycleVisualStyle:
      set_visual_style(next_visual_style(views->view3d.visual_style));
      break;
    case CommandId::SelectAllInstances: select_all_instances(/*in_view=*/false); break;
    case CommandId::SelectAllVisible: select_all_visible(); break;
    case CommandId::SetVisualStyle:
      set_visual_style(static_cast<VisualStyle>(command.payload % 4));
      break;
    case CommandId::ZoomAllViews: zoom_all_views(); break;
    case CommandId::ZoomOut: zoom_out(); break;
    case CommandId::ZoomPrevious: zoom_previous(); break;
    case CommandId::SnapOverride: {
      const auto mode = static_cast<SnapMode>(command.payload % kSnapModeCount);
      command_state.tool_options.snap_override = static_cast<std::uint8_t>(mode);
      status = tr_format("Привязка на следующий щелчок: {0}.", snap_mode_name(mode));
      break;
    }
    case CommandId::CopyToClipboard: copy_selection(); break;
    case CommandId::PasteFromClipboard: {
      if (command_state.element_clipboard.empty()) {
        status = std::string(tr("Буфер элементов пуст: скопируйте элементы (Ctrl+C)."));
        break;
      }
      const double offset_ft = kPasteOffsetMm / kMillimetresPerFoot;
      const std::uint64_t height = model->history->undo.size();
      std::size_t pasted = 0;
      std::optional<std::string> refusal;
      for (const std::int64_t id : command_state.element_clipboard) {
        if (auto done = model->apply_edit(edit::Copy{id, offset_ft, offset_ft, 0}); done)
          ++pasted;
        else if (!refusal)
          refusal = done.error();
      }
      model->group_steps_since(height);
      if (pasted > 0) scene = scene_for_model(*model);
      status = refusal ? *refusal
                       : tr_format("Вставлено копий со смещением 1000 мм: {0} (Ctrl+V).", pasted);
      break;
    }
    default:
      // Every other command is refused above as not in this build.
      break;
  }
}

}  // namespace dorvek
