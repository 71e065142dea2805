#pragma once

// The units an exported file declares, and the factors that turn the
// building model's stored values (feet, square and cubic feet, radians,
// pounds, seconds) into them. One length unit is declared per file and every
// written length is multiplied by the one factor derived from it: a file
// that declares millimetres holds feet times 304.8, one that declares feet
// holds the feet themselves. Areas, volumes, angles, masses and times follow
// their declared units the same way.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/project_units.hpp"

namespace quelmar {

enum class UnitQuantity : std::uint8_t { Length, Area, Volume, PlaneAngle, Mass, Time };
inline constexpr std::size_t kUnitQuantities = 6;

struct UnitSpec {
  UnitQuantity quantity = UnitQuantity::Length;
  std::string prefix;           // "MILLI", "KILO", ... or empty: of the SI unit, or of the base
  std::string si_name;          // "METRE", "SQUARE_METRE", ...: the unit, or the base
  std::string conversion_name;  // "FOOT", ... when conversion-based
  double factor = 1;            // base SI units per unit, when conversion-based
  // How many of the quantity's SI units (metre, square metre, cubic metre,
  // radian, kilogram, second) one unit is.
  double si_amount = 1;
};

// The IFC description of one recognised unit.
UnitSpec ifc_unit_spec(UnitKind kind);

struct StepUnits {
  // Per quantity, in the order above; none for mass and time when the model
  // names no such unit.
  std::array<std::optional<UnitSpec>, kUnitQuantities> specs;
  double length = 304.8;     // feet -> declared length unit
  double area = 0.09290304;  // square feet -> declared area unit
  double volume = 0.028316846592;
  double angle = 1;          // radians -> declared angle unit
  double mass = 0.45359237;  // pounds -> declared mass unit (kilograms when none)
  double time = 1;
};

// The model's unit assignments, the last of each quantity winning, with
// millimetre, square metre, cubic metre and radian for the four quantities
// the model does not name; identifiers no unit matches are passed over.
StepUnits step_units(const std::vector<UnitAssignment>& units);

}  // namespace quelmar
