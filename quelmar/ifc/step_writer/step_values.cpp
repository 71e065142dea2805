/*
 * Writes one property value as a typed IFC literal, choosing the type name from the variant's
 * alternative. Measures are first scaled by the file's unit factors, then pass through one helper
 * that refuses non-finite numbers and fixes the decimals.
 */
#include "quelmar/ifc/step_writer/step_values.hpp"

#include <cmath>

#include "quelmar/ifc/step_writer/step_text.hpp"

namespace quelmar {
namespace {

// Callers pass the scaled value, so a product that overflows to infinity is refused as well. Six
// decimals are written: 10 feet in a millimetre file gives IFCLENGTHMEASURE(3048.000000).
std::optional<std::string> measure(const char* type, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return std::string(type) + "(" + step_fixed(value) + ")";
}

}  // namespace

std::optional<std::string> ifc_property_value_text(const PropertyValue& value,
                                                   const StepUnits& units) {
  return std::visit(
      [&](const auto& v) -> std::optional<std::string> {
        using V = std::decay_t<decltype(v)>;
        // Integers and counts are written whole, without a decimal point or a finiteness check.
        // The closing else is the mass case, so a new numeric alternative without its own branch
        // would be labelled a mass.
        if constexpr (std::is_same_v<V, TextValue>)
          return "IFCTEXT('" + encode_step_string(std::string_view(v.value)) + "')";
        else if constexpr (std::is_same_v<V, IntegerValue>)
          return "IFCINTEGER(" + std::to_string(v.value) + ")";
        else if constexpr (std::is_same_v<V, RealValue>)
          return measure("IFCREAL", v.value);
        else if constexpr (std::is_same_v<V, BooleanValue>)
          return std::string(v.value ? "IFCBOOLEAN(.T.)" : "IFCBOOLEAN(.F.)");
        else if constexpr (std::is_same_v<V, LengthFeetValue>)
          return measure("IFCLENGTHMEASURE", v.value * units.length);
        else if constexpr (std::is_same_v<V, AngleRadiansValue>)
          return measure("IFCPLANEANGLEMEASURE", v.value * units.angle);
        else if constexpr (std::is_same_v<V, AreaSquareFeetValue>)
          return measure("IFCAREAMEASURE", v.value * units.area);
        else if constexpr (std::is_same_v<V, VolumeCubicFeetValue>)
          return measure("IFCVOLUMEMEASURE", v.value * units.volume);
        else if constexpr (std::is_same_v<V, CountValue>)
          return "IFCCOUNTMEASURE(" + std::to_string(v.value) + ")";
        else if constexpr (std::is_same_v<V, TimeSecondsValue>)
          return measure("IFCTIMEMEASURE", v.value * units.time);
        else
          return measure("IFCMASSMEASURE", v.value * units.mass);
      },
      value);
}

}  // namespace quelmar
