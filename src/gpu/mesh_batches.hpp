#pragma once

// How the 3D scene is cut into GPU batches, decided on the CPU without any
// graphics call so that it can be tested alone: consecutive meshes share one
// packed batch while their vertices, indices, edges and instances fit the
// device's largest buffer; a mesh that alone does not fit is split into
// pieces that each carry only the vertices their primitives use.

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
  static BatchCapacity of(const GpuLimits& limits);
};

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

using BatchPlan = std::variant<PackedPlan, SplitPlan>;

struct BatchPlans {
  std::vector<BatchPlan> batches;
  // Meshes left out: a range outside the scene's arrays or an index past the
  // mesh's own vertices. Never read, never drawn.
  std::uint32_t errors = 0;
};

BatchPlans plan_mesh_batches(const Scene3d& scene, const BatchCapacity& capacity);

}  // namespace dorvek
