#pragma once

// Small hand-made models for the plan view's tests: boxes (walls, slabs)
// placed on levels, with their meshes in the model's geometry catalogue.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek::plan_test {

// A closed box of 12 triangles, each face with its own four corners.
inline quelmar::GeometryMesh box_mesh(std::array<double, 3> lo, std::array<double, 3> hi) {
  quelmar::GeometryMesh m;
  const auto corner = [&](int bits) {
    return quelmar::Vec3{bits & 1 ? hi[0] : lo[0], bits & 2 ? hi[1] : lo[1],
                         bits & 4 ? hi[2] : lo[2]};
  };
  // Faces as corner bit masks, wound outwards.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const quelmar::Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                    {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; ++f) {
    const std::uint32_t base = m.vertex_count();
    for (int k = 0; k < 4; ++k) m.push_vertex(corner(faces[f][k]), normals[f]);
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
  }
  return m;
}

struct BoxElement {
  std::int64_t id = 0;
  std::array<double, 3> lo{}, hi{};  // feet
  std::string ifc = "IFCWALL";
  bool wall = true;
};

// One mesh per element, placed by the identity; two levels at 0 and 10 ft.
inline Model boxes_model(const std::vector<BoxElement>& boxes) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  Model model;
  for (const BoxElement& b : boxes) {
    Element e(b.id, {MeshPlacement{static_cast<std::uint32_t>(geometry->meshes.size())}});
    geometry->meshes.push_back(box_mesh(b.lo, b.hi));
    e.ifc = b.ifc;
    e.lo = {b.lo[0], b.lo[1], b.lo[2]};
    e.hi = {b.hi[0], b.hi[1], b.hi[2]};
    if (b.wall) {
      const bool along_x = b.hi[0] - b.lo[0] >= b.hi[1] - b.lo[1];
      const double mid = along_x ? (b.lo[1] + b.hi[1]) / 2 : (b.lo[0] + b.hi[0]) / 2;
      WallLine w;
      w.start = along_x ? Point3d{b.lo[0], mid, b.lo[2]} : Point3d{mid, b.lo[1], b.lo[2]};
      w.end = along_x ? Point3d{b.hi[0], mid, b.lo[2]} : Point3d{mid, b.hi[1], b.lo[2]};
      w.height = b.hi[2] - b.lo[2];
      w.thickness = along_x ? b.hi[1] - b.lo[1] : b.hi[0] - b.lo[0];
      e.wall_line = w;
    }
    model.elements.emplace(b.id, std::move(e));
  }
  model.catalog.geometry = geometry;
  model.levels = {{0, "Уровень 1", 0.0}, {1, "Уровень 2", 10.0}};
  return model;
}

}  // namespace dorvek::plan_test
