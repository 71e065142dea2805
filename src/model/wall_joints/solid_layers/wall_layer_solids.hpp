#pragma once

// The solids that replace the stored meshes of walls a join changed (an end
// moved by a join, or a face another wall meets), for the 3D view and the
// exporters: each follows the joined footprint and draws no edge where it
// runs on into a collinear wall. Walls of one cluster often differ in base
// and top, so each cluster is cut at every distinct base and top, its joins
// resolved band by band, and bands in which a wall's joined shape does not
// change merged again: one band gives a prism per footprint piece, several
// a solid of cells. Every other wall keeps its own mesh. Feet.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/wall_joints/joined_wall.hpp"

namespace dorvek {

struct WallSolid {
  // Relative to `translation`; three floats per vertex, three indices per
  // triangle. Edge vertices are vertices of their own with a zero normal
  // and take part in no triangle.
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<std::uint32_t> indices;
  std::optional<std::int64_t> material;  // of every triangle
  std::vector<std::array<std::uint32_t, 2>> edges;
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // always the identity
  std::array<double, 3> translation{};  // the wall's start, at the bottom of its lowest band
  std::array<double, 3> bounds_min{};   // world box
  std::array<double, 3> bounds_max{};
};

using WallSolids = std::unordered_map<ElementId, WallSolid>;

WallSolids build_wall_layer_solids(const Model& model,
                                   const std::unordered_set<ElementId>& left_out);

// The same for records already built (generated walls, tests).
WallSolids wall_layer_solids(std::vector<JoinedWall> walls);

}  // namespace dorvek
