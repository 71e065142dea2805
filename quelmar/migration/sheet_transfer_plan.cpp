/*
 * Works out the edits by carrying them out on a copy of the target, then compares that copy with
 * the source. Each view is paired with the source's by viewport id, moved if its x or y differs,
 * and its command queued; number, name and drawn-by text follow. The final comparison covers what
 * no command can change, so a list is returned only when the simulated sheet matches.
 */
#include "quelmar/migration/sheet_transfer_plan.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/migration/sheet_composition.hpp"
#include "quelmar/native_sheets/sheet_edits.hpp"

namespace quelmar {
namespace {

using Refusal = std::unexpected<std::string>;

// A title moved with its view lands where the source has it up to the
// rounding of the move; closer than this it is taken as the source's.
constexpr double kPlaceTolerance = 1e-9;

// The test is a negated <= so that a NaN coordinate counts as not near.
bool near(const SheetPoint& a, const SheetPoint& b) {
  for (int k = 0; k < 3; ++k)
    if (!(std::abs(a[k] - b[k]) <= kPlaceTolerance)) return false;
  return true;
}

const SheetPlacedView* placed(const RegisteredSheet& sheet, std::int64_t viewport) {
  for (const SheetPlacedView& view : sheet.layout.viewports)
    if (view.viewport == viewport) return &view;
  return nullptr;
}

}  // namespace

std::expected<std::vector<EditCommand>, std::string> plan_sheet_transfer(
    const RegisteredSheet& target, const RegisteredSheet& source) {
  const auto differs = [&] {
    return Refusal(fmt::format("Не совпала нативная компоновка листа {}.", source.sheet.number));
  };
  if (!target.layout.resolved || !source.layout.resolved) return differs();
  std::vector<EditCommand> commands;
  // The target as the commands leave it, to be composed as the source is.
  RegisteredSheet predicted = target;
  const ReportedSheet& want = source.sheet;
  for (SheetPlacedView& view : predicted.layout.viewports) {
    const SheetPlacedView* there = placed(source, view.viewport);
    if (there == nullptr)
      return Refusal(fmt::format("В исходном листе {} отсутствует видовой экран {}.", want.number,
                                 view.viewport));
    // Places are compared exactly, and height is left out because a move sets x and y alone; a
    // differing height is left to the comparison at the end.
    if (view.offset[0] == there->offset[0] && view.offset[1] == there->offset[1]) continue;
    const double x = there->offset[0], y = there->offset[1];
    if (auto moved = move_placed_view_by_label(view, x, y); !moved) return Refusal(moved.error());
    // Taking over the source's own value keeps the move's rounding out of the final comparison,
    // while a title farther off stays where it is and can still cause a refusal.
    if (view.label_origin && there->label_origin && near(*view.label_origin, *there->label_origin))
      view.label_origin = there->label_origin;
    commands.push_back(
        EditCommand{edit_op::MoveSheetViewport{view.viewport, target.sheet.id, {x, y}}});
  }
  if (target.sheet.number != want.number || target.sheet.name != want.name ||
      target.sheet.drawn_by != want.drawn_by) {
    commands.push_back(EditCommand{
        edit_op::SetSheetProperties{target.sheet.id, want.number, want.name, want.drawn_by}});
    predicted.sheet.number = want.number;
    predicted.sheet.name = want.name;
    predicted.sheet.drawn_by = want.drawn_by;
  }
  if (!same_sheet_composition(predicted, source)) return differs();
  return commands;
}

}  // namespace quelmar
