#pragma once

// The few vector operations the meshing code needs on `Vec3` (feet, 64-bit).
// In their own namespace so that they never meet another library's `dot`.

#include <cmath>

#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar::vec {

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scale(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
inline double distance(const Vec3& a, const Vec3& b) { return length(sub(a, b)); }
// Divided by its length when the squared length is above zero; else as is.
inline Vec3 normalised(const Vec3& a) {
  const double sq = dot(a, a);
  if (!(sq > 0)) return a;
  return scale(a, 1 / std::sqrt(sq));
}

}  // namespace quelmar::vec
