#include "src/model/building_model.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/project_record.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/document_kind.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/model/document_notes.hpp"
#include "src/model/document_views.hpp"

namespace dorvek {
namespace {

// The element table's ids, whose records alone the capture keeps: the
// file's own set of them, shared (not copied into a set of the capture's).
std::shared_ptr<const quelmar::CaptureIdSet> capture_ids(const quelmar::RvtFile& file) {
  if (auto table = quelmar::element_id_set(file))
    return std::shared_ptr<const quelmar::CaptureIdSet>(*table, &(*table)->members);
  return std::make_shared<const quelmar::CaptureIdSet>();
}

}  // namespace

NativeSheet native_sheet_of(const quelmar::ReportedSheet& sheet,
                            const quelmar::SheetLayout& layout) {
  NativeSheet out;
  out.id = sheet.id;
  out.number = sheet.number;
  out.name = sheet.name;
  out.drawn_by = sheet.drawn_by;
  out.layout_resolved = layout.resolved;
  for (const quelmar::SheetPlacedView& placed : layout.viewports) {
    PlacedView view;
    view.viewport = placed.viewport;
    view.view = placed.view;
    if (placed.label_origin)
      view.label_position = PlanPoint{(*placed.label_origin)[0], (*placed.label_origin)[1]};
    view.name = placed.name;
    view.level = placed.level;
    view.generic_annotations = placed.generic_annotations;
    out.views.push_back(std::move(view));
  }
  out.title_blocks = layout.title_blocks;
  out.family_instances = layout.family_instances;
  out.schedules = layout.schedules;
  return out;
}

quelmar::RvtResult<BuildingModelRead> build_building_model(
    const quelmar::RvtFile& file, std::string_view name,
    const std::vector<std::string>* only_partitions, bool every_stored_copy,
    std::shared_ptr<const quelmar::LiveCopies> known_copies,
    const std::unordered_set<std::int64_t>* only_elements,
    const quelmar::FramesWalked* frames_walked) {
  BuildingModelRead out;
  quelmar::IfcConversionOptions options;
  options.file_stem = quelmar::file_stem(name);
  options.only_partitions = only_partitions;
  options.every_stored_copy = every_stored_copy;
  options.known_copies = std::move(known_copies);
  options.only_elements = only_elements;
  options.frames_walked = frames_walked;
  // The class tag of every element record serves the scan's own finish:
  // nothing the editor does reads one after it, and kept they were a map
  // node per element record for as long as the document stays open (and
  // again in the copy the first geometry edit makes). The finish makes none.
  options.keep_class_tags = false;
  // The meshes' boxes the elements' build needs, taken by the conversion.
  options.keep_mesh_boxes = true;
  // And the list of the placements, which the build walks.
  options.keep_placement_list = true;
  // The finest detail, as Revit's 3D views show a model; the usual chord
  // tolerance.
  options.detail_mode = 3;
  options.tolerance = 0.01;

  const auto classes = quelmar::class_table(file);
  std::optional<quelmar::SheetCensus> census;
  std::optional<quelmar::LevelElevationContext> levels;
  std::optional<DocumentViewReader> views;
  std::optional<DocumentNoteReader> notes;
  if (classes) {
    const quelmar::ClassTable& table = **classes;
    // The records captured serve the later scans of a whole document's
    // read (groups, project information, plan annotations, grids), which a
    // read of some partitions leaves out: it captures nothing, and is spared
    // a set of every id the table lists.
    if (only_partitions == nullptr) {
      out.capture = std::make_unique<quelmar::RecordCapture>(table, capture_ids(file));
      options.capture = out.capture.get();
    }
    // The sheets' records are the views, family instances and types the
    // element pass decodes anyway: it hands their roots over.
    census.emplace(table);
    options.element_roots = &*census;
    views.emplace(table, quelmar::is_family_document(file));
    notes.emplace(table);
    if (const auto level_tag = table.tag_of("Level"))
      levels.emplace(quelmar::LevelElevationContext{quelmar::element_id_width(table), *level_tag,
                                                    table, out.level_records});
    options.element_visitor = [&](std::span<const std::uint8_t> run,
                                  std::span<const quelmar::RecordSpan> records) {
      if (levels) quelmar::visit_level_elevation_records(*levels, run, records);
      views->visit(run, records);
      notes->visit(run, records);
    };
  }

  auto converted = quelmar::build_ifc_model_for_editor(file, options);
  if (!converted) return std::unexpected(std::move(converted.error()));
  out.ifc = std::move(converted->model);
  out.geometry = std::move(converted->geometry);
  out.mesh_boxes = std::move(converted->mesh_boxes);
  out.placements = std::move(converted->placements);
  // A class table without any graphics class: the document holds no element
  // graphics, but its levels, sheets and sections still open.
  if (!out.geometry && classes) out.geometry.emplace();
  out.problems = std::move(converted->report);
  out.damage = std::move(converted->damage);
  if (census)
    for (const auto& [id, sheet] : census->sheets)
      out.sheets.insert_or_assign(id, native_sheet_of(sheet, census->layout_of(sheet)));
  if (views) out.views = views->views();
  if (notes) out.notes = notes->notes();
  out.scan_ms = converted->stats.walk_ms;
  out.conversion_ms = converted->stats.geometry_finish_ms + converted->stats.conversion_ms;
  return out;
}

}  // namespace dorvek
