#pragma once

// Object snap on a plan: moves a point the user is placing onto the view's
// linework and the level's grid lines (end points, midpoints, intersections,
// nearest points), onto the foot of a perpendicular from the previous point,
// or locks it orthogonally to that point. The tolerance is 10 screen points
// (10 / scale mm); the nearest-point snap takes 0.6 of it. End points beat
// every midpoint or perpendicular foot in range; intersections and nearest
// points are looked for only when nothing else snapped. At most the first
// 400 segments near the point are examined, so the quadratic intersection
// pass stays small.

#include <array>
#include <cstdint>
#include <optional>

#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

enum class PlanSnapKind : std::uint8_t {
  Endpoint = 0,
  Midpoint = 1,
  Intersection = 2,
  Perpendicular = 3,
  Nearest = 4,
  Orthogonal = 5,
  None = 255,
};

struct SnapResult {
  std::array<double, 2> point{};
  PlanSnapKind kind = PlanSnapKind::None;
};

inline constexpr std::size_t kMaxSnapCandidates = 400;

SnapResult plan_object_snap(const PlanViewState& state, std::array<double, 2> p,
                            std::optional<std::array<double, 2>> previous, bool orthogonal_lock,
                            const ElementIdSet& excluded);

}  // namespace dorvek
