#pragma once

// The CPU scene of the 3D view: every distinct mesh once, one placement
// (`Instance`) per element that shows it, vertex colours from the material
// classification, and one slot per element through which the renderer's
// per-element flags and picks go. Built when the model or the view's
// element set changes, handed to the GPU upload and dropped.
//
// Record layouts are the GPU's (little-endian, tightly packed): `VertexIn`
// 28 bytes, `Instance` 52 bytes. Indices stay local to their mesh; the
// build checks every triangle and edge index against its mesh's vertex
// count, so the upload may rely on them.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

struct VertexIn {
  float pos[3];
  float normal[3];
  std::uint32_t color;  // RGBA, red in the lowest byte
};
static_assert(sizeof(VertexIn) == 28);

struct Instance {
  float x[3], y[3], z[3];  // the placement's axis columns
  float origin[3];         // translation minus the scene origin
  std::uint32_t slot;
};
static_assert(sizeof(Instance) == 52);

struct SceneMesh {
  std::uint32_t vertex_start = 0;
  std::uint32_t index_start = 0;
  std::uint32_t index_count = 0;  // opaque triangle indices
  std::uint32_t edge_start = 0;
  std::uint32_t edge_count = 0;  // u32 edge indices, two per edge
  std::uint32_t instance_start = 0;
  std::uint32_t instance_count = 0;
  std::uint32_t clear_index_start = 0;
  std::uint32_t clear_index_count = 0;
  bool solid = false;  // closed: takes part in the section-box caps
};

struct Scene3d {
  std::vector<VertexIn> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<std::uint32_t> edges;
  std::vector<Instance> instances;
  std::vector<SceneMesh> meshes;
  std::uint32_t slot_count = 0;
  // Meshes left out because a triangle or edge index lay past their
  // vertices (a damaged file): never uploaded, never read out of bounds.
  std::uint32_t index_errors = 0;

  std::uint32_t mesh_vertex_count(std::size_t mesh) const;
  std::uint64_t byte_size() const;
};

// Feature edges of mesh k as vertex index pairs local to that mesh; may be
// shorter than the mesh list (later meshes have no edges).
using PlanEdgeCache = std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>;

// Fills state.element_slots afresh; reads the wall solids and element ids.
Scene3d build_scene3d(const SceneModel& model, View3dState& state, const PlanEdgeCache& plan_edges);

bool mesh_is_closed_solid(std::span<const float> positions, std::span<const std::uint32_t> indices);

// The drawn edges of every mesh (derive_mesh_edges), derived in parallel.
PlanEdgeCache plan_edges_for(const quelmar::ModelGeometry& geometry);

}  // namespace dorvek
