#pragma once

// One triangle mesh of the geometry model, in the frame of the graphics it
// came from (feet). Vertices are never shared between triangles of a
// faceted mesh, so normals can be per corner; faces that came from curved
// boundary-representation faces remember their vertex range and outline so
// that viewers can draw their true edges instead of every triangle edge.
//
// Invariants kept by the operations below (and relied on by the snapshot,
// the 3D view and the exporters):
// - `normals` is exactly as long as `positions` (three floats per vertex);
// - `indices` holds whole triangles, each index below the vertex count,
//   wound so that (p1 − p0) × (p2 − p0) points to the side the normals do;
// - `material_runs` ascend by first vertex, and consecutive runs differ in
//   material;
// - `analytic_faces` ascend and do not overlap.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/base/shared_list.hpp"
#include "quelmar/grep_mesh/material_runs.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

struct AnalyticFace {
  // Vertex index pairs (a, b), a < b, strictly ascending: the face's outline.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> boundary_edges;
  std::uint32_t vertex_start = 0;
  std::uint32_t vertex_end = 0;  // exclusive

  friend bool operator==(const AnalyticFace&, const AnalyticFace&) = default;
};

// Room for `extra` more items. Meshes grow face by face, so an exact
// reservation per face would move the whole mesh on every face (quadratic
// copying, and the old and new buffers both held meanwhile): the room at
// least doubles instead, as the vector's own growth does.
template <class T>
void reserve_more(std::vector<T>& items, std::size_t extra) {
  const std::size_t needed = items.size() + extra;
  if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
}

template <class T>
void reserve_more(SharedList<T>& items, std::size_t extra) {
  reserve_more(items.edit(), extra);
}

struct GeometryMesh {
  std::vector<float> positions;  // x, y, z per vertex
  // Shared between the meshes that have them alike (share_alike_lists): the
  // copies of one element, moved aside, differ in their positions alone.
  SharedList<float> normals;  // x, y, z per vertex; unit length or zero
  SharedList<std::uint32_t> indices;
  MaterialRuns material_runs;
  std::vector<AnalyticFace> analytic_faces;

  std::uint32_t vertex_count() const { return static_cast<std::uint32_t>(positions.size() / 3); }
  std::size_t triangle_count() const { return indices.size() / 3; }
  bool empty() const { return positions.empty() && indices.empty(); }
  void clear();
  // Gives back the room the vectors grew into: a mesh kept for the rest of a
  // scan holds its own size, not up to twice it.
  void shrink_to_fit();

  // Room for `vertices` more vertices and `indices` more indices, for a
  // caller that knows what it will append: exactly that into an empty mesh,
  // as `reserve_more` into one that already holds something.
  void reserve_for(std::size_t vertices, std::size_t indices);
  // Starts a run unless the last run already has this material. Inline:
  // every face drawn asks it, and out of line the call cost a wall's face
  // some twenty instructions more than the test.
  void start_material_run(std::int64_t material_id) {
    if (!material_runs.empty() && material_runs.back().material_id == material_id) return;
    material_runs.push_back({vertex_count(), material_id});
  }
  // Appends one vertex; both vectors are rounded to the nearest float.
  void push_vertex(const Vec3& point, const Vec3& normal);
  // Appends a vertex for each of `points`, as `push_vertex` does, with
  // `normal` for all of them or the normal of the same place in `normals`:
  // a face's vertices at once, not each grown on its own.
  void push_vertices(std::span<const Vec3> points, const Vec3& normal);
  void push_vertices(std::span<const Vec3> points, std::span<const Vec3> normals);
  void push_analytic_face(AnalyticFace face);
  // Appends `other` mapped through `transform`: positions as points,
  // normals as directions renormalised (the basis itself, no inverse
  // transpose), indices and analytic faces moved past this mesh's vertices,
  // runs merged where the material continues, winding reversed when the
  // transform mirrors.
  void append_transformed(const GeometryMesh& other, const Transform& transform);
  // Appends `other` as it is: the same as appending under the identity but
  // bit for bit (no arithmetic on positions or normals).
  void append(const GeometryMesh& other);

  friend bool operator==(const GeometryMesh&, const GeometryMesh&) = default;

 private:
  void append_runs_and_faces(const GeometryMesh& other);
};

}  // namespace quelmar
