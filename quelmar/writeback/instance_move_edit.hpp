#pragma once

// Moving, rotating, placing and copying a free-standing family instance in
// plan: one rigid motion applied to its three records. The element pass
// rewrites the placement (transform, origin, reference direction), the
// graphics pass the graphics placement and boxes, the header pass the header
// box; the element pass runs first and hands the instance's old placement to
// the others through a shared cell. Hosted, line-based, nested and grouped
// instances, instances with graphics of their own, in-place families and
// instances of host-system categories need Revit and are refused; so are
// motions that are not finite. DirectShape elements are refused until their
// own move writer is there.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/writeback/instance_record_values.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// Row-major, world = M * local: the layout of `InstanceTransform::matrix`.
using InstanceMatrix = std::array<double, 9>;

inline constexpr InstanceMatrix kIdentityMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// R × M.
InstanceMatrix compose_rotation(const InstanceMatrix& r, const InstanceMatrix& m);
// A turn of `angle_radians` counter-clockwise about the vertical axis.
InstanceMatrix vertical_rotation(double angle_radians);

// x moves to pivot + R·(x − pivot) + translation; without a pivot each pass
// uses the instance's own old origin.
struct InstanceMove {
  InstanceMatrix matrix = kIdentityMatrix;
  std::optional<Point3> pivot;
  Point3 translation{};

  // Unless the matrix is exactly the identity (a NaN rotates).
  bool rotates() const;
  bool finite() const;
};

Point3 rotate_about_pivot(const InstanceMove& move, const Point3& pivot, const Point3& x);

// The box of the moved instance: shifted without rotation, else the box in
// the instance's own frame carried by the new placement, else the box of
// the eight moved corners. An empty box (min x > max x) stays.
Box3 moved_box(const Box3& box, const InstanceTransform& old_transform, const InstanceMove& move);

// Header, element and graphics edits under `label`. Refusals: the move
// guard's, "the motion is not finite", "a DirectShape moves only through its
// own writer, which is not available here", "instance graphics hold
// geometry of their own: moving them needs Revit", "instance graphics hold
// {class}: moving them needs Revit", "unexpected m_bBox", "graphics placement
// differs from the element's", "element record not read", "element header
// without category", "element of an in-place family: moving it needs Revit",
// "{category} instances belong to their host system: moving them needs
// Revit", "unexpected header box", and the value writers'.
std::vector<RecordEdit> instance_move_record_edit(std::uint64_t element_id,
                                                  const std::string& label,
                                                  const InstanceMove& move);

}  // namespace quelmar
