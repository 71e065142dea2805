#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/browser_sheets.hpp"
#include "src/app/application/clash_session.hpp"
#include "src/app/application/document_reset.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/view_dialogs_host.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/recent_files_writer.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/model/save/floor_offset_trial.hpp"
#include "src/model/unplaced_elements_note.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/view3d/camera_framing.hpp"

namespace dorvek {
namespace {

// The first level at or above -0.01 (levels below are foundations and pits),
// else the first level; none without levels.
std::optional<std::size_t> opening_level(const SceneModel& scene) {
  for (std::size_t i = 0; i < scene.levels.size(); ++i)
    if (scene.levels[i].elevation_ft >= -0.01) return i;
  if (!scene.levels.empty()) return 0;
  return std::nullopt;
}

}  // namespace

void App::adopt_loaded_model(LoadedModelPtr loaded) {
  const std::uint64_t load_ms = loaded_model_ms(*loaded);
  const bool from_cache = loaded_from_cache(*loaded);
  // The files a killed save had left beside the project, which this open
  // removed: said where the user looks, as the folder changed under them.
  std::string removed_temp_files;
  for (const std::filesystem::path& file : loaded->removed_temp_files)
    removed_temp_files += (removed_temp_files.empty() ? "" : ", ") + file.filename().string();
  // The scene a finished load made of this model, else one made here.
  std::shared_ptr<const SceneModel> shown = take_loaded_scene(*loaded);
  ModelPtr opened = take_model(std::move(loaded));
  if (!shown || shown->revision != opened->revision) shown = scene_for_model(*opened);
  const SceneModel& input = *shown;
  const std::size_t all_meshes = input.geometry ? input.geometry->meshes.size() : 0;
  const std::size_t meshes =
      all_meshes - std::min<std::size_t>(all_meshes, model_historical_meshes(*opened));
  const std::size_t elements = model_element_count(*opened);
  status =
      tr_format("Открыто «{0}» за {1} с: {2} элементов, {3} уровней, {4} общих сеток.",
                model_name(*opened), fmt::format("{:.1f}", static_cast<double>(load_ms) / 1000.0),
                elements, input.levels.size(), meshes);
  // An empty view after a good read says why, so that it is not taken for
  // a file that could not be read.
  if (const auto note = unplaced_elements_note(elements, input.geometry.get()))
    status += " " + *note;
  if (const auto note = unlisted_elements_note(input.geometry.get())) status += " " + *note;
  // A damaged file is shown for what could be read, and said to be damaged
  // where the user looks first; its save is refused.
  if (const std::string damage = model_damage_summary(*opened); !damage.empty())
    status += " " + tr_format("Файл повреждён ({0}): модель открыта только для чтения.", damage);
  if (!removed_temp_files.empty())
    status +=
        " " + tr_format("Удалены временные файлы прерванного сохранения: {0}.", removed_temp_files);
  // Parts of the document that could not be read: the model opened without
  // them, and the user hears of it.
  if (const std::vector<std::string> problems = model_read_problems(*opened); !problems.empty()) {
    std::string text;
    for (const std::string& problem : problems) text += problem + "\n";
    dialogs.report_window = ReportWindow{std::string(tr("Модель открыта не полностью")), text};
  }
  // A new document never works on the last one's review history, nor
  // places the last one's family types.
  review_store.reset();
  // Runs, imports and the saved view belong to the last document.
  clash_session->check_job.cancel();
  clashes.reset();
  clash_session->saved_view.reset();
  // The lock panel belonged to a wall of the last document.
  wall_grid_lock.reset();
  command_state.placement = {};
  // The file and authoring commands start over as for a new project; a
  // template being made into one is kept for `finish_new_project` below.
  reset_document_to_new_project(document_block(*this));
  document.model_revision_seen = input.revision;
  document.base_generation_seen = opened->source_generation;
  // The plan edges come with the model (its load job derived them); only a
  // model made otherwise has them derived here.
  document.plan_mesh_edges = plan_edges_of(*opened);
  // The plans of the last document go with it, even when the new model
  // takes its place in memory.
  if (views->plan_views) views->plan_views->forget();

  const std::optional<std::size_t> level = opening_level(input);
  views->view_tabs.clear();
  if (level) views->view_tabs.push_back(ViewRef::floor_plan(*level));
  views->view_tabs.push_back(ViewRef::default_3d());
  views->active_tab = views->view_tabs.size() - 1;
  views->tabs_need_focus = true;

  views->view3d_state = new_view3d_state_for_model(input);
  const VisualStyle style = views->view3d.visual_style;
  views->view3d = View3d{};
  views->view3d.visual_style = style;
  views->view3d.aspect = views->view_aspect;
  views->current_3d_view = ViewRef::default_3d();
  // The cameras kept for the last document's 3D views go with it.
  views->camera3d_by_view.clear();
  // Revit keeps the 3D view it made as a view named "{3D}": the editor's
  // {3D} is that view, so it opens where the document left it (direction,
  // target, section box), not at the overview.
  const auto own_3d = std::ranges::find(opened->views_3d, "{3D}", &View3DDef::name);
  if (own_3d != opened->views_3d.end()) {
    apply_saved_view(views->view3d_state, views->view3d, input, *own_3d);
  } else {
    reset_camera_to_model(views->view3d_state, views->view3d, input);
    // The overview direction from the reset, at a distance at which the
    // whole model shows in the view as it is now shaped: the reset alone
    // leaves models wider than they are deep cut at the sides.
    zoom_to_box(views->view3d_state, views->view3d, input.extents_box());
  }
  views->camera_history.clear();
  views->camera_views.clear();
  views->elevation_views =
      default_elevation_views(views->view3d_state, input, input.building_box(), 1);

  selection.clear();
  ++selection_revision;
  views->hidden_elements.clear();
  views->filter_colors.clear();
  views->hidden_key.reset();
  views->per_view_display.clear();
  parked_model.reset();
  dialogs.unsaved_changes_prompt = false;
  // A file picked for the previous document is no longer wanted.
  document.file_job.cancel();
  // A placement from a sample made for the previous model is not this one's.
  document.sample_instance_job.cancel();

  sheets.clear();
  if (model_takes_default_sheet(*opened)) {
    SheetDef sheet;
    sheet.number = std::string(tr("А-101"));
    sheet.name = tr_format("План этажа ({0})",
                           level ? input.levels[*level].name : std::string(tr("Уровень 1")));
    sheet.level_index = level.value_or(0);
    sheets = {sheet};
  }
  sheets_at_open = sheets;

  if (const auto path = model_path(*opened); path && !path->empty()) {
    remember_recent_file(
        home.recent_files,
        make_recent_file(*path, model_name(*opened), model_rvt_version(*opened), elements,
                         input.levels.size(), std::chrono::system_clock::now()));
    // Written on the writer's thread: the file is flushed to disk, which
    // this frame must not wait for. A list that cannot be written costs the
    // list, never the opening.
    if (home.recent_files_writer) home.recent_files_writer->save(home.recent_files);
  }
  // The project dialogs show and store the model's own project data.
  project_dialogs = project_dialog_data_from_model(*opened);
  // The categories each view hid when the project was saved.
  restore_view_categories(*this, project_dialogs.project_data.view_categories);
  // The add rows start again for each document; the open dialogs stay open,
  // and the project parameters' form keeps its settings for the next project.
  // The project information is filled again from this document's record
  // even when it has the last one's name (a copy from another folder, a
  // file reopened): the working copies above are this document's, and an
  // "Применить" over a dialog left unfilled would write its blanks over the
  // record's number and client.
  {
    const DialogFlags open = dialogs.project.flags;
    ProjectParamsForm params_form = std::move(dialogs.project.params_form);
    dialogs.project = ProjectDialogsState{};
    dialogs.project.params_form = std::move(params_form);
    dialogs.project.flags = open;
    dialogs.project.new_level_name = std::string(tr("Этаж +1"));
    dialogs.project.new_global_unit = std::string(tr("мм"));
    // The rename and type windows name an element of the last document by
    // its id: over this one the same id is another element, or none.
    dialogs.rename_dialog.reset();
    properties.type_properties_target.reset();
    // The new-sheet window offers the last document's title block and
    // levels by their ids: a sheet created from it here would place them.
    dialogs.sheet_dialog.reset();
  }
  home.visible = false;
  log_info("model open: {} elements, {} levels{}", elements, input.levels.size(),
           from_cache ? ", restored from the snapshot cache" : "");
  // The window owns the save: a floor offset it could not write is refused
  // at the edit, not at the next Ctrl+S.
  install_floor_offset_trial_save(*opened);
  model = std::move(opened);
  scene = std::move(shown);
  // Clouds already loaded take the stored placement of their survey when
  // this is its model, and give it back when it is another.
  align_clouds_to_model(*cloud_panel, *model);
  document.model_loaded_at = std::chrono::steady_clock::now();
  // What the browser lists under its sheets, by the titles their tabs show,
  // for the log a support request comes with.
  std::string listed;
  for (const ViewRef& view : browser_sheet_views(*this))
    listed += (listed.empty() ? "'" : ", '") + view_tab_title(view) + "'";
  log_info("project browser sheets: {}", listed.empty() ? std::string("none") : listed);
  // A template the new-project window chose becomes the new project.
  finish_new_project(*this);
}

}  // namespace dorvek
