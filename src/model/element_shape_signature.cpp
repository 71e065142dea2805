/*
 * Places every triangle through its part's transform, turns the corners into integers and sorts,
 * so that equal shapes compare equal as plain lists. One unreadable part or corner discards the
 * whole signature, while an element without parts gets an empty one.
 */
#include "src/model/element_shape_signature.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {

std::optional<std::vector<ShapeTriangle>> element_shape_signature(const Model& model,
                                                                  const Element& element) {
  constexpr double kTenthsOfMmPerFoot = 304.8 * 10;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  std::vector<ShapeTriangle> out;
  for (const MeshPlacement& part : element.parts) {
    const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
    if (mesh == nullptr || mesh->indices.size() % 3 != 0) return std::nullopt;
    const auto& t = part.transform;
    for (std::size_t i = 0; i < mesh->indices.size(); i += 3) {
      std::array<std::array<std::int64_t, 3>, 3> corners{};
      for (int c = 0; c < 3; ++c) {
        const std::size_t v = mesh->indices[i + static_cast<std::size_t>(c)];
        if (v * 3 + 2 >= mesh->positions.size()) return std::nullopt;
        const double x = mesh->positions[v * 3], y = mesh->positions[v * 3 + 1],
                     z = mesh->positions[v * 3 + 2];
        const double p[3] = {t[0] * x + t[3] * y + t[6] * z + t[9],
                             t[1] * x + t[4] * y + t[7] * z + t[10],
                             t[2] * x + t[5] * y + t[8] * z + t[11]};
        for (int k = 0; k < 3; ++k) {
          // Subtracting the low corner first cancels the element's position: a corner 1.5 ft from
          // it gives 4572 wherever the element stands.
          const double q =
              std::round((p[k] - element.lo[static_cast<std::size_t>(k)]) * kTenthsOfMmPerFoot);
          // Must come before the cast, which is undefined for values outside 64 bits; a value that
          // is not a number fails here as well.
          if (!(std::fabs(q) < kLimit)) return std::nullopt;
          corners[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] =
              static_cast<std::int64_t>(q);
        }
      }
      // Sorting also drops the winding, so a triangle facing the other way gives the same nine
      // numbers.
      std::sort(corners.begin(), corners.end());
      ShapeTriangle triangle{};
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < 3; ++k) triangle[c * 3 + k] = corners[c][k];
      out.push_back(triangle);
    }
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

}  // namespace dorvek
