#pragma once

// The two-dimensional profiles of IFC extrusions and the plane curves that
// bound them, read into point loops in the file's length units. Curved parts
// become polygons with fixed point counts (16 for circle profiles, 20 for
// circles, 9 for a three-point arc), whatever their size.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/model/ifc_import/ifc_mesh_basics.hpp"
#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {

// `outer` has at least 3 points, none closer than 1e-5 to the one before,
// and runs counter-clockwise; holes run clockwise.
struct IfcProfile {
  std::vector<IfcPoint2> outer;
  std::vector<std::vector<IfcPoint2>> holes;
};

// Curves refer to curves (trimmed, composite): a file whose references form a
// cycle or fan out to the same curves again and again must not exhaust the
// stack or the time. Past this depth, or this many curve visits in one read,
// the curve reads as nothing.
inline constexpr unsigned kMaxIfcCurveDepth = 32;
inline constexpr unsigned kMaxIfcCurveVisits = 4096;
// A curve with more points than this reads as nothing.
inline constexpr std::size_t kMaxIfcCurvePoints = 1'000'000;

std::optional<IfcProfile> ifc_read_profile(const StepFile& file, std::uint32_t id);
std::vector<IfcPoint2> ifc_curve_points_2d(const StepFile& file, std::uint32_t id);
std::vector<IfcPoint2> ifc_arc_through_points(const IfcPoint2& p1, const IfcPoint2& p2,
                                              const IfcPoint2& p3);
std::vector<IfcPoint2> ifc_read_point_list_2d(const StepFile& file, std::uint32_t id);
// Half the sum of x_i·y_(i+1) − x_(i+1)·y_i; positive when counter-clockwise.
double polygon_signed_area(std::span<const IfcPoint2> loop);

}  // namespace dorvek
