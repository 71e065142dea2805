#include "src/model/save/session_changes.hpp"

#include <algorithm>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/native_detail_lines/detail_line_writer.hpp"
#include "quelmar/native_dimensions/dimension_creation.hpp"
#include "quelmar/native_dimensions/dimension_deletion.hpp"
#include "quelmar/native_grids/grid_creation.hpp"
#include "quelmar/native_notes/text_note_retype.hpp"
#include "quelmar/native_notes/text_note_scan.hpp"
#include "quelmar/native_notes/text_note_writer.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/document_annotations.hpp"
#include "src/model/edits/note_texts.hpp"
#include "src/model/records/wall_layout.hpp"
#include "src/model/save/authored_shapes.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

// Why each kind has no native form yet: its writer belongs to the native
// authoring of that kind, which this build does not have. The save then
// refuses as a whole, so nothing is lost.
std::string no_writer_yet() {
  return std::string(tr("Нативная запись этого вида изменений в RVT пока недоступна"));
}

std::string level_not_found() { return std::string(tr("Не найден уровень плана")); }

bool removes_document_objects(const Model& model) {
  for (ElementId id : model.suppressed)
    if (!(model.blank_prototype && id == *model.blank_prototype)) return true;
  return false;
}

// The vertical extent of a grid drawn on a level: that of the project's
// first grid, so that the new one reaches the levels its neighbours reach,
// widened to the level it was drawn on.
std::pair<double, double> new_grid_extent(const Model& model, double elevation_ft) {
  if (model.wall_grid.grids.empty()) return {elevation_ft - 1.0, elevation_ft + 30.0};
  const GridRecord& first = model.wall_grid.grids.front().second;
  return {std::min(first.z_min, elevation_ft - 1.0), std::max(first.z_max, elevation_ft + 1.0)};
}

// The grids drawn in the editor, written in one commit as copies of the
// project's own plain grid. A refusal of the writer names every new grid:
// none of them was written.
std::expected<std::vector<std::uint8_t>, std::string> write_new_grids(
    const Model& model, std::vector<std::uint8_t> bytes, UnwritableEdits& unwritable) {
  std::vector<quelmar::NativeGrid> grids;
  std::vector<std::string> labels;
  for (std::size_t i = model.native_grid_count; i < model.grids.size(); ++i) {
    const GridLine& line = model.grids[i];
    const std::string label = tr_format("Ось {0}", line.label);
    if (line.level >= model.levels.size()) {
      unwritable.push_back({label, level_not_found()});
      continue;
    }
    const auto [bottom, top] = new_grid_extent(model, model.levels[line.level].elevation);
    grids.push_back({line.label,
                     {line.a[0] / kMillimetresPerFoot, line.a[1] / kMillimetresPerFoot},
                     {line.b[0] / kMillimetresPerFoot, line.b[1] / kMillimetresPerFoot},
                     bottom,
                     top});
    labels.push_back(label);
  }
  if (grids.empty()) return bytes;
  // The writer takes its bytes over: a refusal keeps these ones.
  auto created = quelmar::create_native_grids(bytes, grids);
  if (!created) {
    for (std::string& label : labels)
      unwritable.push_back({std::move(label), created.error().text()});
    return bytes;
  }
  for (auto& [label, reason] : created->rejected)
    unwritable.push_back({std::move(label), std::move(reason)});
  return std::move(created->bytes);
}

