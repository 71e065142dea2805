#pragma once

// The check of a rectangular opening Revit cut into a straight wall, before
// the editor takes the project Revit saved: the opening is a straight-wall
// rectangular opening (`SWallRectOpening`) of the requested wall, its two
// stored corners put it where the request asked and make it as wide, as
// high and as low, and the wall recorded exactly one successful cut for it
// (a `WallRectOpeningGStep` naming it with `m_bCutSomething` = 1). It only
// reads. Lengths are in feet; every comparison allows 1e-4 ft.

#include <cstdint>
#include <span>

#include "quelmar/base/error.hpp"

namespace quelmar {

inline constexpr double kRectOpeningToleranceFt = 1e-4;

// The opening asked for: the plan point of its centre, its size and the
// height of its bottom, in feet.
struct RectOpeningRequest {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double bottom = 0;
};

// Success, or the MalformedData error "opening {opening} on wall {wall}:
// {reason}" with one of the reasons:
//   "invalid opening identity or requested dimensions" (checked before the
//     bytes are opened: ids equal or below 1, a value not finite, a width or
//     height not above 0)
//   "expected a native straight-wall rectangular opening with this host"
//   "missing rectangular opening data", "missing project-coordinate corners",
//   "expected two project-coordinate corners", "invalid project-coordinate corner"
//   "stored location, width, height or bottom differs from the request"
//   "missing wall cut class"
//   "host did not record a successful reciprocal rectangular cut"
// Errors of opening the bytes (limits 2 GiB, 256 MiB, 256 MiB), of the class
// table and of reading either record pass through unchanged.
RvtResult<void> verify_native_rect_opening(std::span<const std::uint8_t> bytes,
                                           std::int64_t wall_id, std::int64_t opening_id,
                                           const RectOpeningRequest& request);

}  // namespace quelmar
