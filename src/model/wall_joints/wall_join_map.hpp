#pragma once

// The walls of one plan section joined: every wall reaching the section is
// joined with the walls of its connected group that stand at its own
// clipped top (the section's high value or its top, whichever is lower), so
// a parapet is trimmed against the full-height wall it meets while that wall,
// where the parapet no longer stands, keeps its plain outline. Only walls a
// join changed are in the map, each with its cleaned plan outline; every
// other element is drawn from its mesh.

#include <span>
#include <unordered_map>
#include <unordered_set>

#include "src/model/wall_joints/joined_wall.hpp"

namespace dorvek {

using WallJoinMap = std::unordered_map<ElementId, JoinedWall>;

// A floor plan's section of the level at `elevation_ft`: from 0.01 ft below
// the level to the cut 1200 mm above it.
struct WallSectionRange {
  double low = 0;
  double high = 0;
};
WallSectionRange floor_plan_section(double elevation_ft);

// Whether an element's world box reaches the range.
bool reaches_section(const Element& element, const WallSectionRange& range);

WallJoinMap compute_wall_join_map(const Model& model, const std::unordered_set<ElementId>& hidden,
                                  const WallSectionRange& range);

// The same for the elements a caller has already chosen (those reaching the
// range, in the model's order, the hidden ones left out): a plan walks the
// model for them anyway.
WallJoinMap wall_join_map_of(const Model& model, std::span<const Element* const> reaching,
                             const WallSectionRange& range);

// The same for records already built (a generated grid, a test), with
// `high` as the section's cut height.
WallJoinMap join_wall_records(std::vector<JoinedWall> walls, double high);

}  // namespace dorvek
