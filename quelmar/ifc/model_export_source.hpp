#pragma once

// The geometry model of a converted project as the IFC export reads it: each
// element's mesh instances with their placements, and the meshes themselves.
// The export (collect_export_geometry) then writes an element's meshes in
// place of the box the building model gives it.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/export_geometry.hpp"

namespace quelmar {

// Keeps the placements in the export's form; the geometry model must outlive
// it, and `source()` must not outlive either.
class ModelExportSource {
 public:
  explicit ModelExportSource(const ModelGeometry& geometry);

  // Without wall layers: the editor adds its cleaned layers where it has them.
  ElementGeometry source() const;

 private:
  const ModelGeometry* geometry_;
  std::map<std::int64_t, std::vector<std::pair<std::uint32_t, Placement12>>> instances_;
};

}  // namespace quelmar
