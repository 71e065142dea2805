#pragma once

// Record utilities the native writers of roofs, DirectShapes and grids use
// while they build record edits: a prototype hip roof's plan point carried
// onto a new rectangle, the pointers to a DirectShape's mesh objects, and
// the positions of the plane objects of a decoded record.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Two rectangles in plan, feet: the prototype's minimum corner and size,
// and the target's.
struct HipRoofPlanFrame {
  std::array<double, 2> prototype_min{}, prototype_size{};
  std::array<double, 2> target_min{}, target_size{};
};

// A point keeps its distance from the rectangle side (minimum, middle or
// maximum) it sits on; z stays. "invalid hip roof plan point" for a value
// that is not three finite numbers, "degenerate hip roof plan frame" for a
// prototype side that is not a positive finite length (it would write NaN),
// else the point writer's text.
std::expected<void, std::string> map_hip_roof_plan_point(const HipRoofPlanFrame& frame,
                                                         ArchiveValue& value);

// One `Ptr` per index i in [start, end): index i - base + 4, the tag of
// "GPolyMesh". MalformedData "missing DirectShape schema class GPolyMesh"
// when the table lacks it; an empty range never looks.
RvtResult<std::vector<ArchiveValue>> poly_mesh_pointers(const ClassTable& table,
                                                        std::uint32_t start, std::uint32_t end,
                                                        std::uint8_t base);

// The numbers (counted from `first`) of the objects of class "Plane".
std::vector<std::uint64_t> plane_object_positions(std::span<const ObjectEntry> objects,
                                                  const ClassTable& table, std::uint64_t first);

}  // namespace quelmar
