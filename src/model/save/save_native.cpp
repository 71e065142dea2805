#include "src/model/save/save_native.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/native_floors/floor_offset.hpp"
#include "quelmar/native_grids/grid_movement.hpp"
#include "quelmar/native_groups/place_group.hpp"
#include "quelmar/native_groups/ungroup.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/library_refusal.hpp"
#include "src/model/project_data/project_data_section.hpp"
#include "src/model/save/damaged_reading.hpp"
#include "src/model/save/saved_file_read_back.hpp"
#include "src/model/save/session_changes.hpp"
#include "src/model/save/sheet_moves.hpp"
#include "src/model/sections/face_dimensions_section.hpp"
#include "src/model/sections/section_stream.hpp"
#include "src/model/sections/wall_grid_locks_section.hpp"
#include "src/model/sections/working_levels_section.hpp"

namespace dorvek {
namespace {

namespace op = quelmar::edit_op;

// Python's repr of a text in double quotes, as the consistency message
// shows the pairs.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string pair_list(const UnwritableEdits& unwritable) {
  std::string out = "[";
  for (std::size_t i = 0; i < unwritable.size(); ++i) {
    if (i != 0) out += ", ";
    out += "(" + quoted(unwritable[i].label) + ", " + quoted(unwritable[i].reason) + ")";
  }
  return out + "]";
}

bool has_session_wall_witness(const Model& model) {
  for (const FaceDimension& dim : model.face_dims)
    for (const Witness& w : dim.witnesses)
      if (const auto* side = std::get_if<WallSideWitness>(&w); side && side->wall < 0) return true;
  return false;
}

// The id the file gives an element the editor made, when the journal
// copies it: its library session id indexes the ids the batch replay
// reported.
std::optional<ElementId> file_id_of_copy(ElementId id,
                                         const std::map<ElementId, ElementId>& copy_ids,
                                         const std::vector<std::int64_t>& session_ids) {
  const auto library = copy_ids.find(id);
  if (library == copy_ids.end()) return std::nullopt;
  const auto k = static_cast<std::size_t>(-(library->second + 1));
  if (k >= session_ids.size()) return std::nullopt;
  return session_ids[k];
}

}  // namespace

std::expected<std::vector<FaceDimension>, std::string> face_dimensions_for_file(
    const Model& model, const std::map<ElementId, ElementId>& copy_ids,
    const std::vector<std::int64_t>& session_ids) {
  std::vector<FaceDimension> out = model.face_dims;
  for (FaceDimension& dim : out) {
    for (Witness& w : dim.witnesses) {
      auto* side = std::get_if<WallSideWitness>(&w);
      if (side == nullptr || side->wall >= 0) continue;
      // A wall drawn in the editor and removed again is in no file: the
      // dimension keeps the point its face was at.
      if (!model.elements.contains(side->wall)) {
        w = PointWitness{side->original};
        continue;
      }
      const auto written = file_id_of_copy(side->wall, copy_ids, session_ids);
      if (!written)
        return std::unexpected("Не найден записанный элемент стены " + std::to_string(side->wall) +
                               " для размера DORVEK.");
      side->wall = *written;
    }
    if (!dim.is_valid())
      return std::unexpected("Не удалось сохранить корректные опоры размера DORVEK.");
  }
  return out;
}

std::vector<LiveTag> live_tags_for_file(const Model& model,
                                        const std::map<ElementId, ElementId>& copy_ids,
                                        const std::vector<std::int64_t>& session_ids) {
  std::vector<LiveTag> out;
  for (const LiveTag& tag : model.gost.live_tags) {
    if (tag.target_id >= 0) {
      out.push_back(tag);
      continue;
    }
    if (!model.elements.contains(tag.target_id)) continue;
    const auto written = file_id_of_copy(tag.target_id, copy_ids, session_ids);
    if (!written) continue;
    out.push_back(tag);
    out.back().target_id = *written;
  }
  return out;
}

std::expected<std::pair<double, double>, std::string> grid_shift_offset_ft(
    const std::array<double, 2>& a, const std::array<double, 2>& b, double shift_mm) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(length) || length < 1e-6)
    return std::unexpected("Не удалось определить направление оси.");
  double nx = -dy / length, ny = dx / length;
  const double larger = std::abs(nx) >= std::abs(ny) ? nx : ny;
  if (larger < 0) {
    nx = -nx;
    ny = -ny;
  }
  return std::pair{shift_mm * nx / 304.8, shift_mm * ny / 304.8};
}

