#pragma once

// One step of the editor's undo history: just enough to revert one
// user-visible change and to apply it again. A journalled edit is the step
// `JournalEdit`, which stands for the newest command of `Model::journal`;
// every other kind carries its own before and after data.
//
// Large payloads sit behind shared handles to immutable records: a step is
// never changed after it is pushed, so a copy of the model (taken before a
// group with a native addition replays) may share them with the original.
// Those records are defined where their producers live; this header only
// names them, so that the model header stays light.
//
// The kind numbers are the variant's indices, in this order:
//   0 LevelAdded, 1 LevelRenamed, 2 JournalEdit, 3 WallGridChange,
//   4 FloorOffsetChanged, 5 NativeAddition, 6 Ungroup, 7 GroupCreated,
//   8 ElementsChanged, 9 CustomElementEdited, 10 CustomElementSplit,
//   11 WallBaseChanged, 12 StepGroup, 13 AnnotationBatch,
//   14 NativeDimensionDeleted, 15 FaceDimensionChanged, 16 NoteTextsChanged.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/model/records/face_dimension.hpp"
#include "src/model/records/level.hpp"

namespace dorvek {

using ElementId = std::int64_t;

struct Element;
struct WallLayoutRecord;
struct NativeAdditionRecord;
struct WallGridChangeRecord;
struct AnnotationBatchRecord;
struct CustomElementEntry;
struct CreatedGroup;
struct JournalUndoRecord;

// How long every list counted for an annotation step was at one moment:
// the ten GOST lists in their declared order, then `dims`,
// `measured_dims`, `native_dims`, `detail_lines`, `text_notes`, `grids`,
// and last the height of the undo stack.
struct AnnotationMark {
  std::array<std::uint64_t, 10> gost{};
  std::uint64_t dims = 0;
  std::uint64_t measured_dims = 0;
  std::uint64_t native_dims = 0;
  std::uint64_t detail_lines = 0;
  std::uint64_t text_notes = 0;
  std::uint64_t grids = 0;
  std::uint64_t undo_height = 0;
  friend bool operator==(const AnnotationMark&, const AnnotationMark&) = default;
};

struct UndoStep;

namespace history {
struct LevelAdded {
  Level level;
};
struct LevelRenamed {
  ElementId level_id = 0;
  std::string old_name, new_name;
};
// `before`, when there: what the command changed, so that undo and redo
// need not rebuild the model from `base` and the whole journal.
struct JournalEdit {
  std::shared_ptr<const JournalUndoRecord> before;
};
struct WallGridChange {
  std::shared_ptr<const WallGridChangeRecord> change;
};
struct FloorOffsetChanged {
  std::optional<double> old_offset, new_offset;  // feet; none: no entry
  ElementId floor_id = 0;
};
struct NativeAddition {
  std::shared_ptr<const NativeAdditionRecord> record;
};
struct Ungroup {
  ElementId group_id = 0;
};
struct GroupCreated {
  std::shared_ptr<const CreatedGroup> group;  // keyed by its group's id
};
// A live tag, by its position in `gost.live_tags`, moved from one element
// to another by a step, with the middle it was tagged at before and after
// (so that it is drawn where it was).
struct TagRetarget {
  std::uint64_t position = 0;
  ElementId from = 0, to = 0;
  std::optional<std::array<double, 2>> from_at, to_at;
};
struct ElementsChanged {
  std::vector<ElementId> added, removed;
  // (removed, added) where an added element stands in for a removed one,
  // as a wall mirrored in place does: what names the removed element (a
  // live tag) names its successor after the step and the removed one again
  // once it is undone.
  std::vector<std::pair<ElementId, ElementId>> renewed;
  // Tags moved one by one where the removed element's place goes to
  // several (a wall cut into panels): each to the piece under its anchor.
  std::vector<TagRetarget> retargeted;
};
struct CustomElementEdited {
  std::shared_ptr<const Element> before, after;
  ElementId element_id = 0;
};
struct CustomElementSplit {
  std::shared_ptr<const CustomElementEntry> before, after;
  ElementId piece_id = 0;
};
struct WallBaseChanged {
  // Null, or a layout without openings where the document's record had
  // none either, stands for "no entry".
  std::shared_ptr<const WallLayoutRecord> before, after;
  ElementId wall_id = 0;
};
struct StepGroup {
  std::vector<UndoStep> steps;  // in the order they were pushed
};
struct AnnotationBatch {
  std::shared_ptr<const AnnotationBatchRecord> batch;
};
struct NativeDimensionDeleted {
  ElementId element_id = 0;
};
struct FaceDimensionChanged {
  FaceDimension dimension;
  std::uint64_t position = 0;  // into `face_dims`
  bool added = false;
};
// Texts of text notes retyped by one operation, each note by its position
// in `text_notes`.
struct NoteTextChange {
  std::uint64_t position = 0;
  std::string before, after;
};
struct NoteTextsChanged {
  std::vector<NoteTextChange> changes;
};
}  // namespace history

struct UndoStep {
  using Kind = std::variant<
      history::LevelAdded, history::LevelRenamed, history::JournalEdit, history::WallGridChange,
      history::FloorOffsetChanged, history::NativeAddition, history::Ungroup, history::GroupCreated,
      history::ElementsChanged, history::CustomElementEdited, history::CustomElementSplit,
      history::WallBaseChanged, history::StepGroup, history::AnnotationBatch,
      history::NativeDimensionDeleted, history::FaceDimensionChanged, history::NoteTextsChanged>;
  Kind kind;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
};

}  // namespace dorvek
