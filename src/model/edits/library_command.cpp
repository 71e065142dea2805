/*
 * Converts an editor command to the library's type by visiting the variant and copying the fields
 * of whichever kind it holds. It neither reads the model nor checks values, so ids and numbers
 * pass through as given.
 */
#include "src/model/edits/library_command.hpp"

namespace dorvek {
namespace {

// The parameter value of SetParam is a variant of its own, so a second visit converts the
// alternative it holds to the library's value type.
quelmar::EditCommand::Op library_op(const EditCommand& command) {
  namespace op = quelmar::edit_op;
  // The explicit return type is needed because the branches build different op types, while a
  // visitor must return one type for every alternative.
  return std::visit(
      [](const auto& c) -> quelmar::EditCommand::Op {
        using C = std::decay_t<decltype(c)>;
        // `if constexpr` compiles only the matching branch, as the kinds do not share the same
        // fields. The final else takes every kind not named above it as a CopyWall: a new kind
        // with `element`, `p1`, `p2` and `height` would compile there unnoticed, so give each new
        // kind its own branch.
        if constexpr (std::is_same_v<C, edit::SetPinned>)
          return op::SetPinned{c.element, c.pinned};
        else if constexpr (std::is_same_v<C, edit::SetSheetProperties>)
          return op::SetSheetProperties{c.element, c.number, c.name, c.drawn_by};
        else if constexpr (std::is_same_v<C, edit::MoveSheetViewport>)
          return op::MoveSheetViewport{c.element, c.sheet, c.offset};
        else if constexpr (std::is_same_v<C, edit::SetParam>)
          return op::SetParam{
              c.element, c.param,
              std::visit([](const auto& v) -> quelmar::ParamWriteValue { return v; }, c.value)};
        else if constexpr (std::is_same_v<C, edit::Move>)
          return op::Move{c.element, c.dx, c.dy, c.dz};
        else if constexpr (std::is_same_v<C, edit::Rotate>)
          return op::Rotate{c.element, c.angle};
        else if constexpr (std::is_same_v<C, edit::Place>)
          return op::Place{c.element, c.angle, c.dx, c.dy, c.dz};
        else if constexpr (std::is_same_v<C, edit::ChangeType>)
          return op::ChangeType{c.element, c.new_type};
        else if constexpr (std::is_same_v<C, edit::Rename>)
          return op::Rename{c.element, c.name};
        else if constexpr (std::is_same_v<C, edit::Copy>)
          return op::Copy{c.element, c.dx, c.dy, c.dz};
        else if constexpr (std::is_same_v<C, edit::Delete>)
          return op::Delete{c.element};
        else if constexpr (std::is_same_v<C, edit::ModifyWall>)
          return op::ModifyWall{c.element, c.p1, c.p2, c.height};
        else if constexpr (std::is_same_v<C, edit::SetWallBaseOffset>)
          return op::SetWallBaseOffset{c.element, c.p1, c.p2};
        else if constexpr (std::is_same_v<C, edit::SetWallBaseConstraint>)
          return op::SetWallBaseConstraint{c.element, c.base_level, c.p1, c.p2};
        else if constexpr (std::is_same_v<C, edit::SetWallTopConstraint>)
          return op::SetWallTopConstraint{c.element, c.p1, c.p2, c.top_level, c.offset};
        else
          return op::CopyWall{c.element, c.p1, c.p2, c.height};
      },
      command);
}

}  // namespace

quelmar::EditCommand library_command(const EditCommand& command) {
  return quelmar::EditCommand{library_op(command)};
}

}  // namespace dorvek
