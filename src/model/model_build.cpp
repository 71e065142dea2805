#include "src/model/model_build.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_group.h>

#include "quelmar/container/progress.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/answers_without_table.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/arc_wall_recognition.hpp"
#include "src/model/building_model.hpp"
#include "src/model/document_annotations.hpp"
#include "src/model/document_grids.hpp"
#include "src/model/document_name.hpp"
#include "src/model/document_plan_annotations.hpp"
#include "src/model/edits/material_store.hpp"
#include "src/model/element_build.hpp"
#include "src/model/project_data/project_data_section.hpp"
#include "src/model/sections/face_dimensions_section.hpp"
#include "src/model/sections/wall_grid_locks_section.hpp"
#include "src/model/sections/working_levels_section.hpp"

namespace dorvek {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t millis_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The historical meshes join the main list, so every part indexes one list.
struct HistoricalParts {
  quelmar::InstanceMap parts;
  std::map<std::int64_t, std::int64_t> categories;
  std::uint64_t meshes = 0;
};

HistoricalParts take_historical_parts(quelmar::ModelGeometry& catalog) {
  HistoricalParts out;
  const std::uint64_t offset = catalog.meshes.size();
  quelmar::DemolishedGeometry demolished = std::move(catalog.demolished);
  catalog.demolished = {};
  out.meshes = demolished.meshes.size();
  if (offset + out.meshes > std::numeric_limits<std::uint32_t>::max()) {
    // Part indices are 32-bit: a list that long cannot be addressed, so the
    // historical elements are left out rather than pointed at wrong meshes.
    out.meshes = 0;
    return out;
  }
  catalog.meshes.reserve(offset + out.meshes);
  for (auto& mesh : demolished.meshes) catalog.meshes.push_back(std::move(mesh));
  for (auto& [id, parts] : demolished.instances) {
    for (auto& part : parts) part.mesh_index += static_cast<std::uint32_t>(offset);
  }
  out.parts = std::move(demolished.instances);
  out.categories = std::move(demolished.categories);
  return out;
}

// The arc walls and the drafted wall layouts the document's elements carry
// in their application data. Both maps are ordered by id, so they are
// walked in step rather than searched once per element: a large model has
// hundreds of thousands of each.
// One element's wall data, for an element whose record carries the data.
void fill_wall_data_of(Model& model, std::int64_t id, const Element& element,
                       const quelmar::ElementInfo& info) {
  // A record no wall can be built from again leaves the file's shape.
  if (auto arc = arc_wall_from_record(&element, id, info))
    model.arc_walls.emplace_hint(model.arc_walls.end(), id,
                                 PlacedArcWall{std::move(arc->arc), arc->insert});
  if (!element.ifc.starts_with("IFCWALL")) return;
  if (auto layout = parse_wall_openings_record(*info.direct_shape_app_data());
      layout && !layout->layout.openings.empty())
    model.wall_bases.emplace_hint(model.wall_bases.end(), id, std::move(*layout));
}

void fill_wall_data(Model& model, const quelmar::ModelGeometry& catalog) {
  if (!model.base) return;
  // Held types are read only where one is an element of the model.
  const auto in_base = [&](std::int64_t id) { return model.base->contains(id); };
  auto element = model.base->begin();
  quelmar::for_each_info(catalog, in_base, [&](std::int64_t id, const quelmar::ElementInfo& info) {
    while (element != model.base->end() && element->first < id) ++element;
    if (element == model.base->end() || element->first != id || !info.direct_shape_app_data())
      return;
    fill_wall_data_of(model, id, element->second, info);
  });
}

// The same data of the elements the build found carrying it (`carriers`,
// ascending, no id twice): a walk over every element record's facts, for
// the few that carry any, was a tenth of a second on a large project.
void fill_wall_data(Model& model, const quelmar::ModelGeometry& catalog,
                    std::span<const ElementId> carriers) {
  if (!model.base) return;
  for (const ElementId id : carriers) {
    const auto element = model.base->find(id);
    const quelmar::ElementInfo* info = quelmar::find_info(catalog, id);
    if (element != model.base->end() && info != nullptr && info->direct_shape_app_data())
      fill_wall_data_of(model, id, element->second, *info);
  }
}

// The parts of the document the model reads besides its elements: its
// levels, plan annotations, notes, grids and the editor's own sections, into
// `model`'s fields of them; why a part could not be read goes to `problems`,
// in the order the parts are read. A read of some partitions leaves out the
// annotations and grids, which would scan the other partitions.
void read_document_parts(Model& model, const quelmar::RvtFile& file,
                         const quelmar::ModelGeometry& catalog, const BuildingModelRead& building,
                         bool partial, std::vector<std::string>& problems) {
  model.levels = native_levels(catalog);
  if (catalog.host_level_ids.empty()) {
    // A geometry model without level facts: the document's level records
    // still give the levels, named from the catalogue.
    if (!building.level_records.empty()) {
      quelmar::ModelGeometry levels_only;
      for (const quelmar::LevelElevation& level : building.level_records) {
        levels_only.level_elevation.insert_or_assign(level.id, level.elevation_ft);
        levels_only.host_level_ids.insert(level.id);
        if (const std::string* name = quelmar::find_name(catalog, level.id))
          levels_only.names.emplace(level.id, *name);
      }
      model.levels = native_levels(levels_only);
    }
  }
  WorkingLevelsRead working = read_working_levels(file);
  if (working.problem) problems.push_back(*working.problem);
  model.levels.insert(model.levels.end(), working.levels.begin(), working.levels.end());
  model.source_editor_levels = std::move(working.levels);

  DocumentPlanAnnotations plan = partial
                                     ? DocumentPlanAnnotations{}
                                     : read_document_plan_annotations(file, building.capture.get());
  if (plan.problem) problems.push_back(*plan.problem);
  model.native_dims = plan_dimensions_on_levels(plan.dimensions, model.levels);
  model.dimension_plans = std::move(plan.dimension_plans);
  model.detail_lines = detail_lines_on_levels(plan.detail_lines, model.levels);
  model.native_detail_line_count = model.detail_lines.size();
  model.native_room_separators = detail_lines_on_levels(plan.room_separation_lines, model.levels);
  model.text_notes = notes_on_levels(building.notes, model.levels);
  model.native_note_count = model.text_notes.size();
  model.native_note_ids = note_ids_on_levels(building.notes, model.levels);
  WallGridLocksRead locks = read_wall_grid_locks(file);
  model.wall_grid.locks = locks.locks;
  model.wall_grid.source_locks = std::move(locks.locks);
  model.wall_grid.read_error = std::move(locks.read_error);
  DocumentGrids grids =
      partial ? DocumentGrids{} : read_document_grids(file, building.capture.get());
  if (grids.problem) problems.push_back(*grids.problem);
  model.wall_grid.grids = std::move(grids.grids);
  model.wall_grid.plan_bubbles = std::move(grids.plan_bubbles);
  model.grids = grid_lines_on_levels(model.wall_grid.grids, model.levels);
  model.native_grid_count = model.grids.size();

  FaceDimensionsRead face_dims = load_face_dimensions(file);
  if (face_dims.problem) problems.push_back(*face_dims.problem);
  if (face_dims.dimensions) {
    model.face_dims = *face_dims.dimensions;
    model.face_dims_base = std::move(*face_dims.dimensions);
  }
  ProjectDataRead project_data = read_project_data(file);
  if (project_data.read_error) problems.push_back(*project_data.read_error);
  model.project_data_source =
      std::make_shared<const ProjectDataSection>(std::move(project_data.source));
  model.pro_data = std::move(project_data.data.pro_data);
  model.gost = std::move(project_data.data.gost);
  model.project_params = std::move(project_data.data.project_params);
  model.unit = project_data.data.length_unit;
  model.material_edits = std::move(project_data.data.materials);
}

}  // namespace

