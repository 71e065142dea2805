/*
 * Gives the journal's commands one common face: the variant index is the kind, and that number
 * picks both the stored op name and the form of the label. Reading and replacing the element id go
 * through std::visit, so they work on whichever alternative is held. Labels of pins, parameters,
 * type changes, renames and deletions come from the write-back functions, while the others are
 * formatted here. Commands join the journal in call order.
 */
#include "quelmar/journal/edit_command.hpp"

#include <utility>

#include <fmt/format.h>

#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/rename_edit.hpp"
#include "quelmar/writeback/type_change_edit.hpp"

namespace quelmar {
namespace {

// Indexed by the variant index, so the order must follow EditCommand::Op. The assertion below
// compares only the counts; two swapped names would still compile.
constexpr const char* kOpNames[] = {"set_pinned",
                                    "set_sheet_properties",
                                    "move_sheet_viewport",
                                    "set_param",
                                    "move",
                                    "rotate",
                                    "place",
                                    "change_type",
                                    "rename",
                                    "copy",
                                    "delete",
                                    "modify_wall",
                                    "set_wall_base_offset",
                                    "set_wall_base_constraint",
                                    "set_wall_top_constraint",
                                    "copy_wall"};
static_assert(std::size(kOpNames) == std::variant_size_v<EditCommand::Op>);

constexpr double kDegreesPerRadian = 57.29577951308232;

// Leaves out z, so wall lines that differ only in elevation read the same.
std::string curve_of(const JournalPoint& p1, const JournalPoint& p2) {
  return fmt::format("[({:.3f},{:.3f}) -> ({:.3f},{:.3f})]", p1[0], p1[1], p2[0], p2[1]);
}

}  // namespace

// Compiles only while every alternative has a member called element. For the copy kinds this is
// the source, not the copy.
std::int64_t EditCommand::element() const {
  return std::visit([](const auto& c) { return c.element; }, op);
}

// Other ids in a command, such as sheet, new_type or base_level, stay as they are.
void EditCommand::set_element(std::int64_t id) {
  std::visit([id](auto& c) { c.element = id; }, op);
}

const char* edit_command_op_name(std::size_t kind) { return kOpNames[kind]; }

const char* EditCommand::op_name() const { return edit_command_op_name(kind()); }

std::string EditCommand::label(std::int64_t new_id) const {
  using namespace edit_op;
  const std::int64_t id = element();
  const auto u = static_cast<std::uint64_t>(id);
  switch (kind()) {
    case kSetPinned: return set_pinned_record_edit(id, std::get<SetPinned>(op).pinned).label;
    case kSetSheetProperties: return fmt::format("sheet properties {}", id);
    case kMoveSheetViewport: return fmt::format("move sheet viewport {}", id);
    case kSetParam: {
      const auto& c = std::get<SetParam>(op);
      return set_param_record_edit({c.value, u, c.param}).label;
    }
    case kMove: {
      const auto& c = std::get<Move>(op);
      return fmt::format("move element {} by ({:.4f}, {:.4f}, {:.4f}) ft", id, c.dx, c.dy, c.dz);
    }
    case kRotate:
      return fmt::format("rotate element {} by {:.4f} deg", id,
                         std::get<Rotate>(op).angle * kDegreesPerRadian);
    case kPlace: return fmt::format("place element {}", id);
    case kChangeType:
      // The function returns a sequence of edits; the label of the first stands for the whole
      // command.
      return change_type_record_edit(u,
                                     static_cast<std::uint64_t>(std::get<ChangeType>(op).new_type))
          .front()
          .label;
    case kRename: return rename_record_edit(u, std::get<Rename>(op).name).label;
    case kCopy: return fmt::format("copy element {} as {}", id, new_id);
    case kDelete: return delete_label(u);
    case kModifyWall: {
      const auto& c = std::get<ModifyWall>(op);
      return fmt::format("modify wall {} curve {}", id, curve_of(c.p1, c.p2));
    }
    case kSetWallBaseOffset:
      return fmt::format("set wall {} base elevation to {} ft", id,
                         std::get<SetWallBaseOffset>(op).p1[2]);
    case kSetWallBaseConstraint:
      return fmt::format("set wall {} base level to {}", id,
                         std::get<SetWallBaseConstraint>(op).base_level);
    case kSetWallTopConstraint: {
      const auto& c = std::get<SetWallTopConstraint>(op);
      // No top level means a detach, and the offset is then left out of the label.
      if (c.top_level)
        return fmt::format("set wall {} top level to {} at offset {} ft", id, *c.top_level,
                           c.offset);
      return fmt::format("detach wall {} top level", id);
    }
    // Stands for kCopyWall. A new kind without a case of its own would land here, and std::get
    // would throw bad_variant_access.
    default: {
      const auto& c = std::get<CopyWall>(op);
      return fmt::format("copy wall {} as {} curve {}", id, new_id, curve_of(c.p1, c.p2));
    }
  }
}

void push_edit_command(EditJournal& journal, EditCommand command) {
  journal.commands.push_back(std::move(command));
}

}  // namespace quelmar
