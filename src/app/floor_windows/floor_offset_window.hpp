#pragma once

// The window that raises or lowers one native floor against its level: the
// floor's current offset, a field for the new one in millimetres (a length
// with its own unit mark is read too: "0,3 м"), and three buttons. The new
// value goes into the open project as one undo step, written by the next
// save, or at once into a new RVT copy. Above the form the project's floors
// are listed with their level and offset; a click on one edits that floor.
// The body only draws and reports what was chosen; the host carries it out.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct FloorOffsetWindow {
  std::string input_text;              // the new offset as typed
  std::optional<std::string> message;  // why the last attempt failed
  ElementId floor_id = 0;
  double current_offset_mm = 0;
  bool focus_pending = true;  // the field takes the keyboard focus once
  // The model the window was opened over: another document closes it.
  DocumentIdentity document;
};

// What the buttons under the form chose this frame.
struct ApplyToProject {
  double offset_mm = 0;
};
struct SaveNewCopy {
  double offset_mm = 0;
};
struct CancelFloorOffset {};
using FloorOffsetAction = std::variant<ApplyToProject, SaveNewCopy, CancelFloorOffset>;

// The typed text as millimetres: trimmed, "," read as "." and an optional
// unit mark; a finite value within ±100 m. The refusal is what the window
// shows under the field ("Введите число в мм." for no number).
std::expected<double, std::string> read_floor_offset_mm(std::string_view text);

// The offset as the window shows it: three decimals, trailing zeros and a
// trailing point dropped, "-0" as "0".
std::string floor_offset_mm_text(double millimetres);

// A typed value is a new one when it is present and more than 1e-7 mm away
// from the current offset.
bool is_new_floor_offset(std::optional<double> typed_mm, double current_mm);

// What the row's clicks and the field's Enter choose, first match wins:
// cancel; apply or Enter with a new value; the copy with a new value.
struct FloorOffsetClicks {
  bool apply = false;
  bool save_copy = false;
  bool cancel = false;
  bool enter = false;  // the field lost focus this frame by Enter
};
std::optional<FloorOffsetAction> decide_floor_offset_action(std::optional<double> typed_mm,
                                                            double current_mm,
                                                            const FloorOffsetClicks& clicks);

// The row of "Применить к проекту", `second_text` and "Отмена"; the two
// first enabled only for a new value.
std::optional<FloorOffsetAction> floor_offset_actions_row(std::optional<double> typed_mm,
                                                          double current_mm,
                                                          std::string_view second_text, bool enter);

// The message of the last failed attempt, in the error colour.
void floor_offset_error_label(std::string_view message);

// One floor of the list above the form.
struct FloorOffsetRow {
  ElementId floor = 0;
  std::string level;  // the level's name, or "#id"; empty without one
  std::optional<double> offset_mm;
  std::string refusal;  // why the offset cannot be read, when it cannot
};

// The model's floors that carry a native offset field, ascending by id.
std::vector<FloorOffsetRow> floor_offset_rows(const Model& model);

// The window's state opened over `floor`, or the refusal of its reading.
std::expected<FloorOffsetWindow, std::string> open_floor_offset_window(const Model& model,
                                                                       ElementId floor);

// The body: the list, the heading, the current offset, the field, the
// explanations, the messages and the button row. A click on another floor
// of the list opens the window over it. Returns the chosen action.
std::optional<FloorOffsetAction> floor_offset_window_body(FloorOffsetWindow& window,
                                                          const Model& model,
                                                          const std::vector<FloorOffsetRow>& rows);

}  // namespace dorvek