// The text notes written in the editor, in one commit, placed at their
// level's elevation. A refusal of the writer names every new note: none of
// them was written.
std::expected<std::vector<std::uint8_t>, std::string> write_new_text_notes(
    const Model& model, std::vector<std::uint8_t> bytes, UnwritableEdits& unwritable) {
  std::vector<quelmar::NewTextNote> notes;
  for (std::size_t i = model.native_note_count; i < model.text_notes.size(); ++i) {
    const TextNote& note = model.text_notes[i];
    if (note.level >= model.levels.size()) {
      unwritable.push_back({std::string(tr("Текстовое примечание")), level_not_found()});
      continue;
    }
    const Level& level = model.levels[note.level];
    notes.push_back(
        {note.text,
         level.id,
         {note.at[0] / kMillimetresPerFoot, note.at[1] / kMillimetresPerFoot, level.elevation}});
  }
  if (notes.empty()) return bytes;
  // The writer takes its bytes over: a refusal keeps these ones.
  auto created = quelmar::create_native_text_notes(bytes, notes);
  if (!created) {
    for (std::size_t i = 0; i < notes.size(); ++i)
      unwritable.push_back({std::string(tr("Текстовое примечание")), created.error().text()});
    return bytes;
  }
  for (auto& [label, reason] : created->rejected)
    unwritable.push_back({std::move(label), std::move(reason)});
  return std::move(created->bytes);
}

// The document's notes retyped in the session (find and replace), in one
// commit, each read back from the written bytes. A note whose element is
// not known, or that the writer refuses, is listed with its reason and
// none is written; a written text that does not read back fails the save.
std::expected<std::vector<std::uint8_t>, std::string> write_retyped_notes(
    const Model& model, std::vector<std::uint8_t> bytes, UnwritableEdits& unwritable) {
  const auto label = [&](std::uint64_t position) {
    return tr_format("Текстовое примечание «{0}»", model.text_notes[position].text);
  };
  std::vector<quelmar::NoteTextEdit> edits;
  std::map<std::string, std::uint64_t> positions;  // the writer's label -> the note's place
  const std::size_t refused_before = unwritable.size();
  for (std::uint64_t position : retyped_document_notes(model)) {
    const auto read = model.note_texts_as_read.find(position);
    if (position >= model.native_note_ids.size() || read == model.note_texts_as_read.end()) {
      unwritable.push_back({label(position), no_writer_yet()});
      continue;
    }
    const ElementId id = model.native_note_ids[position];
    edits.push_back({id, read->second, model.text_notes[position].text});
    positions.emplace(quelmar::note_text_edit_label(id), position);
  }
  if (edits.empty() || unwritable.size() != refused_before) return bytes;
  // The writer takes its bytes over: a refusal keeps these ones.
  auto written = quelmar::retype_native_text_notes(bytes, edits);
  if (!written) {
    for (const auto& [writer_label, position] : positions)
      unwritable.push_back({label(position), written.error().text()});
    return bytes;
  }
  if (!written->rejected.empty()) {
    for (auto& [writer_label, reason] : written->rejected) {
      const auto found = positions.find(writer_label);
      unwritable.push_back(
          {found == positions.end() ? writer_label : label(found->second), std::move(reason)});
    }
    return bytes;
  }
  // Each note as the written file reads it, against the text it was given.
  const auto failed = [] {
    return std::unexpected(
        std::string(tr("Текст примечания не прочитан из записанного файла. Файл не записан.")));
  };
  auto file = quelmar::RvtFile::open_bytes(written->bytes);
  if (!file) return failed();
  auto notes = quelmar::read_native_text_notes(*file);
  if (!notes) return failed();
  for (const quelmar::NoteTextEdit& edit : edits) {
    const auto found = std::ranges::find(notes->notes, edit.note, &quelmar::NativeTextNote::id);
    if (found == notes->notes.end() || found->text != edit.text) return failed();
  }
  return std::move(written->bytes);
}

// The detail lines drawn in the editor, written in one commit into the
// first floor plan of their levels. A refusal of the writer names every new
// line: none of them was written.
std::expected<std::vector<std::uint8_t>, std::string> write_new_detail_lines(
    const Model& model, std::vector<std::uint8_t> bytes, UnwritableEdits& unwritable) {
  std::vector<quelmar::NewDetailLine> lines;
  for (std::size_t i = model.native_detail_line_count; i < model.detail_lines.size(); ++i) {
    if (model.session_detail_line_indices.contains(i)) continue;
    const DetailLine& line = model.detail_lines[i];
    if (line.level >= model.levels.size()) {
      unwritable.push_back({std::string(tr("Линия детализации")), level_not_found()});
      continue;
    }
    lines.push_back({{line.a[0] / kMillimetresPerFoot, line.a[1] / kMillimetresPerFoot},
                     {line.b[0] / kMillimetresPerFoot, line.b[1] / kMillimetresPerFoot},
                     model.levels[line.level].id});
  }
  if (lines.empty()) return bytes;
  // The writer takes its bytes over: a refusal keeps these ones.
  auto created = quelmar::create_native_detail_lines(bytes, lines);
  if (!created) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      unwritable.push_back({std::string(tr("Линия детализации")), created.error().text()});
    return bytes;
  }
  for (auto& [label, reason] : created->rejected)
    unwritable.push_back({std::move(label), std::move(reason)});
  return std::move(created->bytes);
}

