// Replaying one undo step backwards (undo) or forwards (redo).

#include <algorithm>
#include <utility>

#include "quelmar/project_info/model_group.hpp"
#include "src/model/edits/journal_undo.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/note_texts.hpp"
#include "src/model/edits/replay_internal.hpp"
#include "src/model/edits/step_records.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Applies one recorded undo step to the model in either direction. Model::replay_undo_step picks
// the branch for the step's kind, and a step that holds an old and a new value lets undo and redo
// share one path and differ only in the side they choose. Kinds that touch the inputs of the
// geometry change those inputs first and then call regenerate_wall_geometry, while lighter kinds
// just raise the revision. A step group calls the same method for its members, and a false result
// means the step was refused.
Level* level_with_id(Model& model, ElementId id) {
  for (Level& level : model.levels)
    if (level.id == id) return &level;
  return nullptr;
}

// Undo takes a level away only while it is the last one. Other records refer to levels by their
// index, so removing one from the middle would shift the indices after it. Redo refuses a second
// level with the same id.
bool replay_level_added(Model& model, const history::LevelAdded& s, bool redo) {
  if (!redo) {
    if (model.levels.empty() || model.levels.back().id != s.level.id) return false;
    model.levels.pop_back();
  } else {
    if (level_with_id(model, s.level.id) != nullptr) return false;
    model.levels.push_back(s.level);
  }
  ++model.revision;
  return true;
}

bool replay_level_renamed(Model& model, const history::LevelRenamed& s, bool redo) {
  Level* level = level_with_id(model, s.level_id);
  if (level == nullptr) return false;
  level->name = redo ? s.new_name : s.old_name;
  ++model.revision;
  return true;
}

// With an empty source this does nothing, so a step replayed against an empty journal or undone
// list moves no command.
void move_last(std::vector<EditCommand>& from, std::vector<EditCommand>& to) {
  if (from.empty()) return;
  to.push_back(std::move(from.back()));
  from.pop_back();
}

void replay_wall_grid_change(Model& model, const WallGridChangeRecord& record, bool redo) {
  if (const auto* shift = std::get_if<GridShiftChange>(&record.change)) {
    const double chosen = redo ? shift->new_shift : shift->old_shift;
    // An absent entry stands for no shift, so a value under a millionth of a millimetre is erased
    // rather than stored as zero.
    if (std::abs(chosen) < 0.000001)
      model.wall_grid.shifts_mm.erase(shift->grid_id);
    else
      model.wall_grid.shifts_mm[shift->grid_id] = chosen;
    for (const auto& [id, grid] : model.wall_grid.grids) {
      if (id != shift->grid_id) continue;
      // The stored shift is already updated here; a grid without a usable normal only leaves its
      // drawn lines where they are.
      const auto normal = grid_positive_normal(grid);
      if (!normal) break;
      // Only the first native_grid_count lines are looked at; the min keeps the index inside the
      // list if it has become shorter than that count.
      const std::size_t native = std::min<std::size_t>(model.native_grid_count, model.grids.size());
      for (std::size_t i = 0; i < native; ++i) {
        GridLine& line = model.grids[i];
        if (line.label != grid.name) continue;
        for (int k = 0; k < 2; ++k) {
          // The position is worked out from the grid's own coordinates in feet, not from the
          // line's current place, so repeated undo and redo cannot add up. With a[k] = 10 ft, a
          // normal component of 1 and a shift of 50 mm the line goes to 3098 mm, and back to 3048
          // mm when the shift is 0.
          line.a[k] = grid.a[k] * 304.8 + chosen * (*normal)[k];
          line.b[k] = grid.b[k] * 304.8 + chosen * (*normal)[k];
        }
      }
      break;
    }
  } else {
    const auto& lock = std::get<WallLockChange>(record.change);
    const auto& chosen = redo ? lock.new_lock : lock.old_lock;
    if (chosen)
      model.wall_grid.locks.insert_or_assign(lock.wall_id, *chosen);
    else
      model.wall_grid.locks.erase(lock.wall_id);
  }
  ++model.revision;
}

