#pragma once

// The small input fields of the plan tools' options and the properties
// inspector: a number typed as text and taken over when the
// field loses focus, drag fields for a length in the project's unit and in
// millimetres, and a text field with its unit symbol beside it.
//
// Typed text is read whole: trimmed, "," read as ".", and nothing may follow
// the number except, in a length field, a length unit mark ("3,25 м"). The
// toolkit's own typed input of drag fields (which read a number's prefix and
// dropped the rest) is switched off; a double click or Ctrl+click on a drag
// field opens a text field of ours instead. A refused text changes nothing
// and the reason stands under the field and in the output for the status
// line.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/app/properties/text_field.hpp"
#include "src/model/param_text/param_input.hpp"

namespace dorvek::commands {

struct NumericFieldOutput {
  TextFieldState response;
  bool changed = false;  // a new value was accepted this frame
  double value = 0;      // meaningful only when `changed`
  // Why the text typed was refused this frame (translated), when it was.
  std::optional<std::string> refused;
};
// `buffer` is the caller's, kept between frames; `current_text` is the
// current value's text, what Escape restores.
NumericFieldOutput numeric_text_field(const char* id, std::string& buffer,
                                      std::string_view current_text, double current);

// What a typed text in a numeric field gives, without the field: the value
// when it is a finite number that differs from `current` by more than 1e-9;
// the refusal text when it is no number. Neither for an unchanged value.
struct NumericEntry {
  std::optional<double> value;
  std::optional<std::string> refused;
};
NumericEntry read_numeric_entry(std::string_view text, double current);

struct DragRowOutput {
  bool changed = false;
  std::optional<std::string> refused;  // a typed text that was refused this frame
};

// "Label (м)" at 11.5 points, then a drag field showing `millimetres` in
// `unit`: 10 mm per point of pointer movement in every unit, at most six
// decimals shown, the range converted as well. The field fills the row under
// the label; with `inline_width` it stands beside the label, that wide (the
// tool options bar's one-line form).
DragRowOutput length_drag_row(std::string_view label, LengthUnit unit, double& millimetres,
                              double min_millimetres, double max_millimetres,
                              float inline_width = 0);
// The length a text typed into a length_drag_row gives: a number in
// `unit` or with its own unit mark, inside [min, max] millimetres (both ends
// included); the refusal says why.
std::expected<double, std::string> read_length_entry(std::string_view text, LengthUnit unit,
                                                     double min_millimetres,
                                                     double max_millimetres);

// A plain label, then a drag field in millimetres with the suffix " мм".
DragRowOutput mm_drag_row(std::string_view label, double& millimetres, double min_millimetres,
                          double max_millimetres, float inline_width = 0);

// The unit symbol at the right end of the row (11.2 points, colour
// (89, 105, 117)) and a text field filling the space to its left.
TextFieldState unit_text_field(LengthUnit unit, std::string& buffer, const char* id);

// A number typed by hand: every white space removed (a copied "1 250,5"
// reads as 1250.5), "," read as "."; only a finite number, nothing after it.
std::optional<double> parse_number_text(std::string_view text);

// One crop corner of the new sheet's plan: "X, мм" and "Y, мм", each with a
// drag field of 10 mm per point and no range, typed text read by
// parse_number_text. `corner` keeps the two corners' fields apart.
DragRowOutput crop_corner_fields(int corner, double& x, double& y);

}  // namespace dorvek::commands
