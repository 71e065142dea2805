#pragma once

// How the 3D scene is cut into GPU batches, decided on the CPU without any
// graphics call so that it can be tested alone: consecutive meshes share one
// packed batch while their vertices, indices, edges and instances fit the
// device's largest buffer; a mesh that alone does not fit is split into
// pieces that each carry only the vertices their primitives use.

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "src/gpu/renderer3d.hpp"
#include "src/view3d/scene3d.hpp"

namespace dorvek {

struct BatchCapacity {
  std::uint64_t max_vertices = 0;
  std::uint64_t max_indices = 0;  // triangles and edges alike
  std::uint64_t max_instances = 0;
  std::uint64_t max_static_vertices = 0;
  bool static_allowed = false;  // the device's buffers hold at least 4096 bytes
  static BatchCapacity of(const GpuLimits& limits);
};

// A vertex baked into scene space with its element slot (32 bytes).
struct StaticVertexIn {
  float pos[3];
  float normal[3];
  std::uint32_t color;
  std::uint32_t slot;
};
static_assert(sizeof(StaticVertexIn) == 32);

struct Span32 {
  std::uint32_t start = 0, end = 0;  // [start, end)
  bool empty() const { return end <= start; }
  std::uint32_t size() const { return empty() ? 0 : end - start; }
};

// One mesh's draw inside a packed batch; starts are relative to the batch.
struct DrawRange {
  std::uint32_t base_vertex = 0;
  std::uint32_t index_start = 0, index_count = 0;
  std::uint32_t edge_start = 0, edge_count = 0;
  std::uint32_t instance_start = 0, instance_count = 0;
  std::uint32_t clear_index_start = 0, clear_index_count = 0;
  bool solid = false;
};

struct PackedPlan {
  Span32 vertices, indices, edges, instances;  // into the scene's arrays
  std::vector<DrawRange> ranges;
};

struct SplitPiecePlan {
  std::vector<std::uint32_t> scene_vertices;  // scene vertex index of each piece vertex
  std::vector<std::uint32_t> indices;         // into scene_vertices
};

struct SplitPlan {
  std::vector<SplitPiecePlan> faces, clear, edges;
  std::vector<Span32> instance_chunks;  // into the scene's instances
  bool solid = false;
};

// Meshes placed exactly once, baked into scene space so that they need no
// instance records and draw with one call per range. The index buffer holds
// four sections: opaque triangles of meshes that are not solid, opaque of
// solid ones, clear of solid ones, clear of the rest; so opaque faces, clear
// faces and every face of a solid (the cap count) are each one range.
struct StaticPlan {
  std::vector<std::uint32_t> meshes;  // scene mesh indices, in order
  std::uint32_t vertex_count = 0;
  std::array<std::uint32_t, 4> sections{};
  std::uint32_t edge_count = 0;
  Span32 opaque() const { return {0, sections[0] + sections[1]}; }
  Span32 solid() const { return {sections[0], sections[0] + sections[1] + sections[2]}; }
  Span32 clear() const {
    return {sections[0] + sections[1], sections[0] + sections[1] + sections[2] + sections[3]};
  }
};

struct StaticBatchData {
  std::vector<StaticVertexIn> vertices;
  std::vector<std::uint32_t> indices;  // the four sections, into `vertices`
  std::vector<std::uint32_t> edges;
};

// Places every vertex of the plan's meshes by its one instance (normals
// turned and renormalised, a zero normal stays zero), on all cores; the
// result does not depend on the thread count.
StaticBatchData bake_static_batch(const Scene3d& scene, const StaticPlan& plan);

using BatchPlan = std::variant<PackedPlan, SplitPlan, StaticPlan>;

struct BatchPlans {
  std::vector<BatchPlan> batches;
  // Meshes left out: a range outside the scene's arrays or an index past the
  // mesh's own vertices. Never read, never drawn.
  std::uint32_t errors = 0;
};

// Static mode (single-instance meshes baked) when the device allows it and
// at least 8 meshes are placed exactly once; otherwise every mesh is packed.
inline constexpr std::size_t kStaticModeMinMeshes = 8;
BatchPlans plan_mesh_batches(const Scene3d& scene, const BatchCapacity& capacity);

}  // namespace dorvek