// Each dimension's refusal of the writer is listed under this label.
std::string dimensions_label() { return std::string(tr("Размеры")); }

// The dimensions drawn in the editor, asked of the dimension writer in one
// commit. A refusal of the writer names every new dimension, none of them
// being written.
std::expected<std::vector<std::uint8_t>, std::string> write_new_dimensions(
    const Model& model, std::vector<std::uint8_t> bytes, UnwritableEdits& unwritable) {
  const std::vector<quelmar::DimensionRequest> requests =
      new_grid_dimension_requests(model, unwritable);
  if (requests.empty()) return bytes;
  // The writer is given a copy: a refusal keeps these bytes.
  auto created = quelmar::create_native_dimensions(bytes, requests);
  if (!created) {
    for (std::size_t i = 0; i < requests.size(); ++i)
      unwritable.push_back({dimensions_label(), created.error().text()});
    return bytes;
  }
  for (auto& [edit, reason] : created->rejected)
    unwritable.push_back({dimensions_label(), std::move(reason)});
  return std::move(created->bytes);
}

}  // namespace

std::string unwritable_lines(const UnwritableEdits& unwritable) {
  std::string text;
  for (const UnwritableEdit& edit : unwritable) {
    if (!text.empty()) text += '\n';
    text += edit.label + ": " + edit.reason;
  }
  return text;
}

std::vector<quelmar::DimensionRequest> new_grid_dimension_requests(const Model& model,
                                                                   UnwritableEdits& unwritable) {
  std::vector<quelmar::DimensionRequest> requests;
  for (const NativePlanDimension& dim : model.native_dims) {
    if (!native_dimension_changed(dim) || dim.deleted) continue;
    // A witness lies on its grid: the editor put it there.
    constexpr double kOnGridMm = 0.01;
    const auto a =
        Model::snap_to_grid_lines(model.grids, dim.level_index, dim.witnesses[0], kOnGridMm);
    const auto b =
        Model::snap_to_grid_lines(model.grids, dim.level_index, dim.witnesses[1], kOnGridMm);
    if (!a || !b) {
      unwritable.push_back({dimensions_label(), !a ? a.error() : b.error()});
      continue;
    }
    const auto feet = [](PlanPoint p) {
      return std::array<double, 2>{p[0] / kMillimetresPerFoot, p[1] / kMillimetresPerFoot};
    };
    quelmar::DimensionRequest request;
    request.dimension.grids = {model.grids[a->grid].label, model.grids[b->grid].label};
    request.dimension.level_id = dim.level_id;
    request.dimension.elevation_feet = dim.level_elevation;
    request.dimension.witnesses = {feet(dim.witnesses[0]), feet(dim.witnesses[1])};
    request.dimension.placement = feet(dim.placement);
    // Drawn on the level rather than on one of its native plans: the
    // writer takes the level's default plan.
    if (dim.owner_view && *dim.owner_view > 0) request.owner_view = dim.owner_view;
    requests.push_back(std::move(request));
  }
  return requests;
}

