#pragma once

// The edit journal: every change the editor makes to an open project, as
// one command of sixteen kinds in a fixed order (the kind number is the
// variant index, and the stored form names it by `op`). Saving, coordination
// copies and cross-release transfers hand the journal to the write-back
// engine, which turns each command into record edits (journal_replay.hpp).
//
// Elements the session created (copies) have no id in the file yet: the
// journal names them -1, -2, ... in the order of the Copy and CopyWall
// commands that made them, until the replay gives them their real ids.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/param_value_writer.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

class RvtFile;

using JournalPoint = std::array<double, 3>;  // x, y, z in feet

namespace edit_op {
struct SetPinned {
  std::int64_t element = 0;
  bool pinned = false;
};
struct SetSheetProperties {
  std::int64_t element = 0;
  std::string number, name, drawn_by;
};
struct MoveSheetViewport {
  std::int64_t element = 0;
  std::int64_t sheet = 0;
  std::array<double, 2> offset{};
};
struct SetParam {
  std::int64_t element = 0;
  std::int64_t param = 0;  // built-in parameters are negative
  ParamWriteValue value;
};
struct Move {
  std::int64_t element = 0;
  double dx = 0, dy = 0, dz = 0;  // feet
};
struct Rotate {
  std::int64_t element = 0;
  double angle = 0;  // radians, counter-clockwise about the vertical axis
};
struct Place {
  std::int64_t element = 0;
  double angle = 0;
  double dx = 0, dy = 0, dz = 0;
};
struct ChangeType {
  std::int64_t element = 0;
  std::int64_t new_type = 0;
};
struct Rename {
  std::int64_t element = 0;
  std::string name;
};
struct Copy {
  std::int64_t element = 0;
  double dx = 0, dy = 0, dz = 0;  // offset of the copy from its source
};
struct Delete {
  std::int64_t element = 0;
};
struct ModifyWall {
  std::int64_t element = 0;
  JournalPoint p1{}, p2{};  // the new location line
  std::optional<double> height;
};
struct SetWallBaseOffset {
  std::int64_t element = 0;
  JournalPoint p1{}, p2{};  // p1's z is the new base elevation
};
struct SetWallBaseConstraint {
  std::int64_t element = 0;
  std::int64_t base_level = 0;
  JournalPoint p1{}, p2{};
};
struct SetWallTopConstraint {
  std::int64_t element = 0;
  JournalPoint p1{}, p2{};
  std::optional<std::int64_t> top_level;
  double offset = 0;  // feet
};
struct CopyWall {
  std::int64_t element = 0;
  JournalPoint p1{}, p2{};
  std::optional<double> height;
};
}  // namespace edit_op

struct EditJournal;

struct EditCommand {
  using Op =
      std::variant<edit_op::SetPinned, edit_op::SetSheetProperties, edit_op::MoveSheetViewport,
                   edit_op::SetParam, edit_op::Move, edit_op::Rotate, edit_op::Place,
                   edit_op::ChangeType, edit_op::Rename, edit_op::Copy, edit_op::Delete,
                   edit_op::ModifyWall, edit_op::SetWallBaseOffset, edit_op::SetWallBaseConstraint,
                   edit_op::SetWallTopConstraint, edit_op::CopyWall>;
  enum Kind : std::size_t {
    kSetPinned,
    kSetSheetProperties,
    kMoveSheetViewport,
    kSetParam,
    kMove,
    kRotate,
    kPlace,
    kChangeType,
    kRename,
    kCopy,
    kDelete,
    kModifyWall,
    kSetWallBaseOffset,
    kSetWallBaseConstraint,
    kSetWallTopConstraint,
    kCopyWall,
  };

  Op op;

  std::size_t kind() const { return op.index(); }
  std::int64_t element() const;
  void set_element(std::int64_t id);
  // The stored form's `op`: "set_pinned", ..., "copy_wall".
  const char* op_name() const;
  bool creates_element() const { return kind() == kCopy || kind() == kCopyWall; }
  bool is_sheet_command() const {
    return kind() == kSetSheetProperties || kind() == kMoveSheetViewport;
  }
  // Kinds 12 to 14: they read the wall's committed state, so they need the
  // batch replay.
  bool is_wall_constraint() const {
    return kind() >= kSetWallBaseOffset && kind() <= kSetWallTopConstraint;
  }

  // The label its record edits carry; a copy names its new element
  // `new_id` (the session id when it has none yet).
  std::string label(std::int64_t new_id) const;

  // Every command of the journal, in order, as the record edits that carry
  // it out; the edits of one command stay together. The journal is not
  // changed. Errors: those of the id allocation and of reading the
  // project's levels (wall commands). The sheet kinds' edits are checked by
  // the commit of sheet journals (sheet_checked_replay.hpp), not here.
  static RvtResult<std::vector<RecordEdit>> record_edits(const EditJournal& journal,
                                                         std::span<const std::uint8_t> bytes);
  // The same read from a file open over the project's bytes: its cached
  // levels and element table serve every translation on it.
  static RvtResult<std::vector<RecordEdit>> record_edits(const EditJournal& journal,
                                                         const RvtFile& file);
};

// The stored form's `op` of the command kind `kind` (0 to 15, the order of
// `EditCommand::Op`); the editor's journal keeps the same order.
const char* edit_command_op_name(std::size_t kind);

struct EditJournal {
  std::string name;  // the document's name; carried, never interpreted
  std::vector<EditCommand> commands;
};

void push_edit_command(EditJournal& journal, EditCommand command);

}  // namespace quelmar