void Model::derive_restored_state(std::optional<std::map<ElementId, Element>> base_copy) {
  const std::uint64_t stored_revision = revision;
  // The regeneration builds the current elements from the document's own;
  // only a journal's replay reads the elements it starts from (as the
  // document's). Without one, a copy here would be made only to be
  // dropped, and on a large model it is a tenth of a reopen.
  if (journal.empty())
    elements.clear();
  else
    elements = base ? *base : std::map<ElementId, Element>{};
  arc_walls.clear();
  wall_bases.clear();
  if (catalog.geometry) fill_wall_data(*this, *catalog.geometry);
  regenerate_wall_geometry(std::move(base_copy));
  revision = stored_revision;
}

std::string cancelled_load_text() { return std::string(tr("Открытие модели отменено.")); }

std::expected<std::pair<Model, ReadStats>, std::string> build_model_from_rvt(
    const quelmar::SharedBytes& source, std::string_view name, bool allow_blank_template,
    const BuildControl& control) {
  // An empty Revit 2026 document would take the built-in template's sample
  // wall as its prototype, but the built-in templates hold none
  // (load_template_wall_record refuses): the template is not read
  // again on every such open only to be refused.
  (void)allow_blank_template;
  const auto total_start = Clock::now();
  BuildStageTimes stages;
  auto stopped = [&] { return control.stop.stop_requested(); };

  auto stage_start = Clock::now();
  // A read of some partitions may be handed the file open already, with
  // what its caches hold.
  std::optional<quelmar::RvtFile> opened_here;
  const quelmar::RvtFile* file = control.only_partitions != nullptr ? control.opened : nullptr;
  if (file == nullptr) {
    auto opened = quelmar::RvtFile::open(source);
    if (!opened) return std::unexpected(opened.error().display());
    file = &opened_here.emplace(std::move(*opened));
  }
  Model model;
  if (auto info = quelmar::basic_file_info(*file);
      info && info->version >= 2010 && info->version <= 2035)
    model.rvt_version = info->version;
  // The open needs the set, not the table it is read from: the table is
  // not held through the walks. Its inflating and reading is a few tens of
  // milliseconds of one thread on a large project, the longest step before
  // the walks: the class table (which decides whether the document can hold
  // model geometry) is read beside it, and so is the index of a large
  // partition's frames the walk starts with, which the pool makes.
  quelmar::RvtResult<std::shared_ptr<const quelmar::ElementIdSet>> ids;
  quelmar::RvtResult<std::shared_ptr<const quelmar::ClassTable>> classes;
  tbb::parallel_invoke([&] { ids = quelmar::element_id_set_leaving_table(*file); },
                       [&] {
                         classes = quelmar::class_table(*file);
                         if (classes && control.only_partitions == nullptr)
                           quelmar::index_partitions_ahead(*file);
                       });
  stages.open_ms = millis_since(stage_start);
  quelmar::report_progress(12);
  if (stopped()) return std::unexpected(cancelled_load_text());

  const auto building_start = Clock::now();
  // A document without a class table holds no model geometry; one whose
  // table is there but does not read is damaged, and is refused with the
  // damage named, not with a claim about what it holds.
  if (!classes && classes.error().kind() != quelmar::RvtErrorKind::StreamNotFound)
    return std::unexpected(classes.error().display());
  if (!classes) return std::unexpected(std::string(tr("в файле нет геометрии модели")));
  // One walk over the partitions gives both the geometry (the meshes of the
  // views, the element facts) and the building model.
  stage_start = Clock::now();
  const bool partial = control.only_partitions != nullptr;
  auto read = build_building_model(
      *file, name, control.only_partitions, partial && control.every_stored_copy,
      partial ? control.known_copies : nullptr, partial ? control.only_elements : nullptr,
      partial ? control.frames_walked : nullptr);
  if (!read) return std::unexpected(read.error().display());
  BuildingModelRead building = std::move(*read);
  if (!building.geometry) return std::unexpected(std::string(tr("в файле нет геометрии модели")));
  stages.geometry_ms = building.scan_ms;
  stages.building_ms = building.conversion_ms;
  auto catalog = std::make_shared<quelmar::ModelGeometry>(std::move(*building.geometry));
  for (std::string& problem : building.problems) model.read_problems.push_back(std::move(problem));
  model.damaged_frames = std::move(building.damage);
  auto ifc = std::make_shared<const quelmar::IfcModel>(std::move(building.ifc));
  building.ifc = {};
  building.geometry.reset();
  model.views_3d = std::move(building.views);
  for (auto& [id, reported] : building.sheets)
    model.native_sheets.insert_or_assign(id, std::move(reported));
  if (stopped()) return std::unexpected(cancelled_load_text());

  HistoricalParts historical = take_historical_parts(*catalog);
  model.historical_meshes = historical.meshes;
  quelmar::report_progress(84);
  ReadStats stats;
  stats.geometry_ms = millis_since(building_start);
  if (stopped()) return std::unexpected(cancelled_load_text());

  auto catalogue_start = Clock::now();
  // The groups and the project information read the records the walk
  // captured; only a partition that did not read whole is scanned again.
  const quelmar::RecordCapture* capture = building.capture.get();
  // A document without an element table has no groups to list; one whose
  // table does not read has them left out, and the user is told why.
  if (!ids && !partial && ids.error().kind() != quelmar::RvtErrorKind::StreamNotFound)
    model.read_problems.push_back(ids.error().display());
  if (ids && !partial)
    if (auto groups = quelmar::scan_partitions_for_groups(*file, (*ids)->members, capture))
      model.groups = std::move(*groups);
  if (!partial)
    if (auto info = quelmar::lookup_project_info(*file, capture); info && *info)
      model.project_info = **info;
  quelmar::report_progress(89);
  const std::uint64_t early_catalogue_ms = millis_since(catalogue_start);
  if (stopped()) return std::unexpected(cancelled_load_text());

  stage_start = Clock::now();
  // The elements' build takes a second or more on a large project: the bar
  // moves on either side of it and through it.
  quelmar::report_progress(90);
  // The document's levels, annotations, grids and editor sections are read
  // on the pool beside the elements' build: none reads an element, and the
  // build reads none of what they write (model fields of their own, a
  // problem list of their own), nor the file. After the build, one after
  // another, they kept seven threads idle for a hundredth of a second on a
  // large project (most of it the annotations' set of live ids).
  std::vector<std::string> reading_problems;
  tbb::task_group reading;
  reading.run(
      [&] { read_document_parts(model, *file, *catalog, building, partial, reading_problems); });
  BuiltElements built = build_elements(
      {*catalog,
       historical.parts,
       historical.categories,
       *ifc,
       {},
       partial ? control.types_elsewhere : nullptr,
       std::move(building.mesh_boxes),
       std::move(building.placements)},
      [](double share) { quelmar::report_progress(static_cast<std::uint8_t>(90 + 3 * share)); });
  quelmar::report_progress(93);
  catalogue_start = Clock::now();
  reading.wait();
  // Only the reading's time past the build's end is its own.
  const std::uint64_t late_catalogue_ms = millis_since(catalogue_start);
  stats.catalogs_ms = early_catalogue_ms + late_catalogue_ms;
  quelmar::report_progress(94);
  for (std::string& problem : reading_problems) model.read_problems.push_back(std::move(problem));
  quelmar::report_progress(96);
  auto mesh_boxes = std::make_shared<const std::vector<MeshBox>>(std::move(built.mesh_boxes));
  historical = {};
  model.historical_elements = std::move(built.historical);
  model.draft_wall_templates = std::move(built.templates.by_type);
  model.wall_template = built.templates.template_wall;
  model.base = std::make_shared<const std::map<ElementId, Element>>(std::move(built.current));
  // The catalogue is still this build's alone: no copy needed.
  lay_material_edits(*catalog, model.material_edits);
  // The editable copy of the document's elements, made by the build beside
  // them.
  model.elements = std::move(built.editable);
  model.catalog.element_types = std::move(built.element_types);
  // The walls' data read from their records and the pinned elements, made
  // on the pool side by side and beside the steps that follow: each writes
  // its own part of the model and reads only the document's elements and
  // the catalogue's facts, which nothing writes until they are waited for.
  tbb::task_group copying;
  const quelmar::ModelGeometry& facts = *catalog;
  copying.run([&model, &facts, carriers = std::move(built.app_data_carriers)] {
    fill_wall_data(model, facts, carriers);
  });
  copying.run([&model, pinned = std::move(built.pinned)] {
    model.pinned.insert(pinned.begin(), pinned.end());
  });
  model.document_kind = document_kind_of(name);
  model.name = document_display_name(model.project_info ? model.project_info->name : std::nullopt,
                                     ifc->project_name, model.document_kind, name);
  model.original_name = model.name;
  model.base_meshes = catalog->meshes.size();
  model.ifc = std::move(ifc);
  model.mesh_boxes = std::move(mesh_boxes);
  model.source = source;

  model.catalog.geometry = std::move(catalog);
  copying.wait();
  stages.elements_ms = millis_since(stage_start) - late_catalogue_ms;
  stages.catalogue_ms = stats.catalogs_ms;

  // Readers that go on without what they could not read (a catalogue, a
  // held type looked up) would leave a model of part of the file when the
  // file was shortened or rewritten while it was read on demand: that model
  // is not the file's, so the open is refused with the change named.
  if (auto failure = file->bytes().read_failure()) return std::unexpected(failure->display());
  // A read-back's partial read keeps nothing for saves.
  if (!partial && opened_here)
    model.source_file = std::make_shared<const quelmar::RvtFile>(std::move(*opened_here));
  stats.millis = millis_since(total_start);
  if (control.stages != nullptr) *control.stages = stages;
  return std::pair{std::move(model), stats};
}

std::expected<std::pair<Model, ReadStats>, std::string> Model::from_rvt_source(
    const quelmar::SharedBytes& source, std::string_view name, bool allow_blank_template) {
  return build_model_from_rvt(source, name, allow_blank_template, {});
}

std::expected<std::pair<Model, ReadStats>, std::string> Model::from_rvt_bytes(
    std::vector<std::uint8_t> bytes, std::string_view name) {
  return from_rvt_source(quelmar::SharedBytes(std::move(bytes)), name, true);
}

}  // namespace dorvek
