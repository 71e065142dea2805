/*
 * Turns a units object into the settings for writing an area. read_area_format finds the decimal
 * symbol and the area entry, then from_options checks that entry's options one by one and fills
 * the result. Both give up at the first thing they don't recognise, so a caller gets a complete
 * format or none, not one partly made of defaults.
 */
#include "quelmar/access/area_format.hpp"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "quelmar/access/field_operations.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

// Units of one square foot: 0.3048 m squared is 0.09290304 m².
constexpr std::array<std::pair<std::string_view, double>, 5> kAreaUnits{
    {{"squareFeet", 1.0},
     {"squareMeters", 0.09290304},
     {"squareInches", 144.0},
     {"squareCentimeters", 929.0304},
     {"squareMillimeters", 92903.04}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAreaSymbols{
    {{"", ""},
     {"mSup2", "m²"},
     {"cmSup2", "cm²"},
     {"mmSup2", "mm²"},
     {"ftSup2", "ft²"},
     {"inSup2", "in²"}}};

// None for a missing field as well as for one that isn't a Bool, so callers can tell "false" from
// "not there".
std::optional<bool> flag(const Object& o, std::string_view name) {
  const ArchiveValue* v = o.field(name);
  const auto* b = v ? v->get_if<av::Bool>() : nullptr;
  return b ? std::optional<bool>(b->value) : std::nullopt;
}

std::optional<AreaFormat> from_options(const Object& options, bool comma) {
  // Comparing with optional(false) also refuses an absent flag, since an empty optional differs
  // from it.
  if (flag(options, "m_bUseDefault") != std::optional(false) ||
      flag(options, "m_bUseGrouping") != std::optional(false))
    return std::nullopt;
  const ArchiveValue* rounding = options.field("m_roundingMethod");
  const auto* rounding_int = rounding ? rounding->get_if<av::Int>() : nullptr;
  if (!rounding_int || rounding_int->value != 0) return std::nullopt;
  AreaFormat out;
  const auto unit = type_id_after_prefix(options, "m_unitTypeId", "autodesk.unit.unit:");
  bool known = false;
  for (const auto& [name, factor] : kAreaUnits)
    if (unit && *unit == name) {
      out.factor = factor;
      known = true;
    }
  if (!known) return std::nullopt;
  const auto symbol = type_id_after_prefix(options, "m_symbolTypeId", "autodesk.unit.symbol:");
  known = false;
  for (const auto& [name, text] : kAreaSymbols)
    if (symbol && *symbol == name) {
      out.symbol = std::string(text);
      known = true;
    }
  if (!known) return std::nullopt;
  const ArchiveValue* accuracy = options.field("m_accuracy");
  const auto step = accuracy ? number_of(*accuracy) : std::nullopt;
  if (!step || !std::isfinite(*step) || *step <= 0) return std::nullopt;
  out.accuracy = *step;
  bool found = false;
  // Finds the fewest decimals that write the step exactly. 0.01 becomes 1 at d = 2; 0.25 gives 2.5
  // at d = 1, which isn't whole, then 25 at d = 2. The tolerance absorbs the rounding error of the
  // product, and scaled >= 1 keeps a tiny step from passing as a whole 0.
  for (std::uint32_t d = 0; d <= 9 && !found; ++d) {
    const double scaled = *step * std::pow(10.0, d);
    if (scaled >= 1 && std::fabs(scaled - std::round(scaled)) <= 1e-8) {
      out.digits = d;
      found = true;
    }
  }
  if (!found) return std::nullopt;
  const auto no_space = flag(options, "m_bSuppressSpaces");
  const auto trim = flag(options, "m_bSuppressTrailingZeros");
  const auto no_leading = flag(options, "m_bSuppressLeadingZeros");
  const auto plus = flag(options, "m_bUsePlusPrefix");
  if (!no_space || !trim || !no_leading || !plus) return std::nullopt;
  // The record stores spaces and leading zeros as "suppress", the result as "show", so these two
  // are negated while the trailing zeros flag is copied.
  out.show_space = !*no_space;
  out.suppress_trailing_zeros = *trim;
  out.show_leading_zero = !*no_leading;
  out.plus_prefix = *plus;
  out.decimal_comma = comma;
  return out;
}

}  // namespace

std::optional<AreaFormat> read_area_format(const Object& units_root) {
  const ArchiveValue* units_value = units_root.field("m_units");
  const auto* units = units_value ? units_value->get_if<av::Obj>() : nullptr;
  if (!units) return std::nullopt;
  const ArchiveValue* symbol = units->field("m_decimalSymbol");
  const auto* symbol_int = symbol ? symbol->get_if<av::Int>() : nullptr;
  if (!symbol_int || (symbol_int->value != 0 && symbol_int->value != 1)) return std::nullopt;
  const ArchiveValue* map = units->field("m_formatOptionsMap");
  const auto* entries = map ? map->get_if<av::List>() : nullptr;
  if (!entries) return std::nullopt;
  for (const ArchiveValue& item : entries->items) {
    const auto* entry = item.get_if<av::Obj>();
    // Entries of other kinds are skipped, but the first area entry decides: if its options are
    // unusable the read fails and later entries aren't tried.
    if (!entry || type_id_after_prefix(*entry, "first", "autodesk.spec.aec:") != "area") continue;
    const ArchiveValue* second = entry->field("second");
    const auto* options = second ? second->get_if<av::Obj>() : nullptr;
    if (!options) return std::nullopt;
    return from_options(*options, symbol_int->value == 1);
  }
  return std::nullopt;
}

}  // namespace quelmar
