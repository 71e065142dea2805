#pragma once

// The description of one mesh-based DirectShape to write into a project:
// what the editor hands the DirectShape writers. Plain data, validated by
// the builders that read it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/access/param_value.hpp"

namespace quelmar {

struct DirectShapeRequest {
  std::optional<std::int64_t> level;     // the level the element belongs to
  std::optional<std::int64_t> material;  // the material of all its faces
  std::string name;                      // shown in messages only
  // (parameter id, value); stored in ascending id order, each id once.
  std::vector<std::pair<std::int64_t, ParamValue>> parameters;
  // Feet, the project's internal length unit. Vertices no triangle uses are
  // ignored.
  std::vector<std::array<float, 3>> vertices;
  // Indices into `vertices`; the corner order gives the facet's normal by
  // the right-hand rule.
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::int64_t category = 0;  // built-in category id
};

// Whether triangle `t` of `vertices` has no normal a facet could carry (its
// corners, as stored in single precision, on one line): such a triangle is
// refused by the writer, so a caller that builds requests from meshes read
// elsewhere leaves it out first. Indices are assumed valid.
inline bool is_degenerate_triangle(const std::vector<std::array<float, 3>>& vertices,
                                   const std::array<std::uint32_t, 3>& t) {
  double a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = double{vertices[t[1]][i]} - double{vertices[t[0]][i]};
    b[i] = double{vertices[t[2]][i]} - double{vertices[t[0]][i]};
  }
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  return !(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] >= 1e-24);
}

}  // namespace quelmar
