/*
 * Turns a length in millimetres into display text and settles which format to use for it. Reading
 * a format-options object is all or nothing: a setting the text depends on that can't be read
 * refuses the whole format. The units reader finds that object among the project units and keeps
 * the decimal-comma flag beside the result, so the flag survives a refused format. A last step
 * picks between a preferred format and the units' one, and the chosen format then rounds and edits
 * the text in a fixed order.
 */
#include "quelmar/access/length_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "quelmar/access/field_operations.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {

namespace {

struct UnitScale {
  std::string_view name;
  double mm_per_unit;
};
constexpr std::array<UnitScale, 6> kUnitScales{{{"feet", 304.8},
                                                {"meters", 1000.0},
                                                {"inches", 25.4},
                                                {"decimeters", 100.0},
                                                {"millimeters", 1.0},
                                                {"centimeters", 10.0}}};

// Digits after the decimal point that the rounding step needs (0.01 -> 2).
std::uint32_t decimals_of(double increment) {
  // Ends the loop for steps that don't come out whole in decimal, and so caps the digits of a
  // format read from options.
  constexpr std::uint32_t kMaxDecimals = 12;
  double scaled = increment;
  for (std::uint32_t d = 0; d < kMaxDecimals; ++d) {
    // The tolerance grows with the scaled value because repeated multiplication by ten carries
    // relative rounding error along. A step of 0.5 fails at 0.5 and passes at 5.0, so the answer
    // is 1.
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::fabs(scaled))) return d;
    scaled *= 10.0;
  }
  return kMaxDecimals;
}

}  // namespace

std::optional<LinearDimensionFormat> LinearDimensionFormat::from_format_options(
    const Object& options, bool comma) {
  // Comparing with an optional false also refuses a flag that has no readable value, not just one
  // that is true.
  if (bool_field(options, "m_bUseDefault") != std::optional(false) ||
      bool_field(options, "m_bUseGrouping") != std::optional(false))
    return std::nullopt;
  const ArchiveValue* rounding = options.field("m_roundingMethod");
  const auto* rounding_int = rounding ? rounding->get_if<av::Int>() : nullptr;
  if (!rounding_int || rounding_int->value != 0) return std::nullopt;

  LinearDimensionFormat out;
  const auto unit = type_id_after_prefix(options, "m_unitTypeId", "autodesk.unit.unit:");
  if (!unit) return std::nullopt;
  bool known_unit = false;
  for (const UnitScale& scale : kUnitScales)
    if (*unit == scale.name) {
      out.mm_per_unit = scale.mm_per_unit;
      known_unit = true;
    }
  if (!known_unit) return std::nullopt;
  // A symbol that can't be read is no reason to refuse: the text then carries no unit.
  out.symbol =
      type_id_after_prefix(options, "m_symbolTypeId", "autodesk.unit.symbol:").value_or("");

  const ArchiveValue* accuracy = options.field("m_accuracy");
  const auto step = accuracy ? accuracy->first_number() : std::nullopt;
  // A step of zero or less would divide by zero when a length is rounded.
  if (!step || !std::isfinite(*step) || *step <= 0) return std::nullopt;
  out.increment = *step;
  out.decimals = decimals_of(*step);

  const auto no_space = bool_field(options, "m_bSuppressSpaces");
  const auto trim = bool_field(options, "m_bSuppressTrailingZeros");
  const auto plus = bool_field(options, "m_bUsePlusPrefix");
  const auto leading = bool_field(options, "m_bSuppressLeadingZeros");
  if (!no_space || !trim || !plus || !leading) return std::nullopt;
  out.no_space = *no_space;
  out.trim_zeros = *trim;
  out.plus = *plus;
  out.omit_leading_zero = *leading;
  out.comma = comma;
  return out;
}

std::optional<UnitsLengthFormat> length_format_of_units(const Object& units_element) {
  const ArchiveValue* units_value = units_element.field("m_units");
  const auto* units = units_value ? units_value->get_if<av::Obj>() : nullptr;
  if (!units) return std::nullopt;
  const ArchiveValue* symbol = units->field("m_decimalSymbol");
  const auto* symbol_int = symbol ? symbol->get_if<av::Int>() : nullptr;
  if (!symbol_int || (symbol_int->value != 0 && symbol_int->value != 1)) return std::nullopt;
  const bool comma = symbol_int->value == 1;
  const ArchiveValue* map = units->field("m_formatOptionsMap");
  const auto* entries = map ? map->get_if<av::List>() : nullptr;
  if (!entries) return std::nullopt;
  for (const ArchiveValue& item : entries->items) {
    const auto* entry = item.get_if<av::Obj>();
    // A type id without the prefix yields no name, which differs from "length", so the entry is
    // passed over like another spec.
    if (!entry || type_id_after_prefix(*entry, "first", "autodesk.spec.aec:") != "length") continue;
    const ArchiveValue* second = entry->field("second");
    const auto* options = second ? second->get_if<av::Obj>() : nullptr;
    if (!options) return std::nullopt;  // the first "length" entry decides
    // The comma flag is returned even when the options are refused, so a preferred format can
    // still take it.
    return UnitsLengthFormat{comma, LinearDimensionFormat::from_format_options(*options, comma)};
  }
  return std::nullopt;
}

std::optional<LinearDimensionFormat> choose_length_format(
    const std::optional<LinearDimensionFormat>& preferred,
    const std::optional<UnitsLengthFormat>& units) {
  if (preferred) {
    LinearDimensionFormat out = *preferred;
    out.comma = units ? units->comma : false;
    return out;
  }
  if (!units) return std::nullopt;
  return units->format;
}

std::string LinearDimensionFormat::format_length(double millimetres) const {
  // A rounding step of zero would divide by zero: the value is then only
  // converted, not rounded.
  const double units = millimetres / mm_per_unit;
  double v = increment > 0 ? std::round(units / increment) * increment : units;
  v += 0.0;  // a negative length that rounds to zero reads "0", not "-0"
  // The largest finite double has 309 digits before the point; a sign, the point and 12 decimals
  // bring that to 323 characters.
  std::array<char, 400> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                     std::chars_format::fixed, static_cast<int>(decimals));
  std::string text(buffer.data(), written.ptr);
  // Zeros may go only behind a decimal point, or 1200 would shrink to 12.
  if (decimals != 0 && trim_zeros && text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  // Looks for a point, so it runs before the comma replaces it; the symbol comes later still,
  // which keeps a point inside it unchanged.
  if (omit_leading_zero && text.size() > 1 && text.starts_with("0.")) text.erase(0, 1);
  if (comma) {
    for (char& c : text) {
      if (c == '.') c = ',';
    }
  }
  // Tests the rounded value: 0.4 with a step of 1 has become 0 and gets no plus.
  if (plus && v > 0) text.insert(0, 1, '+');
  if (!symbol.empty()) {
    if (!no_space) text.push_back(' ');
    text += symbol;
  }
  return text;
}

}  // namespace quelmar
