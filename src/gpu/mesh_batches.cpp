/*
 * Decides how a scene's meshes are divided among GPU buffers of limited size, and bakes the vertex
 * data for one kind of batch. Planning walks the meshes in order and gives each drawable one of
 * three fates: baked with other single-instance meshes, packed into a run that copies a contiguous
 * stretch of the scene's arrays, or split into pieces when it is too large alone. Plans hold only
 * ranges, counts and mesh numbers, so the scene must stay unchanged until they are used. Baking
 * then turns a static plan into world-placed vertices and batch-wide indices, in parallel.
 */
#include "src/gpu/mesh_batches.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <tbb/parallel_for.h>

namespace dorvek {

// Limits are counted in elements: the largest buffer divided by the size of one element, with 4
// bytes for an index.
BatchCapacity BatchCapacity::of(const GpuLimits& limits) {
  return {limits.max_buffer_size / sizeof(VertexIn), limits.max_buffer_size / 4,
          limits.max_buffer_size / sizeof(Instance),
          limits.max_buffer_size / sizeof(StaticVertexIn), limits.max_buffer_size >= 4096};
}

namespace {

// The result covers any gap in between: {10, 20} and {30, 40} give {10, 40}. Empty spans are
// passed over because their start means nothing and would otherwise stretch the result.
Span32 unite(const Span32& a, const Span32& b) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  return {std::min(a.start, b.start), std::max(a.end, b.end)};
}

struct MeshSpans {
  Span32 vertices, faces, clear, edges, instances;
  Span32 all_indices() const { return unite(faces, clear); }
};

MeshSpans spans_of(const Scene3d& scene, std::size_t m) {
  const SceneMesh& s = scene.meshes[m];
  MeshSpans out;
  out.vertices = {s.vertex_start, s.vertex_start + scene.mesh_vertex_count(m)};
  out.faces = {s.index_start, s.index_start + s.index_count};
  out.clear = {s.clear_index_start, s.clear_index_start + s.clear_index_count};
  out.edges = {s.edge_start, s.edge_start + s.edge_count};
  out.instances = {s.instance_start, s.instance_start + s.instance_count};
  return out;
}

// Every range inside the scene's arrays and every index below the mesh's
// vertex count: the GPU and the split path may then read without checks.
bool mesh_is_sound(const Scene3d& scene, std::size_t m, const MeshSpans& s) {
  // Checking start against end also turns down a range whose 32-bit sum wrapped round.
  const auto within = [](const Span32& r, std::size_t n) { return r.start <= r.end && r.end <= n; };
  if (m + 1 < scene.meshes.size() &&
      scene.meshes[m + 1].vertex_start < scene.meshes[m].vertex_start)
    return false;
  if (!within(s.vertices, scene.vertices.size()) || !within(s.faces, scene.indices.size()) ||
      !within(s.clear, scene.indices.size()) || !within(s.edges, scene.edges.size()) ||
      !within(s.instances, scene.instances.size()))
    return false;
  // Indices count from the mesh's own first vertex, so they are compared with its vertex count.
  // The range checks above must come first, since these loops read the lists through those ranges.
  const std::uint32_t n = s.vertices.size();
  const auto below = [&](const std::vector<std::uint32_t>& list, const Span32& r) {
    return std::all_of(list.begin() + r.start, list.begin() + r.end,
                       [&](std::uint32_t i) { return i < n; });
  };
  return below(scene.indices, s.faces) && below(scene.indices, s.clear) &&
         below(scene.edges, s.edges);
}

// Triangles and edges are held to the index limit separately. The sizes are those of the covering
// spans, gaps included.
bool fits(const MeshSpans& s, const BatchCapacity& c) {
  return s.vertices.size() <= c.max_vertices && s.all_indices().size() <= c.max_indices &&
         s.edges.size() <= c.max_indices && s.instances.size() <= c.max_instances;
}

// Cuts an index list into pieces that each carry their own vertex list, with indices renumbered to
// match. With room for 4 vertices and ample indices, triangles 0 1 2 and 2 1 3 share a piece of
// four vertices. Triangle 3 4 5 would add two more, so it opens a new piece, where it becomes 0 1
// 2. A vertex used on both sides of a cut is stored in both pieces.
std::vector<SplitPiecePlan> split_primitives(std::span<const std::uint32_t> list,
                                             std::uint32_t per_primitive,
                                             std::uint32_t vertex_start, const BatchCapacity& c) {
  std::vector<SplitPiecePlan> pieces;
  SplitPiecePlan piece;
  std::unordered_map<std::uint32_t, std::uint32_t> map;
  const auto close = [&] {
    if (!piece.scene_vertices.empty()) pieces.push_back(std::move(piece));
    piece = {};
    map.clear();
  };
  // Leftover indices that do not make a whole primitive are ignored.
  for (std::size_t p = 0; p + per_primitive <= list.size(); p += per_primitive) {
    const auto prim = list.subspan(p, per_primitive);
    bool joins = piece.indices.size() + per_primitive <= c.max_indices;
    // Exact counting is needed only near the limit: if all the corners would fit as new vertices,
    // no lookup is made.
    if (joins && piece.scene_vertices.size() + per_primitive > c.max_vertices) {
      std::uint64_t fresh = 0;
      for (const std::uint32_t i : prim) fresh += map.contains(i) ? 0 : 1;
      joins = !map.empty() && piece.scene_vertices.size() + fresh <= c.max_vertices;
    }
    if (!joins) close();
    for (const std::uint32_t i : prim) {
      const auto [it, inserted] =
          map.try_emplace(i, static_cast<std::uint32_t>(piece.scene_vertices.size()));
      if (inserted) piece.scene_vertices.push_back(vertex_start + i);
      piece.indices.push_back(it->second);
    }
  }
  close();
  return pieces;
}

SplitPlan split_mesh(const Scene3d& scene, const SceneMesh& mesh, const MeshSpans& s,
                     const BatchCapacity& c) {
  SplitPlan plan;
  plan.solid = mesh.solid;
  // With room for 100 instances, 250 of them become chunks of 100, 100 and 50.
  for (std::uint32_t i = s.instances.start; i < s.instances.end;) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(c.max_instances, s.instances.end - i));
    plan.instance_chunks.push_back({i, i + n});
    i += n;
  }
  const std::span<const std::uint32_t> indices(scene.indices);
  const std::span<const std::uint32_t> edges(scene.edges);
  plan.faces =
      split_primitives(indices.subspan(s.faces.start, s.faces.size()), 3, s.vertices.start, c);
  plan.clear =
      split_primitives(indices.subspan(s.clear.start, s.clear.size()), 3, s.vertices.start, c);
  plan.edges =
      split_primitives(edges.subspan(s.edges.start, s.edges.size()), 2, s.vertices.start, c);
  return plan;
}

