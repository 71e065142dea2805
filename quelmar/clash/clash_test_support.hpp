#pragma once

// Small geometry models for the clash tests: closed boxes placed by
// scale-and-move transforms of one unit cube mesh.

#include <cstdint>
#include <limits>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar::clash_test {

// The unit cube 0..1 on each axis, 12 triangles wound outwards.
inline GeometryMesh unit_cube() {
  GeometryMesh mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.positions.insert(mesh.positions.end(),
                          {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    mesh.normals.insert(mesh.normals.end(), {0, 0, 0});
  }
  mesh.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return mesh;
}

// Box from lo to hi, placed as a scaled and moved unit cube (mesh 0).
inline MeshInstance box_instance(const Vec3& lo, const Vec3& hi) {
  MeshInstance instance;
  instance.mesh_index = 0;
  instance.transform.basis_x = {hi[0] - lo[0], 0, 0};
  instance.transform.basis_y = {0, hi[1] - lo[1], 0};
  instance.transform.basis_z = {0, 0, hi[2] - lo[2]};
  instance.transform.origin = lo;
  return instance;
}

struct BoxModel {
  ModelGeometry geometry;
  BoxModel() { geometry.meshes.push_back(unit_cube()); }
  BoxModel& box(std::int64_t id, const Vec3& lo, const Vec3& hi) {
    geometry.instances[id].push_back(box_instance(lo, hi));
    return *this;
  }
};

}  // namespace quelmar::clash_test
