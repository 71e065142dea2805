#pragma once

// The display units of a project. Revit names them by identifiers such as
// "autodesk.unit.unit:millimeters-1.0.1", stored as UTF-16 text inside the
// element records (from 2021 on); the conversion counts every identifier it
// meets in the partition data and keeps, per quantity kind, the one seen most
// often, with its IFC reading.
//
// IFC readings, one of three forms:
//   "{quantity}:{unit}"                      plain SI unit   "LENGTHUNIT:METRE"
//   "{quantity}:{prefix}:{unit}"             prefixed SI     "LENGTHUNIT:MILLI:METRE"
//   "{quantity}:{unit}:factor_to_{base}={f}" conversion "LENGTHUNIT:FOOT:factor_to_METRE=0.3048"
// The factor is the shortest decimal that reads back as the same double,
// without exponent and without a trailing ".0". Mass is read as IFC defines
// it: the kilogram is the prefixed SI unit KILO GRAM, the gram the plain
// one, and the pound is 453.59237 grams.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

// Identifier text → times found, ascending by text.
using UnitCounts = std::map<std::string, std::uint64_t, std::less<>>;

// The 34 recognised units, in the order of their numbers.
enum class UnitKind : std::uint8_t {
  Millimeters,
  Centimeters,
  Decimeters,
  Meters,
  Kilometers,
  Inches,
  Feet,
  Yards,
  Miles,
  SquareMillimeters,
  SquareCentimeters,
  SquareMeters,
  SquareFeet,
  SquareInches,
  SquareYards,
  Acres,
  Hectares,
  CubicMillimeters,
  CubicCentimeters,
  CubicMeters,
  CubicFeet,
  CubicInches,
  CubicYards,
  Liters,
  Gallons,
  Radians,
  Degrees,
  Gradians,
  Kilograms,
  Grams,
  Pounds,
  Seconds,
  Minutes,
  Hours,
};

// Counts `found` when, trimmed of white space, it is at least 14 bytes long
// and begins with "autodesk.unit.".
void collect_unit_id(std::string_view found, UnitCounts& counts);

// The unit an identifier names (case-insensitive, without the
// "autodesk.unit.unit:" prefix and the "-1.0.1" version suffix), or the text
// unchanged when it names none of the recognised units. Feet-and-inches
// display formats ("feetFractionalInches", as the files spell it, and
// "feetAndFractionalInches") are feet; "fractionalInches" is inches.
std::variant<UnitKind, std::string> parse_unit_id(std::string_view text);

// The IFC reading of a unit (see the forms above).
std::string ifc_unit_reading(UnitKind kind);

// At most one assignment per quantity, in the order length, area, volume,
// plane angle, mass, time: the identifier seen most often, the one sorting
// first on a tie.
std::vector<UnitAssignment> assign_project_units(const UnitCounts& counts);

// Every UTF-16LE text in `bytes` that begins with "autodesk.unit.", up to the
// first character that cannot belong to an identifier, handed to
// collect_unit_id. Reads bytes only; nothing fails.
void scan_utf16_unit_ids(std::span<const std::uint8_t> bytes, UnitCounts& counts);

// The start of every unit identifier; stored as UTF-16LE, with the offset
// in that of the byte a search looks for first (its "k", which record
// bytes hold less than half as often as its "a": text of every kind holds
// an "a").
inline constexpr std::string_view kUnitPrefix = "autodesk.unit.";
inline constexpr auto kUtf16UnitPrefix = [] {
  std::array<std::uint8_t, 2 * kUnitPrefix.size()> stored{};
  for (std::size_t i = 0; i < kUnitPrefix.size(); ++i)
    stored[2 * i] = static_cast<std::uint8_t>(kUnitPrefix[i]);
  return stored;
}();
inline constexpr std::size_t kUtf16UnitPrefixAnchor = 2 * kUnitPrefix.find('k');

// As scan_utf16_unit_ids, of the identifiers whose prefix starts at
// `starts`: every place in `bytes` that holds the whole of kUtf16UnitPrefix,
// ascending (a search that reads the bytes for more than the identifiers
// finds them).
void count_utf16_unit_ids_at(std::span<const std::uint8_t> bytes,
                             std::span<const std::size_t> starts, UnitCounts& counts);

}  // namespace quelmar