DrawRange range_in_run(const SceneMesh& mesh, const PackedPlan& run) {
  // An empty list does not widen the run, so its start may lie below the run's. Clamping to 0
  // keeps the subtraction from wrapping; the count is 0 as well, so nothing is read there.
  const auto rel = [](std::uint32_t v, std::uint32_t base) { return v >= base ? v - base : 0u; };
  DrawRange r;
  // Indices stay relative to the mesh, so the draw adds this offset: a mesh starting at vertex 500
  // in a run starting at 300 gets 200.
  r.base_vertex = mesh.vertex_start - run.vertices.start;
  r.instance_start = rel(mesh.instance_start, run.instances.start);
  r.instance_count = mesh.instance_count;
  r.index_start = rel(mesh.index_start, run.indices.start);
  r.index_count = mesh.index_count;
  r.clear_index_start = rel(mesh.clear_index_start, run.indices.start);
  r.clear_index_count = mesh.clear_index_count;
  r.edge_start = rel(mesh.edge_start, run.edges.start);
  r.edge_count = mesh.edge_count;
  r.solid = mesh.solid;
  return r;
}

}  // namespace

// Returns the batches together with the number of meshes skipped as unsound. Two plans are open at
// once: the packed run, which has to follow the scene's order, and the static plan, which can
// gather meshes from anywhere because baking copies each one separately. Static mode is decided
// once for the whole scene, from the number of meshes with exactly one instance.
BatchPlans plan_mesh_batches(const Scene3d& scene, const BatchCapacity& c) {
  BatchPlans out;
  std::size_t single = 0;
  for (const SceneMesh& m : scene.meshes) single += m.instance_count == 1;
  const bool static_mode = c.static_allowed && single >= kStaticModeMinMeshes;
  StaticPlan baked;
  const auto flush_static = [&] {
    if (!baked.meshes.empty() && baked.vertex_count != 0)
      out.batches.emplace_back(std::move(baked));
    baked = {};
  };
  PackedPlan run;
  std::vector<std::size_t> members;
  const auto flush = [&] {
    if (!run.vertices.empty() && !run.instances.empty()) {
      // Ranges are worked out only when the run closes, because its starts can still move down
      // while meshes join. Meshes without instances may lie inside the run's data but get no
      // range.
      for (const std::size_t m : members)
        if (scene.meshes[m].instance_count != 0)
          run.ranges.push_back(range_in_run(scene.meshes[m], run));
      out.batches.emplace_back(std::move(run));
    }
    run = {};
    members.clear();
  };
  for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
    const MeshSpans s = spans_of(scene, m);
    if (!mesh_is_sound(scene, m, s)) {
      ++out.errors;
      continue;
    }
    const SceneMesh& mesh = scene.meshes[m];
    if (static_mode && mesh.instance_count == 0) continue;  // never drawn
    if (static_mode && mesh.instance_count == 1) {
      const std::uint64_t v = s.vertices.size(), t = mesh.index_count + mesh.clear_index_count,
                          e = s.edges.size();
      if (v <= c.max_static_vertices && t <= c.max_indices && e <= c.max_indices) {
        const std::uint64_t staged_t = std::uint64_t{baked.sections[0]} + baked.sections[1] +
                                       baked.sections[2] + baked.sections[3];
        // The open plan is closed before a mesh that would push its vertices, triangle indices or
        // edges over a limit, and the mesh then starts the next one.
        if (baked.vertex_count + v > c.max_static_vertices || staged_t + t > c.max_indices ||
            baked.edge_count + e > c.max_indices)
          flush_static();
        baked.meshes.push_back(static_cast<std::uint32_t>(m));
        baked.vertex_count += static_cast<std::uint32_t>(v);
        baked.edge_count += static_cast<std::uint32_t>(e);
        // The four sections are, in order, opaque non-solid, opaque solid, clear solid and clear
        // non-solid. This order makes the opaque indices, the solid ones and the clear ones each
        // one unbroken stretch.
        baked.sections[mesh.solid ? 1 : 0] += mesh.index_count;
        baked.sections[mesh.solid ? 2 : 3] += mesh.clear_index_count;
        // A packed run only joins neighbouring meshes: it must not span the
        // baked mesh's data.
        flush();
        continue;
      }
      // Too large to bake even alone, so it is split; the run is closed first so that it cannot
      // reach across this mesh.
      flush();
      out.batches.emplace_back(split_mesh(scene, mesh, s, c));
      continue;
    }
    MeshSpans joined;
    joined.vertices = unite(run.vertices, s.vertices);
    // The run keeps opaque and clear indices as one span. It is held in faces while clear stays
    // empty, so all_indices() returns it unchanged for the size check.
    joined.faces = unite(run.indices, s.all_indices());
    joined.edges = unite(run.edges, s.edges);
    joined.instances = unite(run.instances, s.instances);
    if (fits(joined, c)) {
      run.vertices = joined.vertices;
      run.indices = joined.faces;
      run.edges = joined.edges;
      run.instances = joined.instances;
      members.push_back(m);
      continue;
    }
    // The run cannot take this mesh. It is closed, and the mesh then either begins a new run or,
    // if too large by itself, is split.
    flush();
    if (!fits(s, c)) {
      if (scene.meshes[m].instance_count != 0)
        out.batches.emplace_back(split_mesh(scene, scene.meshes[m], s, c));
      continue;
    }
    run.vertices = s.vertices;
    run.indices = s.all_indices();
    run.edges = s.edges;
    run.instances = s.instances;
    members.push_back(m);
  }
  // Both open plans still hold their last meshes here; without these calls those would be lost.
  flush();
  flush_static();
  return out;
}