// No value and zero differ. For floor offsets an entry of 0 moves a floor stored at 0.5 down by
// 0.5 on regeneration, while a missing entry leaves it at the document's 0.5.
void set_or_erase(std::map<ElementId, double>& map, ElementId id, std::optional<double> value) {
  if (value)
    map[id] = *value;
  else
    map.erase(id);
}

void replay_group_created(Model& model, const CreatedGroup& entry, bool redo) {
  if (redo)
    model.group_index.insert_or_assign(entry.group.id, entry);
  else
    model.group_index.erase(entry.group.id);
  ++model.revision;
}

bool replay_group(Model& model, const history::StepGroup& group, bool redo) {
  const bool native = std::any_of(group.steps.begin(), group.steps.end(), [](const UndoStep& s) {
    return s.is<history::NativeAddition>();
  });
  if (native) {
    // A native member rebuilds the document, which cannot be walked back
    // step by step: a refusal puts the whole model back as it was.
    Model before = model;
    for (std::size_t i = 0; i < group.steps.size(); ++i) {
      // Undo runs the members from last to first, since a later member may rest on an earlier one:
      // three members replay as 0, 1, 2 on redo and 2, 1, 0 on undo.
      const UndoStep& member = group.steps[redo ? i : group.steps.size() - 1 - i];
      if (!model.replay_undo_step(member, redo)) {
        model = std::move(before);
        return false;
      }
    }
    return true;
  }
  // Without a native member every kind can be walked back: on a refusal
  // the members already replayed are replayed the other way, newest first,
  // so the group applies wholly or not at all.
  for (std::size_t i = 0; i < group.steps.size(); ++i) {
    const std::size_t at = redo ? i : group.steps.size() - 1 - i;
    if (model.replay_undo_step(group.steps[at], redo)) continue;
    // Only the members before the refused one are turned back. If undo of three members fails at
    // member 0, i is 2, and the loop redoes member 1 and then member 2.
    for (std::size_t j = i; j-- > 0;) {
      const std::size_t back = redo ? j : group.steps.size() - 1 - j;
      // Best effort: the group is refused either way, and a member that
      // cannot walk back stays as the failed pass left it.
      static_cast<void>(model.replay_undo_step(group.steps[back], !redo));
    }
    return false;
  }
  return true;
}

}  // namespace

