#pragma once

// The few vector operations the IFC geometry readers share, on the plain
// coordinate triples they read (no vector library type, so that a reader's
// arithmetic is exactly what it writes down).

#include <cmath>

#include "src/model/ifc_import/ifc_placement.hpp"

namespace dorvek::ifc_vec {

inline IfcVec3 add(const IfcVec3& a, const IfcVec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline IfcVec3 sub(const IfcVec3& a, const IfcVec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline IfcVec3 scale(const IfcVec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const IfcVec3& a, const IfcVec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline IfcVec3 cross(const IfcVec3& a, const IfcVec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Multiplied by 1/|v| when that is a finite number above zero, else zero.
inline IfcVec3 normalised_or_zero(const IfcVec3& v) {
  const double r = 1.0 / std::sqrt(dot(v, v));
  if (!std::isfinite(r) || !(r > 0)) return {0, 0, 0};
  return scale(v, r);
}

}  // namespace dorvek::ifc_vec
