#include <algorithm>
#include <map>
#include <set>

#include "quelmar/container/crc32.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/note_texts.hpp"
#include "src/model/journal_save/saved_journal.hpp"
#include "src/model/project_data/project_data_section.hpp"
#include "src/model/records/wall_layout.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/session_changes.hpp"
#include "src/model/saved_wall_axes.hpp"

namespace dorvek {
namespace {

// Document elements the journal deletes itself, and session objects it
// deletes under the editor's own ids.
std::set<ElementId> journal_deletions(const Model& model) {
  std::set<ElementId> out;
  for (std::size_t i = 0; i < model.journal.size(); ++i)
    if (const auto* d = std::get_if<edit::Delete>(&model.journal[i]);
        d != nullptr && !model.inert_journal.contains(i))
      out.insert(d->element);
  return out;
}

bool working_levels_unchanged(const Model& model) {
  std::size_t k = 0;
  for (const Level& level : model.levels) {
    if (level.id >= 0) continue;
    if (k >= model.source_editor_levels.size()) return false;
    const Level& was = model.source_editor_levels[k++];
    // Exact: a NaN elevation never equals itself, so it counts as changed.
    if (level.id != was.id || !(level.elevation == was.elevation) || level.name != was.name)
      return false;
  }
  return k == model.source_editor_levels.size();
}

}  // namespace

bool saves_from_read_source(const Model& model) { return &model.baseline_bytes() != &model.source; }

PendingEdits snapshot_pending_edits(const Model& model, std::map<ElementId, ElementId>* copy_ids) {
  std::map<ElementId, ElementId> copies;
  PendingEdits pending = saved_edit_journal(model, copies);
  const std::set<ElementId> deleted = journal_deletions(model);
  auto push_delete = [&](ElementId id) {
    quelmar::push_edit_command(pending, quelmar::EditCommand{quelmar::edit_op::Delete{id}});
  };
  // Session objects removed without a journal entry (a copy folded into
  // another operation): the library knows a copy by its own session id.
  for (ElementId id : model.suppressed) {
    if (is_authored_element_id(id) || id >= 0 || deleted.contains(id)) continue;
    if (const auto copy = copies.find(id); copy != copies.end()) push_delete(copy->second);
  }
  // The blank project's sample wall never reaches a saved file.
  if (model.blank_prototype && !saves_from_read_source(model) &&
      !deleted.contains(*model.blank_prototype))
    push_delete(*model.blank_prototype);
  if (copy_ids != nullptr) *copy_ids = std::move(copies);
  return pending;
}

std::vector<ElementId> removed_document_elements(const Model& model) {
  const std::set<ElementId> deleted = journal_deletions(model);
  std::vector<ElementId> out;
  for (ElementId id : model.suppressed) {
    if (id < 0 || deleted.contains(id)) continue;
    if (model.blank_prototype && id == *model.blank_prototype) continue;
    out.push_back(id);
  }
  return out;
}

ProjectDataSection current_project_data(const Model& model) {
  return ProjectDataSection{model.pro_data, model.gost, model.project_params, model.unit,
                            model.material_edits};
}

const ProjectDataSection& opened_project_data(const Model& model) {
  if (model.project_data_source) return *model.project_data_source;
  static const ProjectDataSection defaults = ProjectDataSection::defaults();
  return defaults;
}

std::vector<std::pair<std::string, std::uint64_t>> session_only_counts(const Model& model) {
  return {{std::string(tr("Размеры")), model.dims.size() + model.measured_dims.size()},
          {std::string(tr("Условные линии проёмов и разделителей")),
           model.session_detail_line_indices.size()}};
}

std::optional<std::string> editor_section_only_note(const Model& model) {
  if (model.gost.live_tags.empty()) return std::nullopt;
  std::string note = tr_format(
      "Живые марки ({0}) записаны только в раздел DORVEK файла: марок Revit для них не "
      "создано, в Revit они не видны.",
      model.gost.live_tags.size());
  // Whether a session element gets a file id the tag can name is known
  // before the save: it is one the journal copies.
  std::map<ElementId, ElementId> copies;
  if (std::any_of(model.gost.live_tags.begin(), model.gost.live_tags.end(),
                  [](const LiveTag& tag) { return tag.target_id < 0; }))
    snapshot_pending_edits(model, &copies);
  const auto left_out = std::count_if(
      model.gost.live_tags.begin(), model.gost.live_tags.end(), [&](const LiveTag& tag) {
        return tag.target_id < 0 &&
               (!model.elements.contains(tag.target_id) || !copies.contains(tag.target_id));
      });
  if (left_out > 0)
    note += " " + tr_format(
                      "Не записаны марки ({0}): их элементы записаны без номера, по которому "
                      "марка нашла бы их после открытия.",
                      left_out);
  return note;
}

bool has_nothing_to_write(const Model& model) {
  return has_nothing_to_write(model, model.floor_offsets);
}

bool has_nothing_to_write(const Model& model, const std::map<ElementId, double>& floor_offsets) {
  if (!snapshot_pending_edits(model).commands.empty() || !floor_offsets.empty()) return false;
  for (ElementId id : model.suppressed)
    if (!(model.blank_prototype && id == *model.blank_prototype)) return false;
  return !change_beside_journal(model);
}

std::optional<std::string> change_beside_journal(const Model& model) {
  if (!model.wall_grid.shifts_mm.empty() || model.wall_grid.locks != model.wall_grid.source_locks)
    return std::string(tr("привязки стен к осям"));
  if (!face_dimensions_equal(model.face_dims, model.face_dims_base))
    return std::string(tr("размеры DORVEK"));
  if (!working_levels_unchanged(model)) return std::string(tr("рабочие уровни"));
  if (!model.ungrouped_ids.empty() || !model.group_index.empty()) return std::string(tr("группы"));
  if (!changed_wall_layouts(model).empty()) return std::string(tr("проёмы стен"));
  if (!model.custom_elements.empty()) return std::string(tr("созданные элементы"));
  if (!removed_document_elements(model).empty()) return std::string(tr("заменённые элементы"));
  if (model.detail_lines.size() != model.native_detail_line_count)
    return std::string(tr("линии детализации"));
  // A retyped note keeps the list's length: only its text tells.
  if (model.text_notes.size() != model.native_note_count || !retyped_document_notes(model).empty())
    return std::string(tr("текстовые примечания"));
  if (model.grids.size() != model.native_grid_count) return std::string(tr("оси"));
  for (const NativePlanDimension& dim : model.native_dims)
    if (native_dimension_changed(dim)) return std::string(tr("размеры Revit"));
  for (const auto& [label, count] : session_only_counts(model))
    if (count != 0) return label;
  // Project data lives in the editor's own section: a units-only edit must
  // be written too.
  if (!(current_project_data(model) == opened_project_data(model)))
    return std::string(tr("настройки проекта"));
  return std::nullopt;
}

bool native_dimension_changed(const NativePlanDimension& dim) {
  // A grid dimension added in the editor carries its authored id from the
  // start: having an id alone does not make it the document's.
  const bool from_document = dim.element && *dim.element >= 0;
  return dim.deleted == from_document;
}

void note_saved_file(Model& model, std::span<const std::uint8_t> written) {
  model.saved_wall_axes = wall_axes_to_save(model);
  model.saved_file = SavedFile{written.size(), quelmar::crc32(written)};
  model.saved_revision = model.revision;
}

}  // namespace dorvek