// A missing payload is not handled alike by all kinds: a grid change, a created group or an
// annotation batch without its record counts as replayed and changes nothing, while a native
// addition without one is refused.
bool Model::replay_undo_step(const UndoStep& step, bool redo) {
  return std::visit(
      [&](const auto& s) -> bool {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, history::LevelAdded>) {
          return replay_level_added(*this, s, redo);
        } else if constexpr (std::is_same_v<S, history::LevelRenamed>) {
          return replay_level_renamed(*this, s, redo);
        } else if constexpr (std::is_same_v<S, history::JournalEdit>) {
          // The command has to change lists before anything is rebuilt, because
          // regenerate_wall_geometry replays whatever the journal holds at that moment.
          if (redo)
            move_last(undone, journal);
          else
            move_last(journal, undone);
          // With a saved earlier state the single command is replayed directly; if there is none,
          // or the direct way reports false, the whole state is regenerated instead.
          if (s.before && (redo ? redo_journal_command(*this, *s.before)
                                : undo_journal_command(*this, *s.before)))
            return true;
          regenerate_wall_geometry();
          return true;
        } else if constexpr (std::is_same_v<S, history::WallGridChange>) {
          if (s.change) replay_wall_grid_change(*this, *s.change, redo);
          return true;
        } else if constexpr (std::is_same_v<S, history::FloorOffsetChanged>) {
          set_or_erase(floor_offsets, s.floor_id, redo ? s.new_offset : s.old_offset);
          regenerate_wall_geometry();
          return true;
        } else if constexpr (std::is_same_v<S, history::NativeAddition>) {
          return s.record && replay_native_addition_step(*this, s.record, redo);
        } else if constexpr (std::is_same_v<S, history::Ungroup>) {
          if (redo)
            ungrouped_ids.insert(s.group_id);
          else
            ungrouped_ids.erase(s.group_id);
          ++revision;
          return true;
        } else if constexpr (std::is_same_v<S, history::GroupCreated>) {
          if (s.group) replay_group_created(*this, *s.group, redo);
          return true;
        } else if constexpr (std::is_same_v<S, history::ElementsChanged>) {
          const auto& hide = redo ? s.removed : s.added;
          const auto& show = redo ? s.added : s.removed;
          // Hiding comes before showing, so an id found in both lists ends up visible. The
          // regeneration below drops the ids still suppressed.
          for (ElementId id : hide) suppressed.insert(id);
          for (ElementId id : show) suppressed.erase(id);
          follow_renewed(s.renewed, redo);
          follow_retargeted(*this, s.retargeted, redo);
          regenerate_wall_geometry();
          return true;
        } else if constexpr (std::is_same_v<S, history::CustomElementEdited>) {
          const auto& chosen = redo ? s.after : s.before;
          for (CustomElementEntry& entry : custom_elements)
            if (entry.element.id == s.element_id && chosen) {
              // Only the element is exchanged; the entry keeps its mesh and colour. A split,
              // below, replaces the entire entry.
              entry.element = *chosen;
              break;
            }
          regenerate_wall_geometry();
          return true;
        } else if constexpr (std::is_same_v<S, history::CustomElementSplit>) {
          const auto& chosen = redo ? s.after : s.before;
          if (chosen && s.before)
            for (auto& entry : custom_elements)
              if (entry.element.id == s.before->element.id) {
                entry = *chosen;
                break;
              }
          // The split-off piece keeps its entry in both directions. Undo merely suppresses it, and
          // add_custom_elements then passes it over.
          if (redo)
            suppressed.erase(s.piece_id);
          else
            suppressed.insert(s.piece_id);
          regenerate_wall_geometry();
          return true;
        } else if constexpr (std::is_same_v<S, history::WallBaseChanged>) {
          const auto& chosen = redo ? s.after : s.before;
          // No openings and none in the document's record is "no entry";
          // a document wall whose openings were all taken out keeps its
          // entry, or it would show the document's openings again.
          if (!chosen || (chosen->layout.openings.empty() && chosen->opening_count == 0))
            wall_bases.erase(s.wall_id);
          else
            wall_bases.insert_or_assign(s.wall_id, *chosen);
          regenerate_wall_geometry();
          return true;
        } else if constexpr (std::is_same_v<S, history::StepGroup>) {
          return replay_group(*this, s, redo);
        } else if constexpr (std::is_same_v<S, history::AnnotationBatch>) {
          if (s.batch) replay_annotation_batch(*this, *s.batch, redo);
          return true;
        } else if constexpr (std::is_same_v<S, history::NativeDimensionDeleted>) {
          // Every segment of the dimension string at once, one change.
          bool found = false;
          for (NativePlanDimension& dim : native_dims)
            if (dim.element == s.element_id) {
              dim.deleted = redo;
              found = true;
            }
          if (found) ++revision;
          return true;
        } else if constexpr (std::is_same_v<S, history::NoteTextsChanged>) {
          replay_note_texts(*this, s, redo);
          return true;
        } else {
          // A step kind added without its own branch lands here and stops the build instead of
          // being replayed as a face dimension.
          static_assert(std::is_same_v<S, history::FaceDimensionChanged>);
          // Under the stack discipline the position is always in range; a
          // history that says otherwise is left alone rather than indexed
          // past the list.
          const bool take_out = redo != s.added;
          const auto position = static_cast<std::ptrdiff_t>(s.position);
          if (take_out) {
            // Erasing needs an existing position but inserting may also use the end: with three
            // dimensions, 0 to 2 can be erased and 0 to 3 inserted at.
            if (s.position < face_dims.size()) face_dims.erase(face_dims.begin() + position);
          } else if (s.position <= face_dims.size()) {
            face_dims.insert(face_dims.begin() + position, s.dimension);
          }
          ++revision;
          return true;
        }
      },
      step.kind);
}

}  // namespace dorvek
