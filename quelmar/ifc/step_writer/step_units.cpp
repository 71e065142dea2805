/*
 * Describes each known unit in IFC terms and derives the factors that take stored values into the
 * declared units. ifc_unit_spec gives a unit's name, prefix and size in SI units; step_units
 * places one such spec per quantity, fills the gaps, and divides the stored unit's SI size by the
 * declared one's. The declared names and the factors thus come from the same specs and must stay
 * in step.
 */
#include "quelmar/ifc/step_writer/step_units.hpp"

#include <numbers>
#include <variant>

namespace quelmar {
namespace {

// An empty or unlisted prefix counts as 1, so a new prefix needs a line here before a unit can use
// it.
double prefix_value(const std::string& prefix) {
  if (prefix == "MILLI") return 1e-3;
  if (prefix == "CENTI") return 1e-2;
  if (prefix == "DECI") return 1e-1;
  if (prefix == "KILO") return 1e3;
  return 1;
}

UnitSpec si(UnitQuantity q, std::string prefix, std::string name) {
  const double p = prefix_value(prefix);
  double amount = p;
  // The prefix belongs to the metre, not to the square metre, so it is raised with the unit: CENTI
  // gives 0.01 * 0.01 = 0.0001 square metres.
  if (q == UnitQuantity::Area) amount = p * p;
  if (q == UnitQuantity::Volume) amount = p * p * p;
  // Amounts of mass are counted in kilograms, so KILO with GRAM comes to 1000 * 0.001 = 1.
  if (q == UnitQuantity::Mass) amount = p * 1e-3;  // the gram is the SI name
  // Positional initialisation: the order has to follow the fields of UnitSpec. An empty conversion
  // name and a factor of 1 mark a plain SI unit.
  return {q, std::move(prefix), std::move(name), {}, 1, amount};
}

UnitSpec converted(UnitQuantity q, std::string name, double factor, std::string base,
                   std::string base_prefix = {}) {
  UnitSpec spec = si(q, std::move(base_prefix), std::move(base));
  spec.conversion_name = std::move(name);
  spec.factor = factor;
  // Multiplies the base's own amount, so a prefixed base is counted once: a pound is 0.45359237 of
  // KILO GRAM, whose amount is 1.
  spec.si_amount *= factor;
  return spec;
}

}  // namespace

UnitSpec ifc_unit_spec(UnitKind kind) {
  using Q = UnitQuantity;
  switch (kind) {
    case UnitKind::Millimeters: return si(Q::Length, "MILLI", "METRE");
    case UnitKind::Centimeters: return si(Q::Length, "CENTI", "METRE");
    case UnitKind::Decimeters: return si(Q::Length, "DECI", "METRE");
    case UnitKind::Meters: return si(Q::Length, "", "METRE");
    case UnitKind::Kilometers: return si(Q::Length, "KILO", "METRE");
    case UnitKind::Inches: return converted(Q::Length, "INCH", 0.0254, "METRE");
    case UnitKind::Feet: return converted(Q::Length, "FOOT", 0.3048, "METRE");
    case UnitKind::Yards: return converted(Q::Length, "YARD", 0.9144, "METRE");
    case UnitKind::Miles: return converted(Q::Length, "MILE", 1609.344, "METRE");
    case UnitKind::SquareMillimeters: return si(Q::Area, "MILLI", "SQUARE_METRE");
    case UnitKind::SquareCentimeters: return si(Q::Area, "CENTI", "SQUARE_METRE");
    case UnitKind::SquareMeters: return si(Q::Area, "", "SQUARE_METRE");
    case UnitKind::SquareFeet: return converted(Q::Area, "SQUARE_FOOT", 0.09290304, "SQUARE_METRE");
    case UnitKind::SquareInches:
      return converted(Q::Area, "SQUARE_INCH", 0.00064516, "SQUARE_METRE");
    case UnitKind::SquareYards:
      return converted(Q::Area, "SQUARE_YARD", 0.83612736, "SQUARE_METRE");
    case UnitKind::Acres: return converted(Q::Area, "ACRE", 4046.8564224, "SQUARE_METRE");
    case UnitKind::Hectares: return converted(Q::Area, "HECTARE", 10000.0, "SQUARE_METRE");
    case UnitKind::CubicMillimeters: return si(Q::Volume, "MILLI", "CUBIC_METRE");
    case UnitKind::CubicCentimeters: return si(Q::Volume, "CENTI", "CUBIC_METRE");
    case UnitKind::CubicMeters: return si(Q::Volume, "", "CUBIC_METRE");
    case UnitKind::CubicFeet:
      return converted(Q::Volume, "CUBIC_FOOT", 0.028316846592, "CUBIC_METRE");
    case UnitKind::CubicInches:
      return converted(Q::Volume, "CUBIC_INCH", 0.000016387064, "CUBIC_METRE");
    case UnitKind::CubicYards:
      return converted(Q::Volume, "CUBIC_YARD", 0.764554857984, "CUBIC_METRE");
    case UnitKind::Liters: return converted(Q::Volume, "LITRE", 0.001, "CUBIC_METRE");
    case UnitKind::Gallons: return converted(Q::Volume, "US_GALLON", 0.003785411784, "CUBIC_METRE");
    case UnitKind::Radians: return si(Q::PlaneAngle, "", "RADIAN");
    case UnitKind::Degrees:
      return converted(Q::PlaneAngle, "DEGREE", std::numbers::pi / 180, "RADIAN");
    case UnitKind::Gradians:
      return converted(Q::PlaneAngle, "GRAD", std::numbers::pi / 200, "RADIAN");
    case UnitKind::Kilograms: return si(Q::Mass, "KILO", "GRAM");
    case UnitKind::Grams: return si(Q::Mass, "", "GRAM");
    // The factor is in kilograms, so the base needs the KILO prefix; on the bare gram the pound
    // would come out a thousand times too small.
    case UnitKind::Pounds: return converted(Q::Mass, "POUND", 0.45359237, "GRAM", "KILO");
    case UnitKind::Seconds: return si(Q::Time, "", "SECOND");
    case UnitKind::Minutes: return converted(Q::Time, "MINUTE", 60.0, "SECOND");
    case UnitKind::Hours: return converted(Q::Time, "HOUR", 3600.0, "SECOND");
  }
  // Reached only by a value outside the cases above, which is then described as a millimetre.
  return si(Q::Length, "MILLI", "METRE");
}

StepUnits step_units(const std::vector<UnitAssignment>& units) {
  StepUnits out;
  for (const UnitAssignment& unit : units) {
    const auto parsed = parse_unit_id(unit.forge_identifier);
    if (const auto* kind = std::get_if<UnitKind>(&parsed)) {
      UnitSpec spec = ifc_unit_spec(*kind);
      // The quantity's number is the array index, so the enum order and kUnitQuantities have to
      // agree. A later unit of the same quantity overwrites the earlier one.
      out.specs[static_cast<std::size_t>(spec.quantity)] = std::move(spec);
    }
  }
  // Runs after the model's units are placed and touches only empty slots, so a default never
  // replaces a declared unit.
  const auto fill = [&](UnitQuantity q, UnitKind kind) {
    auto& slot = out.specs[static_cast<std::size_t>(q)];
    if (!slot) slot = ifc_unit_spec(kind);
  };
  fill(UnitQuantity::Length, UnitKind::Millimeters);
  fill(UnitQuantity::Area, UnitKind::SquareMeters);
  fill(UnitQuantity::Volume, UnitKind::CubicMeters);
  fill(UnitQuantity::PlaneAngle, UnitKind::Radians);
  // The four filled quantities always have a slot by now; the fallback matters for mass and time,
  // which stay undeclared and are then written in kilograms and seconds.
  const auto amount = [&](UnitQuantity q, double fallback) {
    const auto& slot = out.specs[static_cast<std::size_t>(q)];
    return slot ? slot->si_amount : fallback;
  };
  // The SI size of a foot over that of the declared unit: millimetres give 0.3048 / 0.001 = 304.8,
  // feet give 1.
  out.length = 0.3048 / amount(UnitQuantity::Length, 1e-3);
  out.area = 0.09290304 / amount(UnitQuantity::Area, 1);
  out.volume = 0.028316846592 / amount(UnitQuantity::Volume, 1);
  // Stored angles are already in the SI unit, hence the 1: degrees give 1 / (pi / 180), about
  // 57.3. Time below works the same way, so minutes give 1 / 60.
  out.angle = 1 / amount(UnitQuantity::PlaneAngle, 1);
  out.mass = 0.45359237 / amount(UnitQuantity::Mass, 1);
  out.time = 1 / amount(UnitQuantity::Time, 1);
  return out;
}

}  // namespace quelmar
