#pragma once

// Element-like objects of the project's "Global/Latest" stream, found by the
// schema walker, as building elements typed by their class name (no property
// set, no geometry): "Level-311" of class Level is a storey.

#include <string_view>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/schema/global_records.hpp"

namespace quelmar {

// The walker score a global object needs to count as one.
inline constexpr std::int64_t kMinGlobalObjectScore = 80;

// The IFC class of a global object's class name (exact match), else
// "IFCBUILDINGELEMENTPROXY".
std::string_view ifc_class_for_global_class(std::string_view class_name);

// One element per record of at least the minimum score, in walker order:
// "{class}-{id}" with the id as `type_guid`, or "{class}-unnamed".
std::vector<BuildingElement> global_object_elements(const std::vector<GlobalRecord>& records);

}  // namespace quelmar
