#include "src/gpu/mesh_batches.hpp"

#include <algorithm>
#include <span>
#include <unordered_map>

namespace dorvek {

BatchCapacity BatchCapacity::of(const GpuLimits& limits) {
  return {limits.max_buffer_size / sizeof(VertexIn), limits.max_buffer_size / 4,
          limits.max_buffer_size / sizeof(Instance)};
}

namespace {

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
  const auto within = [](const Span32& r, std::size_t n) { return r.start <= r.end && r.end <= n; };
  if (m + 1 < scene.meshes.size() &&
      scene.meshes[m + 1].vertex_start < scene.meshes[m].vertex_start)
    return false;
  if (!within(s.vertices, scene.vertices.size()) || !within(s.faces, scene.indices.size()) ||
      !within(s.clear, scene.indices.size()) || !within(s.edges, scene.edges.size()) ||
      !within(s.instances, scene.instances.size()))
    return false;
  const std::uint32_t n = s.vertices.size();
  const auto below = [&](const std::vector<std::uint32_t>& list, const Span32& r) {
    return std::all_of(list.begin() + r.start, list.begin() + r.end,
                       [&](std::uint32_t i) { return i < n; });
  };
  return below(scene.indices, s.faces) && below(scene.indices, s.clear) &&
         below(scene.edges, s.edges);
}

bool fits(const MeshSpans& s, const BatchCapacity& c) {
  return s.vertices.size() <= c.max_vertices && s.all_indices().size() <= c.max_indices &&
         s.edges.size() <= c.max_indices && s.instances.size() <= c.max_instances;
}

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
  for (std::size_t p = 0; p + per_primitive <= list.size(); p += per_primitive) {
    const auto prim = list.subspan(p, per_primitive);
    bool joins = piece.indices.size() + per_primitive <= c.max_indices;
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
  const auto rel = [](std::uint32_t v, std::uint32_t base) { return v >= base ? v - base : 0u; };
  DrawRange r;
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

BatchPlans plan_mesh_batches(const Scene3d& scene, const BatchCapacity& c) {
  BatchPlans out;
  PackedPlan run;
  std::vector<std::size_t> members;
  const auto flush = [&] {
    if (!run.vertices.empty() && !run.instances.empty()) {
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
    MeshSpans joined;
    joined.vertices = unite(run.vertices, s.vertices);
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
  flush();
  return out;
}

}  // namespace dorvek
