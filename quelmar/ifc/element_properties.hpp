#pragma once

// The descriptive properties every converted element takes from the
// project's geometry model: its Revit class, level and the level's
// elevation, family, type, and each of its type's and its own parameters.
// Property names say where a value came from and, for parameters, whether
// it is a length ("TypeParamLen: …", "ParamLen: …") or an angle ("…Ang: …");
// values stay in Revit's feet and radians.

#include <cstdint>
#include <optional>
#include <span>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/element_info_list.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

// Appends the properties to a building element whose property set holds an
// Integer "ElementId"; every other entity is left as it is. Reads the
// geometry only, so entities can be handled in parallel.
void attach_element_properties(const ModelGeometry& geometry, IfcEntity& entity);

// The same for every entity, in parallel; the result does not depend on the
// thread count.
void attach_all_element_properties(const ModelGeometry& geometry, std::span<IfcEntity> entities);
// The same with the geometry's facts' list taken already (`element_info_list`),
// freed once read.
void attach_all_element_properties(const ModelGeometry& geometry, ElementInfoList infos,
                                   std::span<IfcEntity> entities);

}  // namespace quelmar
