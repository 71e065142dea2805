#pragma once

// The building model (`IfcModel`) of a read document, beside its geometry.
// The model build takes the IFC class and name of every building element
// from it, and the project name when the document has none of its own.

#include "quelmar/base/error.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {
class RvtFile;
struct ModelGeometry;
}  // namespace quelmar

namespace dorvek {

// The conversion of the document into its building model, given the
// geometry already extracted from it. Until the library's conversion of a
// whole project is there, this gives a model without entities, and the
// element build falls back on each element's category for its IFC class.
// `chord_tolerance` (feet) is how far meshed curves may stray from the true
// ones: 0.01, and 0.015 for sources above 96 MiB.
quelmar::RvtResult<quelmar::IfcModel> build_building_model(const quelmar::RvtFile& file,
                                                           const quelmar::ModelGeometry& geometry,
                                                           double chord_tolerance);

}  // namespace dorvek
