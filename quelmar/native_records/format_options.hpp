#pragma once

// Which display format a format-options object stands for: the document's
// defaults when it says so ("m_bUseDefault" true), else its own settings.
// Schedules and exports format their numbers with the result.

#include <optional>
#include <variant>
#include <vector>

#include "quelmar/access/length_format.hpp"
#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

// The document's default format options: the decimal-symbol setting first,
// then the entries of its format options map, keyed by "autodesk.spec.aec:"
// identifiers, as stored.
struct DefaultFormatOptions {
  bool decimal_comma = false;
  std::vector<ArchiveValue> format_options;
};

// "m_units" (an `Obj`) of the document's units object, in it "m_decimalSymbol"
// (`Int` 0 or 1) and "m_formatOptionsMap" (a `List`); none when any of them
// is missing or of another form.
std::optional<DefaultFormatOptions> read_default_format_options(const Object& units);

// The object's own format (unit, symbol, accuracy, suppression flags) with
// the document's decimal-symbol setting; none for a unit or field form that
// is not understood.
std::optional<LinearDimensionFormat> read_custom_format_options(const Object& options,
                                                                bool decimal_comma);

using FormatOptions = std::variant<DefaultFormatOptions, LinearDimensionFormat>;

// None when the document's defaults cannot be read, whatever the object
// says, and when "m_bUseDefault" is missing or not a `Bool`.
std::optional<FormatOptions> effective_format_options(const Object& options, const Object& units);

}  // namespace quelmar
