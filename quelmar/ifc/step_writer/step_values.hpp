#pragma once

// A property value as the typed IFC value of an IFCPROPERTYSINGLEVALUE, in
// the file's declared units: IFCTEXT('...') with the text encoded as every
// other text of the file, IFCINTEGER, IFCREAL, IFCBOOLEAN and the measures.
// None for a non-finite number, which a file must not hold.

#include <optional>
#include <string>

#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/step_writer/step_units.hpp"

namespace quelmar {

std::optional<std::string> ifc_property_value_text(const PropertyValue& value,
                                                   const StepUnits& units);

}  // namespace quelmar