std::vector<ElementId> changed_wall_layouts(const Model& model) {
  std::vector<ElementId> out;
  for (const auto& [id, record] : model.wall_bases)
    if (record.changed() && model.elements.contains(id)) out.push_back(id);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> write_native_additions(
    const Model& model, std::vector<std::uint8_t> bytes, UnwritableEdits& unwritable,
    std::vector<ElementId>& deleted) {
  // A removal next to edits that cannot be written would leave a file in
  // which the removal happened and the rest did not.
  if (!unwritable.empty() && removes_document_objects(model))
    return std::unexpected(unwritable_lines(unwritable));

  // Authored elements become DirectShapes; they are prepared first, so
  // that one that cannot be written refuses the save before anything is.
  auto shapes = authored_shapes(model);
  if (!shapes) return std::unexpected(std::move(shapes.error()));
  // A wall's record names its doors and windows by file id: those made in
  // this session by the ids the creation below will give them, which the
  // creation then confirms.
  SavedShapeIds promised;
  if (layouts_name_new_shapes(model)) {
    auto ids = promised_shape_ids(*shapes, bytes);
    if (!ids) return std::unexpected(std::move(ids.error()));
    promised = std::move(*ids);
    for (AuthoredShape& shape : *shapes) {
      if (!shape.payload) continue;
      auto payload = authored_payload(model, shape.element, promised);
      if (!payload) return std::unexpected(std::move(payload.error()));
      shape.payload = std::move(*payload);
    }
  }
  auto rewritten = rewrite_drafted_walls(model, std::move(bytes), promised);
  if (!rewritten) return std::unexpected(std::move(rewritten.error()));
  bytes = std::move(*rewritten);

  // Removed document elements, as the journal deletes an element.
  deleted = removed_document_elements(model);
  if (!deleted.empty()) {
    quelmar::EditJournal removals{model.name, {}};
    for (ElementId id : deleted)
      quelmar::push_edit_command(removals, quelmar::EditCommand{quelmar::edit_op::Delete{id}});
    auto removed = quelmar::apply_edit_journal(removals, std::move(bytes));
    if (!removed) return std::unexpected(removed.error().display());
    bytes = std::move(removed->bytes);
    for (auto& [label, reason] : removed->rejected)
      unwritable.push_back({std::move(label), std::move(reason)});
  }
  auto created = write_authored_shapes(*shapes, std::move(bytes), promised);
  if (!created) return std::unexpected(std::move(created.error()));
  bytes = std::move(*created);

  if (auto notes = write_new_text_notes(model, std::move(bytes), unwritable); notes)
    bytes = std::move(*notes);
  else
    return std::unexpected(std::move(notes.error()));
  if (auto lines = write_new_detail_lines(model, std::move(bytes), unwritable); lines)
    bytes = std::move(*lines);
  else
    return std::unexpected(std::move(lines.error()));
  if (auto grids = write_new_grids(model, std::move(bytes), unwritable); grids)
    bytes = std::move(*grids);
  else
    return std::unexpected(std::move(grids.error()));
  // Dimensions the user removed from the document go first, as Revit
  // removes them before placing new ones.
  std::vector<std::int64_t> removed_dimensions;
  for (const NativePlanDimension& dim : model.native_dims)
    if (native_dimension_changed(dim) && dim.deleted) removed_dimensions.push_back(*dim.element);
  if (!removed_dimensions.empty()) {
    // The writer is given a copy: a refused deletion keeps these bytes.
    auto written = quelmar::delete_native_dimensions(bytes, removed_dimensions);
    if (written)
      bytes = std::move(*written);
    else
      unwritable.push_back({std::string(tr("Размеры")), written.error().text()});
  }
  if (auto dimensions = write_new_dimensions(model, std::move(bytes), unwritable); dimensions)
    bytes = std::move(*dimensions);
  else
    return std::unexpected(std::move(dimensions.error()));
  if (auto retyped = write_retyped_notes(model, std::move(bytes), unwritable); retyped)
    bytes = std::move(*retyped);
  else
    return std::unexpected(std::move(retyped.error()));

  for (const auto& [label, count] : session_only_counts(model))
    if (count != 0)
      unwritable.push_back({label + " (" + std::to_string(count) + ")",
                            std::string(tr("Для этих объектов отсутствует запись в нативные "
                                           "элементы RVT"))});
  return bytes;
}

}  // namespace dorvek
