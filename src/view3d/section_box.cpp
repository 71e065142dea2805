/*
 * Converts a section box between its forms: an oriented box with local extents, a matrix to the
 * unit cube, corner and face points, and six cap planes. Points go from box-local to scene space
 * by rotation and then by adding the centre, and the clip matrix undoes this in reverse. The caps
 * are derived from the matrix alone, by mapping unit-cube corners back. Saved boxes are checked in
 * 64 bits and recentred before being narrowed.
 */
#include "src/view3d/section_box.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

namespace dorvek {

namespace {

// The vector holds angles in z, y, x order, so r.x turns about z. In the product the x turn acts
// on a point first and the z turn last.
glm::quat box_quaternion(const glm::vec3& r) {
  const glm::quat qz = glm::angleAxis(r.x, glm::vec3(0, 0, 1));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qx = glm::angleAxis(r.z, glm::vec3(1, 0, 0));
  return qz * qy * qx;
}

}  // namespace

glm::mat3 SectionBox::rotation_matrix() const { return glm::mat3_cast(box_quaternion(rotation)); }

glm::mat4 SectionBox::clip_matrix() const {
  // The floor keeps the division finite for a flat or inverted box.
  const glm::vec3 e = glm::max(max - min, glm::vec3(0.001f));
  const glm::mat4 scale = glm::scale(glm::mat4(1.0f), 1.0f / e);
  const glm::mat4 to_min = glm::translate(glm::mat4(1.0f), -min);
  const glm::mat4 unrotate = glm::mat4_cast(glm::conjugate(box_quaternion(rotation)));
  const glm::mat4 to_centre = glm::translate(glm::mat4(1.0f), -centre);
  // Read from right to left. With centre x = 10, no rotation and extents -2 to 2, the point x = 11
  // becomes 1, then 3, then 3 / 4 = 0.75. The conjugate undoes the rotation because the quaternion
  // has unit length.
  return scale * to_min * unrotate * to_centre;
}

// For bits = 5 (binary 101) this takes max x, min y and max z.
glm::vec3 SectionBox::corner(unsigned bits) const {
  const glm::vec3 local((bits & 1) ? max.x : min.x, (bits & 2) ? max.y : min.y,
                        (bits & 4) ? max.z : min.z);
  return centre + rotation_matrix() * local;
}

glm::vec3 SectionBox::face_center(unsigned face) const {
  if (face > 5) std::abort();  // a face index is always 0..5
  glm::vec3 local = (min + max) * 0.5f;
  const unsigned axis = face / 2;
  local[axis] = (face % 2 == 0) ? min[axis] : max[axis];
  return centre + rotation_matrix() * local;
}

std::array<Cap, 6> section_box_caps(const glm::mat4& clip) {
  const glm::mat4 inv = glm::inverse(clip);
  const auto at = [&](const glm::vec3& unit) { return glm::vec3(inv * glm::vec4(unit, 1.0f)); };
  const glm::vec3 centre = at(glm::vec3(0.5f));
  std::array<Cap, 6> caps{};
  for (int i = 0; i < 6; ++i) {
    // k is the face's axis and p, q the other two in cyclic order: face 3 gives k = 1, p = 2, q =
    // 0 on the maximum side.
    const int k = i / 2, p = (k + 1) % 3, q = (k + 2) % 3;
    const float side = static_cast<float>(i % 2);
    std::array<glm::vec3, 4> c{};
    const float pq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int j = 0; j < 4; ++j) {
      glm::vec3 unit(0.0f);
      unit[k] = side;
      unit[p] = pq[j][0];
      unit[q] = pq[j][1];
      c[j] = at(unit);
    }
    glm::vec3 n = glm::cross(c[1] - c[0], c[3] - c[0]);
    const float len = glm::length(n);
    // A face with no area gets a zero normal instead of a division by zero.
    n = (len > 0.0f && std::isfinite(len)) ? n / len : glm::vec3(0.0f);
    // Both faces of an axis use the same corner order, so their raw normals point the same way;
    // comparing with the box centre turns each one outward. Points outside a face then give a
    // positive plane value.
    if (glm::dot(c[0] - centre, n) < 0.0f) n = -n;
    caps[i].plane = glm::vec4(n, -glm::dot(n, c[0]));
    for (int j = 0; j < 4; ++j) caps[i].corners[j] = glm::vec4(c[j], 1.0f);
  }
  return caps;
}

std::optional<SectionBox> section_box_from_oriented_bounds(
    const std::array<double, 3>& scene_origin, const SavedSectionBox& saved) {
  using D3 = glm::dvec3;
  const D3 b0(saved.basis[0][0], saved.basis[0][1], saved.basis[0][2]);
  const D3 b1(saved.basis[1][0], saved.basis[1][1], saved.basis[1][2]);
  const D3 b2(saved.basis[2][0], saved.basis[2][1], saved.basis[2][2]);
  // This must precede the tolerance tests: comparisons with NaN are false, so a NaN axis would
  // slip past them.
  for (const auto& axis : saved.basis)
    for (double v : axis)
      if (!std::isfinite(v)) return std::nullopt;
  constexpr double tol = 0.000001;
  if (std::abs(glm::dot(b0, b0) - 1) > tol || std::abs(glm::dot(b0, b1)) > tol ||
      std::abs(glm::dot(b0, b2)) > tol || std::abs(glm::dot(b1, b2)) > tol ||
      std::abs(glm::dot(b1, b1) - 1) > tol || std::abs(glm::dot(b2, b2) - 1) > tol)
    return std::nullopt;
  // A mirrored basis passes the orthonormal test but has triple product -1, and no rotation can
  // represent it.
  if (!(glm::dot(glm::cross(b1, b2), b0) > 0)) return std::nullopt;

  const D3 lo(saved.lo[0], saved.lo[1], saved.lo[2]);
  const D3 hi(saved.hi[0], saved.hi[1], saved.hi[2]);
  // Extents are made symmetric about the centre: lo 2 and hi 10 give half 4 and local 6, so the
  // box runs from -4 to 4 and its centre moves 6 along that axis.
  const D3 half = (hi - lo) / 2.0;
  const D3 local = lo + half;
  const D3 origin(saved.origin[0], saved.origin[1], saved.origin[2]);
  const D3 so(scene_origin[0], scene_origin[1], scene_origin[2]);
  const glm::vec3 centre(origin + b0 * local.x + b1 * local.y + b2 * local.z - so);
  const glm::vec3 half_f(half);
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(centre[i]) || !std::isfinite(half_f[i]) || !(half_f[i] > 0.0f))
      return std::nullopt;

  const glm::dquat q = glm::normalize(glm::quat_cast(glm::dmat3(b0, b1, b2)));
  // Intrinsic Z-Y-X angles, so that Rz(a) · Ry(b) · Rx(c) reproduces q.
  const double a = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
  // Rounding can push the sine slightly past 1, where asin returns NaN.
  const double sb = std::clamp(2 * (q.w * q.y - q.z * q.x), -1.0, 1.0);
  const double b = std::asin(sb);
  const double c = std::atan2(2 * (q.w * q.x + q.y * q.z), 1 - 2 * (q.x * q.x + q.y * q.y));

  SectionBox box;
  box.centre = centre;
  box.rotation = glm::vec3(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
  box.min = -half_f;
  box.max = half_f;
  return box;
}

}  // namespace dorvek
