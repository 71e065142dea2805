#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

std::array<double, 12> Transform::to_array() const {
  return {basis_x[0], basis_x[1], basis_x[2], basis_y[0], basis_y[1], basis_y[2],
          basis_z[0], basis_z[1], basis_z[2], origin[0],  origin[1],  origin[2]};
}

Transform Transform::from_array(const std::array<double, 12>& n) {
  return {{n[0], n[1], n[2]}, {n[3], n[4], n[5]}, {n[6], n[7], n[8]}, {n[9], n[10], n[11]}};
}

bool Transform::is_identity() const { return *this == identity(); }

Vec3 Transform::apply_direction(const Vec3& d) const {
  Vec3 out{};
  for (int i = 0; i < 3; ++i) out[i] = d[0] * basis_x[i] + d[1] * basis_y[i] + d[2] * basis_z[i];
  return out;
}

Vec3 Transform::apply_point(const Vec3& p) const {
  Vec3 out = apply_direction(p);
  for (int i = 0; i < 3; ++i) out[i] += origin[i];
  return out;
}

double Transform::determinant() const {
  const Vec3 c{basis_x[1] * basis_y[2] - basis_x[2] * basis_y[1],
               basis_x[2] * basis_y[0] - basis_x[0] * basis_y[2],
               basis_x[0] * basis_y[1] - basis_x[1] * basis_y[0]};
  return c[0] * basis_z[0] + c[1] * basis_z[1] + c[2] * basis_z[2];
}

Transform Transform::compose(const Transform& parent, const Transform& child) {
  return {parent.apply_direction(child.basis_x), parent.apply_direction(child.basis_y),
          parent.apply_direction(child.basis_z), parent.apply_point(child.origin)};
}

}  // namespace quelmar
