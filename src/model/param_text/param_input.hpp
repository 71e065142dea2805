#pragma once

// Text typed into a parameter field of the palette, or sent as a text value
// by an agent through the MCP tools, read back into a value. Both read it
// here, so "3 м" means the same wall height wherever it is given. A comma is
// always the decimal separator (there is no digit grouping) and surrounding
// white space does not count.
//
// Lengths may carry a unit mark: "3000", "3000 мм", "300 см", "3 м", "3m" and
// "9,84 ft" all mean the same wall height in a millimetre row. A mark is
// converted, never dropped: reading "1,2 м" as 1.2 of the row's unit was a
// thousandfold error. A mark that is no length unit ("3 кг", "3 м²") is
// refused with a text that says which marks are understood.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "src/model/param_text/param_info.hpp"
#include "src/model/project_data/editor_state_fingerprint.hpp"

namespace dorvek {

// The value a parameter edit writes: text, integer or double (internal units).
using ParamEditValue = decltype(edit::SetParam::value);

// Millimetres per unit: Mm 1, Cm 10, M 1000, Ft 304.8.
double millimetres_per_unit(LengthUnit unit);
// The translated short label: "мм", "см", "м", "фт".
std::string_view length_unit_mark(LengthUnit unit);

// A decimal number: trimmed, "," read as ".", an optional sign, exponents
// allowed; only a finite number is accepted. Nothing else may follow.
std::optional<double> parse_decimal(std::string_view text);

// A typed length in millimetres. A bare number is in `unit`; a mark (мм, см,
// м, фт and mm, cm, m, ft, in, ', ", in any letter case for the English
// ones) gives its own unit. The refusal is a translated text for the user.
[[nodiscard]] std::expected<double, std::string> parse_length_millimetres(std::string_view text,
                                                                          LengthUnit unit);
// A typed angle in degrees; "°", "deg" and "град" may follow the number.
[[nodiscard]] std::expected<double, std::string> parse_angle_degrees(std::string_view text);

// The value to write for text typed into a parameter whose current value is
// `current`; its variant decides the result's. Length rows are millimetres
// (marks converted as above), angles degrees; computed areas and volumes and
// element ids are never typed. The refusal says why, for the status line.
[[nodiscard]] std::expected<ParamEditValue, std::string> parse_param_input(
    std::string_view text, const ParamValue& current, ParamValueKind kind);

}  // namespace dorvek
