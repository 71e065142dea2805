/*
 * Converts a placement to and from its twelve stored numbers, tests it against the identity and
 * combines placements. Composing goes through the same inline apply functions that move vertices,
 * so a composed placement agrees with applying child and parent in turn, up to rounding.
 */
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

std::array<double, 12> Transform::to_array() const {
  return {basis_x[0], basis_x[1], basis_x[2], basis_y[0], basis_y[1], basis_y[2],
          basis_z[0], basis_z[1], basis_z[2], origin[0],  origin[1],  origin[2]};
}

Transform Transform::from_array(const std::array<double, 12>& n) {
  return {{n[0], n[1], n[2]}, {n[3], n[4], n[5]}, {n[6], n[7], n[8]}, {n[9], n[10], n[11]}};
}

// Compared as doubles: a stored -0.0 still counts as zero, while one NaN makes the answer false.
bool Transform::is_identity() const { return *this == identity(); }

double Transform::determinant() const {
  const Vec3 c{basis_x[1] * basis_y[2] - basis_x[2] * basis_y[1],
               basis_x[2] * basis_y[0] - basis_x[0] * basis_y[2],
               basis_x[0] * basis_y[1] - basis_x[1] * basis_y[0]};
  return c[0] * basis_z[0] + c[1] * basis_z[1] + c[2] * basis_z[2];
}

Transform Transform::compose(const Transform& parent, const Transform& child) {
  // The child's basis vectors are directions and must not pick up the parent's origin. A parent
  // moved by (10, 0, 0) and a child origin of (1, 0, 0) give an origin of (11, 0, 0).
  return {parent.apply_direction(child.basis_x), parent.apply_direction(child.basis_y),
          parent.apply_direction(child.basis_z), parent.apply_point(child.origin)};
}

}  // namespace quelmar
