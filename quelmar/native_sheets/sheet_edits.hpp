#pragma once

// The two changes made to native sheets in their own records: a sheet's
// number, name and drawn-by text, and the move of a view placed on a sheet,
// its title following it. The rules are what the editor checks before it
// journals such a change; the in-memory move is what it shows and what a
// save predicts; the record edits carry the changes out in a commit. The
// texts are what a user is shown.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/native_views/sheet_layout.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// None, or why the texts cannot be a sheet's: "Укажите номер и название
// листа." when the number or the name is blank, "Недопустимые символы или
// длина текста в реквизитах листа." when any of the three is longer than
// 4,096 bytes, is not UTF-8 or holds a control character (C0, DEL, C1).
// An empty drawn-by text is accepted.
std::optional<std::string> validate_sheet_fields(std::string_view number, std::string_view name,
                                                 std::string_view drawn_by);

// None, or "Укажите существующий лист и конечные координаты вида." for a
// sheet id below 1 or a position that is not finite.
std::optional<std::string> validate_viewport_move(std::int64_t sheet, double x, double y);

struct MovedViewAndLabel {
  SheetPoint offset;
  SheetPoint label;
};

// The view put at (x, y) (its z kept) and its label shifted by as much.
// "Смещение вида или подписи выходит за пределы координат." when anything
// of the result is not finite.
std::expected<MovedViewAndLabel, std::string> moved_view_and_label(const SheetPoint& offset,
                                                                   const SheetPoint& label,
                                                                   double x, double y);

// The same on a placed view, which changes only on success. A view whose
// viewport cannot be moved natively, or whose view has no name, is refused;
// so is one without a label position.
std::expected<void, std::string> move_placed_view_by_label(SheetPlacedView& view, double x,
                                                           double y);

// The sheet record edit "sheet properties {sheet}" (the element record).
RecordEdit sheet_properties_record_edit(std::int64_t sheet, std::string number, std::string name,
                                        std::string drawn_by);

// A label put where the layout wants it, its leader line capped.
struct LabelOverride {
  double x = 0, y = 0;
  double max_line_length = 0;  // NaN keeps the stored length
};

// The three edits "move sheet viewport {viewport}": a look at the graphics
// record (it must be a bare placeholder), the viewport record (offset,
// label and view position rewritten) and its header (its ownership and
// dependencies checked, nothing changed), in the order the commit runs them.
std::vector<RecordEdit> placed_view_move_record_edits(std::int64_t viewport, std::int64_t sheet,
                                                      double x, double y,
                                                      std::optional<LabelOverride> label);

}  // namespace quelmar
