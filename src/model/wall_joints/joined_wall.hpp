#pragma once

// One straight wall prepared for joining with the walls it meets, and what
// the joins made of it. Walls are stored as independent boxes (an axis, a
// thickness, a base and a height); joins only change this record, never
// the stored wall. Feet, in the model's plan coordinates.
//
// Sides are taken along `dir`: the left normal of (dx, dy) is (-dy, dx).
// The footprint polygon is start-right, end-right, end-left, start-left;
// its edge 0 is the right face, 1 the end cap, 2 the left face and 3 the
// start cap.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

using JoinPoint = std::array<double, 2>;
// (from, to): a parameter interval along an edge, or a distance interval
// along the axis from the wall's start.
using JoinInterval = std::array<double, 2>;
using OutlineSegment = std::array<JoinPoint, 2>;

// A millimetre in feet: the join code's touching and clearance distance.
inline constexpr double kJoinMm = 0.0032808398950131233;

struct JoinedWall {
  ElementId id = 0;
  // Per footprint edge, where a join opens its line; only the faces (0, 2)
  // ever receive gaps.
  std::array<std::vector<JoinInterval>, 4> side_gaps;
  // Per crossing where this wall is the thinner one: where the other wall's
  // faces cross this wall's faces (right-low, left-low, right-high,
  // left-high, low and high along `dir`).
  std::vector<std::array<JoinPoint, 4>> crossings;
  // Drafted openings the section passes through, and those whose bottom is
  // below the section height (a corner or gap must keep clear of them).
  std::vector<JoinInterval> cut_openings;
  std::vector<JoinInterval> blocking_openings;
  double base = 0;
  double top = 0;
  JoinPoint start{};
  JoinPoint end{};
  JoinPoint dir{};
  double length = 0;
  double half_thickness = 0;
  // The material of every part of the wall's mesh, or none.
  std::optional<std::int64_t> material;
  std::array<JoinPoint, 4> corners{};  // start-right, start-left, end-right, end-left
  std::array<bool, 2> end_cut{};       // per end (0 start, 1 end): moved by a join
  std::array<bool, 2> end_straight{};  // per end: joined square to a collinear wall
  // What the plan draws for a joined wall: its cleaned outline, and the
  // axis intervals within which the wall's own mesh edges are still drawn
  // (none for a box wall, whose outline is all of it).
  std::vector<OutlineSegment> plan_outline;
  std::vector<JoinInterval> mesh_edge_intervals;
};

// The join record of an element: a plain box wall with one mesh part of one
// material, or, when `section` (low, high) is given, a wall with drafted
// openings cut at the section's high value. None for anything else: too
// short (under 0.05 ft), sloped (ends more than 1 mm apart in height), not
// finite, or outside the section.
std::optional<JoinedWall> join_wall_from_element(const Model& model,
                                                 std::optional<std::pair<double, double>> section,
                                                 const Element& element);

// The frame of an element's wall line as a plain wall would have it (one
// mesh part, a joinable axis), without reading its mesh: whether the wall
// is a plain box, and its material, are join_wall_from_element's to tell.
std::optional<JoinedWall> join_wall_frame(const Element& element);

// The record of a box wall given by its axis, for walls that are not
// elements of a model (generated grids); none where an element would give
// none.
std::optional<JoinedWall> plain_join_wall(ElementId id, JoinPoint start, JoinPoint end,
                                          double thickness, double base, double top);

}  // namespace dorvek