// Runs in two passes: a serial one hands every mesh its offsets, then a parallel one fills the
// slices without locks. The plan's totals size the outputs, so they must equal the sums over its
// meshes, and each mesh must have an instance to be placed by.
StaticBatchData bake_static_batch(const Scene3d& scene, const StaticPlan& plan) {
  // Where each mesh writes: disjoint slices of every output array.
  struct Slot {
    std::uint32_t vertex = 0, edge = 0;
    std::uint32_t opaque = 0, clear = 0;  // into the mesh's own sections
  };
  std::vector<Slot> slots(plan.meshes.size());
  // Each section starts where the one before ends: sizes 6, 3, 9 and 12 give starts 0, 6, 9 and
  // 18.
  std::array<std::uint32_t, 4> at{0, plan.sections[0], plan.sections[0] + plan.sections[1],
                                  plan.sections[0] + plan.sections[1] + plan.sections[2]};
  std::uint32_t vertex = 0, edge = 0;
  for (std::size_t i = 0; i < plan.meshes.size(); ++i) {
    const SceneMesh& mesh = scene.meshes[plan.meshes[i]];
    slots[i].vertex = vertex;
    slots[i].edge = edge;
    slots[i].opaque = at[mesh.solid ? 1 : 0];
    slots[i].clear = at[mesh.solid ? 2 : 3];
    at[mesh.solid ? 1 : 0] += mesh.index_count;
    at[mesh.solid ? 2 : 3] += mesh.clear_index_count;
    vertex += scene.mesh_vertex_count(plan.meshes[i]);
    edge += mesh.edge_count;
  }
  StaticBatchData out;
  out.vertices.resize(plan.vertex_count);
  out.indices.resize(std::size_t{plan.sections[0]} + plan.sections[1] + plan.sections[2] +
                     plan.sections[3]);
  out.edges.resize(plan.edge_count);
  tbb::parallel_for(std::size_t{0}, plan.meshes.size(), [&](std::size_t i) {
    const std::uint32_t m = plan.meshes[i];
    const SceneMesh& mesh = scene.meshes[m];
    const Instance& in = scene.instances[mesh.instance_start];
    const glm::vec3 x(in.x[0], in.x[1], in.x[2]), y(in.y[0], in.y[1], in.y[2]),
        z(in.z[0], in.z[1], in.z[2]), o(in.origin[0], in.origin[1], in.origin[2]);
    const std::uint32_t n = scene.mesh_vertex_count(m);
    for (std::uint32_t k = 0; k < n; ++k) {
      const VertexIn& v = scene.vertices[mesh.vertex_start + k];
      // The instance's three axes and origin place the vertex; the normal below uses the axes
      // alone, as a direction does not move.
      const glm::vec3 p = x * v.pos[0] + y * v.pos[1] + z * v.pos[2] + o;
      glm::vec3 nn = x * v.normal[0] + y * v.normal[1] + z * v.normal[2];
      // The floor prevents division by zero: a zero normal stays zero instead of becoming NaN.
      nn *= 1.0f / std::sqrt(std::max(glm::dot(nn, nn), 1e-16f));
      out.vertices[slots[i].vertex + k] = {{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}, v.color, in.slot};
    }
    // All meshes of the batch share one vertex array, so the offset goes into the indices
    // themselves: with base 500, index 7 is stored as 507.
    const std::uint32_t base = slots[i].vertex;
    for (std::uint32_t k = 0; k < mesh.index_count; ++k)
      out.indices[slots[i].opaque + k] = base + scene.indices[mesh.index_start + k];
    for (std::uint32_t k = 0; k < mesh.clear_index_count; ++k)
      out.indices[slots[i].clear + k] = base + scene.indices[mesh.clear_index_start + k];
    for (std::uint32_t k = 0; k < mesh.edge_count; ++k)
      out.edges[slots[i].edge + k] = base + scene.edges[mesh.edge_start + k];
  });
  return out;
}

}  // namespace dorvek