namespace {

// The editor's sheet viewport moves in the file's terms, read from the file
// the model was read from when it is open, else from the baseline.
std::expected<void, std::string> place_moves_on_file(PendingEdits& pending,
                                                     const quelmar::RvtFile* opened,
                                                     const quelmar::SharedBytes& baseline) {
  if (opened != nullptr) return place_sheet_viewport_moves(pending, *opened);
  if (std::none_of(pending.commands.begin(), pending.commands.end(),
                   [](const quelmar::EditCommand& c) { return c.is_sheet_command(); }))
    return {};
  auto file = quelmar::RvtFile::open_shared(
      baseline, quelmar::ReadLimits{quelmar::max_file_bytes, quelmar::max_stream_bytes,
                                    quelmar::max_stream_bytes});
  if (!file) return std::unexpected(file.error().display());
  return place_sheet_viewport_moves(pending, *file);
}

}  // namespace

std::expected<NativeSave, std::string> save_native(const Model& model) {
  return save_native(model, model.floor_offsets);
}

std::expected<NativeSave, std::string> save_native(
    const Model& model, const std::map<ElementId, double>& floor_offsets) {
  // A damaged reading is never written back, not even unchanged.
  if (auto refused = damaged_reading_refusal(model)) return std::unexpected(std::move(*refused));
  const quelmar::SharedBytes& baseline = model.baseline_bytes();
  // A model that was never read from a Revit file has nothing the edits
  // could be written into: an empty file must never be "saved".
  if (baseline.empty())
    return std::unexpected(
        std::string(tr("Модель не прочитана из файла Revit: записывать её изменения не во что.")));
  if (has_nothing_to_write(model, floor_offsets)) return NativeSave{baseline, {}};

  // 1. The journal and the commands that follow the floor offsets.
  std::map<ElementId, ElementId> copy_ids;
  PendingEdits pending = snapshot_pending_edits(model, &copy_ids);
  PendingEdits after{pending.name, {}};

  // 2. Pinned floors with a pending offset: unpinned for the offset, pinned
  // again afterwards.
  for (const auto& [floor, offset] : floor_offsets) {
    if (!model.pinned.contains(floor)) continue;
    std::erase_if(pending.commands, [&](const quelmar::EditCommand& c) {
      const auto* pin = std::get_if<op::SetPinned>(&c.op);
      return pin != nullptr && pin->element == floor;
    });
    const quelmar::ElementInfo* floor_info = catalogue_info(model, floor);
    const bool pinned_in_file = model.base && model.base->contains(floor) &&
                                floor_info != nullptr && floor_info->pinned.value_or(false);
    if (pinned_in_file)
      quelmar::push_edit_command(pending, quelmar::EditCommand{op::SetPinned{floor, false}});
    quelmar::push_edit_command(after, quelmar::EditCommand{op::SetPinned{floor, true}});
  }

  // 3. The bytes the stages write into: what the commit of the journal gives
  // when it runs on the file the model was read from (which stays as it
  // is), else a private copy of the baseline. That file has found where its
  // records lie once, for every save, and the read-back reads it too.
  const quelmar::RvtFile* opened = nullptr;
  if (model.source_file && quelmar::same_holding(model.source_file->bytes(), baseline))
    opened = model.source_file.get();
  std::vector<std::uint8_t> bytes;
  // Once a stage before the journal wrote `bytes`, the journal commits on
  // them, not on a copy of the baseline nor on the file the model was read
  // from.
  bool staged = false;
  const auto private_copy = [&]() -> std::expected<void, std::string> {
    if (staged) return {};
    auto copied = baseline.copy();
    if (!copied) return std::unexpected(copied.error().display());
    bytes = std::move(*copied);
    return {};
  };
  UnwritableEdits unwritable;
  if (auto placed = place_moves_on_file(pending, opened, baseline); !placed)
    return std::unexpected(placed.error());

  // 4. Dissolved model groups, in ascending id order, each on the bytes the
  // one before wrote. A group that cannot be dissolved stops the save.
  if (!model.ungrouped_ids.empty()) {
    if (auto copy = private_copy(); !copy) return std::unexpected(copy.error());
    // The groups are read once; each dissolving hands on its reading of
    // what it wrote.
    auto project = quelmar::GroupedProject::read(std::move(bytes));
    if (!project)
      return std::unexpected(tr_format("Не удалось разгруппировать {0}: {1}",
                                       *model.ungrouped_ids.begin(),
                                       library_refusal_text(project.error())));
    for (ElementId group : model.ungrouped_ids) {
      auto dissolved = quelmar::ungroup_model_group(std::move(*project), group);
      if (!dissolved)
        return std::unexpected(tr_format("Не удалось разгруппировать {0}: {1}", group,
                                         library_refusal_text(dissolved.error())));
      project = std::move(*dissolved);
    }
    bytes = std::move(*project).take_bytes();
    staged = true;
  }
  const quelmar::RvtFile* journal_file = staged ? nullptr : opened;

  // 5. The journal.
  std::vector<std::int64_t> session_ids;
  // The element table the commit wrote, as it parsed it back.
  std::shared_ptr<const quelmar::ElementTable> written_table;
  if (!pending.commands.empty()) {
    quelmar::CommitReport report;
    // The batch replay reports the ids the file gave the session's copies:
    // the face-dimension section needs them for witnesses on new walls, and
    // the read-back to find the copies. Without copies one commit does.
    if (!copy_ids.empty() || (!face_dimensions_equal(model.face_dims, model.face_dims_base) &&
                              has_session_wall_witness(model))) {
      if (auto copy = private_copy(); !copy) return std::unexpected(copy.error());
      auto resolved = quelmar::resolve_session_elements(pending, std::move(bytes));
      if (!resolved) return std::unexpected(resolved.error().display());
      report = std::move(resolved->report);
      session_ids = std::move(resolved->session_ids);
    } else if (journal_file != nullptr) {
      auto written = quelmar::apply_edit_journal(pending, *journal_file);
      if (!written) return std::unexpected(written.error().display());
      report = std::move(*written);
    } else {
      if (auto copy = private_copy(); !copy) return std::unexpected(copy.error());
      auto written = quelmar::apply_edit_journal(pending, std::move(bytes));
      if (!written) return std::unexpected(written.error().display());
      report = std::move(*written);
    }
    bytes = std::move(report.bytes);
    written_table = std::move(report.read_back.element_table);
    for (auto& [label, reason] : report.rejected)
      unwritable.push_back({std::move(label), std::move(reason)});
  } else if (auto copy = private_copy(); !copy) {
    return std::unexpected(copy.error());
  }

  // 6. Wall and grid edits belong together: neither is written without the
  // other.
  const bool locks_changed = model.wall_grid.locks != model.wall_grid.source_locks;
  if ((!model.wall_grid.shifts_mm.empty() || locks_changed) && !unwritable.empty())
    return std::unexpected("Связанные изменения стены и оси не записаны: " + pair_list(unwritable));

  // 7. Grid moves.
  for (const auto& [grid, shift] : model.wall_grid.shifts_mm) {
    const auto found = std::find_if(model.wall_grid.grids.begin(), model.wall_grid.grids.end(),
                                    [&](const auto& g) { return g.first == grid; });
    if (found == model.wall_grid.grids.end()) return std::unexpected("Исходная ось отсутствует.");
    auto offset = grid_shift_offset_ft(found->second.a, found->second.b, shift);
    if (!offset) return std::unexpected(offset.error());
    const GridRecord& read = found->second;
    const quelmar::NativeGrid captured{read.name, read.a, read.b, read.z_min, read.z_max};
    // The writer takes its bytes over: a refused move keeps these ones.
    auto moved = quelmar::move_native_grid(bytes, captured, offset->first, offset->second);
    if (moved)
      bytes = std::move(*moved);
    else
      unwritable.push_back({tr_format("Ось {0}", read.name), moved.error().text()});
  }

  // 8. The sections (lock section here, face dimensions, working levels and
  // project data at the end) are planned now and written in one rebuild of
  // the compound file once the records are done: they are streams of their
  // own, which no record writer touches.
  std::vector<SectionChange> sections;
  auto locks = plan_wall_grid_locks(model.wall_grid.locks, model.wall_grid.source_locks);
  if (!locks) return std::unexpected(locks.error());
  if (*locks) sections.push_back(std::move(**locks));

  // 9. Native additions.
  std::vector<ElementId> removed;
  auto added = write_native_additions(model, std::move(bytes), unwritable, removed);
  if (!added) return std::unexpected(added.error());
  bytes = std::move(*added);

  // 10. Model groups placed in the editor, in the order they were placed,
  // each a copy of the placement the user picked. One that cannot be placed
  // stops the save: its members would otherwise be saved as loose copies.
  // The groups are read once, as for the dissolving.
  if (!model.group_index.empty()) {
    auto project = quelmar::GroupedProject::read(std::move(bytes));
    if (!project)
      return std::unexpected(tr_format("Не удалось создать экземпляр типа {0}: {1}",
                                       model.group_index.begin()->second.group.name,
                                       project.error().display()));
    for (const auto& [id, created] : model.group_index) {
      auto placed =
          quelmar::place_model_group(std::move(*project), created.source, created.group.members);
      if (!placed)
        return std::unexpected(tr_format("Не удалось создать экземпляр типа {0}: {1}",
                                         created.group.name, library_refusal_text(placed.error())));
      project = std::move(placed->project);
    }
    bytes = std::move(*project).take_bytes();
  }

  // 11. Nothing more while anything would be lost.
  if (!unwritable.empty())
    return NativeSave{quelmar::SharedBytes(std::move(bytes)), std::move(unwritable)};

  // 12. Floor offsets, each floor moved and read back on its own; a refused
  // one keeps the bytes of the floors before it.
  if (!floor_offsets.empty()) {
    quelmar::SharedBytes current(std::move(bytes));
    // Past the first floors, each is found through the record index the
    // write before it handed on, instead of a scan of every partition. The
    // index takes about one and a half scans to make and spares most of one
    // per floor after it, so it pays for itself from the third floor on.
    quelmar::SegmentIndexCarry carry;
    const bool chained = floor_offsets.size() >= 3;
    for (const auto& [floor, offset] : floor_offsets) {
      auto moved = chained ? quelmar::set_floor_offset(current, floor, offset, carry)
                           : quelmar::set_floor_offset(current, floor, offset);
      if (moved)
        current = std::move(*moved);
      else
        unwritable.push_back({tr_format("Перекрытие {0}", floor), moved.error().text()});
    }
    carry = {};  // it shares the bytes, which are taken below
    if (!unwritable.empty()) return NativeSave{std::move(current), std::move(unwritable)};
    auto taken = current.try_take();
    if (!taken) {
      auto copied = current.copy();
      if (!copied) return std::unexpected(copied.error().display());
      taken = std::move(*copied);
    }
    bytes = std::move(*taken);
  }

  // 13. Re-pinning.
  if (!after.commands.empty()) {
    auto pinned = quelmar::write_edit_commands(after, std::move(bytes));
    if (!pinned) return std::unexpected(pinned.error().display());
    bytes = std::move(pinned->bytes);
    for (auto& [label, reason] : pinned->rejected)
      unwritable.push_back({std::move(label), std::move(reason)});
    if (!unwritable.empty())
      return NativeSave{quelmar::SharedBytes(std::move(bytes)), std::move(unwritable)};
  }

  // 14-16. Face dimensions, working levels, project data.
  auto face_dims = face_dimensions_for_file(model, copy_ids, session_ids);
  if (!face_dims) return std::unexpected(face_dims.error());
  auto faces = plan_face_dimensions_section(*face_dims, model.face_dims_base);
  if (!faces) return std::unexpected(faces.error());
  if (*faces) sections.push_back(std::move(**faces));
  auto levels = plan_working_levels(model.levels, model.source_editor_levels);
  if (!levels) return std::unexpected(levels.error());
  if (*levels) sections.push_back(std::move(**levels));
  ProjectDataSection current = current_project_data(model);
  current.gost.live_tags = live_tags_for_file(model, copy_ids, session_ids);
  auto data = plan_project_data(current, opened_project_data(model));
  if (!data) return std::unexpected(data.error());
  if (*data) sections.push_back(std::move(**data));

  quelmar::SharedBytes out(std::move(bytes));
  if (!sections.empty()) {
    auto written = write_sections(out, sections);
    if (!written) return std::unexpected(written.error());
    out = std::move(written->bytes);
  }

  // The read-back: the file opens with the full reader, is of the model's
  // release, and holds every change.
  PendingEdits written = pending;
  for (ElementId id : removed)
    quelmar::push_edit_command(written, quelmar::EditCommand{op::Delete{id}});
  if (auto checked =
          read_back_saved_file(model, written, copy_ids, session_ids, out, baseline, false, opened,
                               true, std::move(written_table), &floor_offsets);
      !checked)
    return std::unexpected(checked.error());
  return NativeSave{std::move(out), {}};
}

}  // namespace dorvek
