#pragma once

// An element's triangles as a saved file gives them back: the reader may
// order and share the vertices otherwise than the writer was given them,
// so triangles are compared by their corner positions.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "src/model/native_mesh.hpp"

namespace dorvek::test {

using Triangle = std::array<std::array<float, 3>, 3>;

// An element's triangles by their corner positions, each triangle turned
// to start at its smallest corner (the winding kept), sorted.
inline std::vector<Triangle> triangles_of(const NativeMesh& mesh) {
  std::vector<Triangle> out;
  out.reserve(mesh.triangles.size());
  for (const auto& t : mesh.triangles) {
    Triangle tri{mesh.positions[t[0]], mesh.positions[t[1]], mesh.positions[t[2]]};
    const auto first = std::min_element(tri.begin(), tri.end()) - tri.begin();
    std::rotate(tri.begin(), tri.begin() + first, tri.end());
    out.push_back(tri);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline bool same_triangles(const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) {
        const float x = a[i][c][k], y = b[i][c][k];
        if (std::abs(x - y) >
            4 * std::numeric_limits<float>::epsilon() * std::max({1.0f, std::abs(x), std::abs(y)}))
          return false;
      }
  return true;
}

}  // namespace dorvek::test
