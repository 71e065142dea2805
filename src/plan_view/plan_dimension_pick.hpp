#pragma once

// The dimension under a click on the plan, found on the dimensions as the
// last frame drew them (their screen layouts), so the pick agrees with the
// picture whatever the zoom: a dimension is under the pointer within 5
// screen points of its dimension line, or anywhere on its label's
// background. Native dimensions are drawn one figure per segment and so are
// picked segment by segment. Two different dimensions whose distances lie
// within half a point of each other cannot be told apart by the click.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "src/model/element_id_sets.hpp"
#include "src/plan_view/plan_dimension_layout.hpp"

namespace dorvek {

// Screen points from the dimension line that still pick it.
inline constexpr float kDimensionPickPoints = 5.0f;
// Distances this close belong to dimensions the click cannot tell apart.
inline constexpr float kDimensionOverlapPoints = 0.5f;

struct DimensionPick {
  std::optional<std::int64_t> id;  // the dimension picked, when one is
  bool overlapping = false;        // several lie under the pointer as near
};

// A layout without an owner (a dimension not yet given an id) or whose
// owner is excluded is never picked; a segment of no screen length is
// picked through its label alone.
DimensionPick pick_dimension_at(std::span<const PlanDimensionLayout> drawn,
                                std::array<float, 2> pointer, const ElementIdSet& excluded);

}  // namespace dorvek
