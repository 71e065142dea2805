#pragma once

// The editor's geometry of its elements as the export's geometry gathering
// reads it: cleaned wall layers by wall id, the placed meshes of each
// element, and the meshes themselves. Both IFC roads (the unchanged
// model's and the edited one's) read the editor's meshes through this.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quelmar/ifc/export_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {

struct WallLayerMesh {
  Mesh mesh;
  quelmar::Placement12 placement{};
};

using WallLayerMeshes = std::unordered_map<std::int64_t, WallLayerMesh>;

// `walls` and `scratch` must outlive the result; `scratch` holds the one
// element's instances that the gathering reads at a time.
quelmar::ElementGeometry editor_element_geometry(
    const Model& model, const WallLayerMeshes& walls,
    std::vector<std::pair<std::uint32_t, quelmar::Placement12>>& scratch);

}  // namespace dorvek
