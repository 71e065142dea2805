#pragma once

// Small synthetic models for the 3D view's tests and benchmarks: unit-free
// boxes placed by elements, built with the geometry model's own mesh writer.

#include <cstdint>
#include <memory>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/view3d/scene_input.hpp"

namespace dorvek::test_models {

// A closed box from lo to hi: 24 vertices (own normals per face), 12 triangles.
inline quelmar::GeometryMesh box_mesh(const quelmar::Vec3& lo, const quelmar::Vec3& hi,
                                      std::int64_t material = -1) {
  quelmar::GeometryMesh mesh;
  mesh.start_material_run(material);
  const auto face = [&](int axis, bool high) {
    quelmar::Vec3 n{0, 0, 0};
    n[axis] = high ? 1 : -1;
    const int p = (axis + 1) % 3, q = (axis + 2) % 3;
    const std::uint32_t base = mesh.vertex_count();
    const double pq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : pq) {
      quelmar::Vec3 v{};
      v[axis] = high ? hi[axis] : lo[axis];
      v[p] = c[0] ? hi[p] : lo[p];
      v[q] = c[1] ? hi[q] : lo[q];
      mesh.push_vertex(v, n);
    }
    // Wind outwards: (p, q) is right-handed with +axis.
    if (high)
      mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else
      mesh.indices.insert(mesh.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  };
  for (int axis = 0; axis < 3; ++axis) {
    face(axis, false);
    face(axis, true);
  }
  return mesh;
}

struct PlacedBox {
  std::int64_t id;
  quelmar::Vec3 lo, hi;
  std::int64_t material = -1;
};

// One mesh per box, each placed once by its element at the identity.
inline std::shared_ptr<quelmar::ModelGeometry> boxes_geometry(const std::vector<PlacedBox>& boxes) {
  auto g = std::make_shared<quelmar::ModelGeometry>();
  for (const auto& b : boxes) {
    const auto mesh_index = static_cast<std::uint32_t>(g->meshes.size());
    g->meshes.push_back(box_mesh(b.lo, b.hi, b.material));
    g->instances[b.id].push_back({mesh_index, quelmar::Transform::identity()});
  }
  return g;
}

inline SceneModel boxes_model(const std::vector<PlacedBox>& boxes) {
  return scene_input_from_geometry(boxes_geometry(boxes));
}

}  // namespace dorvek::test_models
