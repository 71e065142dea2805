#pragma once

// The building model (`IfcModel`) of a read document and its geometry model,
// from one walk over the partitions: the conversion feeds the geometry scan
// and its own jobs with each run of records as it is inflated, so the
// element graphics are decoded once for the views and the building model.
// The model build takes the IFC class and name of every building element
// from the building model, and the meshes and element facts from the
// geometry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/partition_conversion.hpp"

namespace quelmar {
class RvtFile;
}  // namespace quelmar

namespace dorvek {

struct BuildingModelRead {
  quelmar::IfcModel ifc;
  // None when the document can hold no element graphics (its class table
  // does not read or has no graphics class).
  std::optional<quelmar::ModelGeometry> geometry;
  // What did not read or convert, one line each; the rest converted.
  std::vector<std::string> problems;
  std::uint64_t scan_ms = 0;        // the walk over the partitions
  std::uint64_t conversion_ms = 0;  // typing, storeys and properties after it
};

// `name` is the file name or path as the caller knows it: its stem names
// the project when the document has no title. `visitor` (may be empty) sees
// every run of element records of the walk.
quelmar::RvtResult<BuildingModelRead> build_building_model(
    const quelmar::RvtFile& file, std::string_view name,
    const quelmar::ElementRecordVisitor& visitor);

}  // namespace dorvek
