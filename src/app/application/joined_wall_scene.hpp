#pragma once

// The 3D view draws walls a join changed from their joined solids, in place
// of the stored meshes that show them as separate boxes meeting at a seam.

#include <cstdint>
#include <map>
#include <unordered_set>

#include "src/model/model.hpp"
#include "src/view3d/scene_input.hpp"

namespace dorvek {

// The joined solids of the shown walls (the hidden ones take part in no
// join), as the scene draws them.
std::map<std::int64_t, WallLayerSolid> joined_wall_scene_solids(
    const Model& model, const std::unordered_set<std::int64_t>& hidden);

}  // namespace dorvek
