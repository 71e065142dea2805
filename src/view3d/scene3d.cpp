/*
 * Turns the placed elements of a model into flat vertex, index, edge and instance arrays for
 * upload. A serial pass gives out slots and collects placements, which are then grouped by mesh;
 * the meshes are resolved, checked and classified in parallel. A serial running sum fixes where
 * each mesh starts in the shared arrays, and a last parallel pass fills those ranges. The order
 * matters: the ranges depend on the classification, and the arrays need their final size before
 * tasks take pointers into them. Tasks write to their own entry or range, so the result does not
 * depend on the thread count.
 */
#include "src/view3d/scene3d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <tbb/parallel_for.h>

#include "src/view3d/material_colours.hpp"
#include "src/view3d/mesh_edges.hpp"

namespace dorvek {

// A mesh's vertices end where the next mesh's begin, and the last mesh's at the end of the array:
// starts 0 and 24 with 60 vertices give 24 and 36. So meshes must stay in vertex order without
// gaps, and m must be a valid mesh index.
std::uint32_t Scene3d::mesh_vertex_count(std::size_t m) const {
  const std::uint32_t end = m + 1 < meshes.size() ? meshes[m + 1].vertex_start
                                                  : static_cast<std::uint32_t>(vertices.size());
  return end - meshes[m].vertex_start;
}

std::uint64_t Scene3d::byte_size() const {
  // Triangle and edge indices take 4 bytes each. Spare capacity and the `meshes` records are not
  // counted.
  return vertices.size() * sizeof(VertexIn) + (indices.size() + edges.size()) * 4 +
         instances.size() * sizeof(Instance);
}

namespace {

std::int32_t weld_coord(float v) {
  const double scaled = std::round(static_cast<double>(v) * 4096.0);  // halves away from zero
  // Must come before the clamp, which lets NaN through, and casting NaN to an integer is
  // undefined. Infinities end up at the int32 limits.
  if (std::isnan(scaled)) return 0;
  return static_cast<std::int32_t>(std::clamp(scaled,
                                              double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

// Vertices that round to the same 1/4096 grid cell share an id, numbered from 0 in order of first
// appearance. Rounding is per axis: 0.6/4096 and 1.4/4096 share cell 1, while 0.4/4096 and
// 0.6/4096 fall in cells 0 and 1.
std::vector<std::uint32_t> weld_ids(std::span<const float> positions) {
  const std::size_t n = positions.size() / 3;
  std::map<std::array<std::int32_t, 3>, std::uint32_t> ids;
  std::vector<std::uint32_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<std::int32_t, 3> key{weld_coord(positions[3 * i]),
                                          weld_coord(positions[3 * i + 1]),
                                          weld_coord(positions[3 * i + 2])};
    // The size is read before the insertion, so a new key gets the next free id; for a known key
    // emplace changes nothing and returns the stored one.
    out[i] = ids.emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
  }
  return out;
}

using Edge = std::pair<std::uint32_t, std::uint32_t>;
// The larger id goes first, so 2 to 5 and 5 to 2 both give {5, 2} and meet under one map key.
Edge undirected(std::uint32_t a, std::uint32_t b) { return a > b ? Edge{a, b} : Edge{b, a}; }

bool indices_in_range(std::span<const std::uint32_t> indices, std::uint32_t vertex_count) {
  return std::all_of(indices.begin(), indices.end(),
                     [&](std::uint32_t i) { return i < vertex_count; });
}

void put3(float out[3], const quelmar::Vec3& v) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i]);
}

struct Placement {
  // Below the geometry's mesh count this indexes its meshes; from there on it indexes the wall
  // solids in the order they were visited.
  std::size_t mesh = 0;
  const SceneElement* element = nullptr;
  Instance instance{};
};

// The placements by mesh, meshes in ascending order, each group in the
// order its elements came; a group's first element is the one whose
// classification colours the mesh. A part may name a mesh past both lists
// (a damaged file): it keeps its place and is skipped when resolved.
struct MeshGroups {
  std::vector<std::size_t> meshes;
  std::vector<std::uint32_t> start;  // group k is [start[k], start[k + 1])
  std::vector<Instance> instances;
  std::vector<const SceneElement*> first_element;
};

// A stable counting sort. Placements of meshes 4, 0, 4 give distinct {0, 4}, group indices 1, 0, 1
// and start {0, 1, 3}. With no placements, start is just {0}.
MeshGroups group_by_mesh(std::span<const Placement> visited) {
  MeshGroups out;
  auto& distinct = out.meshes;
  distinct.reserve(visited.size());
  for (const Placement& p : visited) distinct.push_back(p.mesh);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  out.start.assign(distinct.size() + 1, 0);
  std::vector<std::uint32_t> group_index(visited.size());
  for (std::size_t i = 0; i < visited.size(); ++i) {
    group_index[i] = static_cast<std::uint32_t>(
        std::lower_bound(distinct.begin(), distinct.end(), visited[i].mesh) - distinct.begin());
    // Counted one place up, so that the running sum below turns the counts into group starts, with
    // the total in the last entry.
    ++out.start[group_index[i] + 1];
  }
  for (std::size_t k = 0; k < distinct.size(); ++k) out.start[k + 1] += out.start[k];
  out.instances.resize(visited.size());
  out.first_element.assign(distinct.size(), nullptr);
  std::vector<std::uint32_t> next(out.start.begin(), out.start.end() - 1);
  for (std::size_t i = 0; i < visited.size(); ++i) {
    const std::uint32_t k = group_index[i];
    // The write position still equals the group's start only for its first placement.
    if (next[k] == out.start[k]) out.first_element[k] = visited[i].element;
    out.instances[next[k]++] = visited[i].instance;
  }
  return out;
}

}  // namespace

// Closed means that, after welding, each edge is used by an even number of triangles. Cheaper
// tests on size and volume come first and turn away flat meshes. Four vertices and four triangles,
// a tetrahedron, are the least that can pass.
bool mesh_is_closed_solid(std::span<const float> positions,
                          std::span<const std::uint32_t> indices) {
  if (positions.size() < 12 || indices.size() < 12) return false;
  const std::size_t n = positions.size() / 3;
  const std::size_t tris = indices.size() / 3;
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], positions[3 * i + k]);
      hi[k] = std::max(hi[k], positions[3 * i + k]);
    }
  const double ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
  // Written as a negated >= so that a NaN also rejects the mesh; the same holds for the volume
  // test below.
  if (!(std::min({ex, ey, ez}) >= 0.001)) return false;
  // Measuring from the box centre keeps the terms small for a mesh far from its origin. For a
  // closed surface the choice of point does not change the volume.
  const double c[3] = {(lo[0] + hi[0]) / 2.0, (lo[1] + hi[1]) / 2.0, (lo[2] + hi[2]) / 2.0};
  double volume = 0;
  for (std::size_t t = 0; t < tris; ++t) {
    double p[3][3];
    for (int j = 0; j < 3; ++j) {
      const std::uint32_t i = indices[3 * t + j];
      if (i >= n) return false;  // a broken mesh is never a solid
      for (int k = 0; k < 3; ++k) p[j][k] = positions[3 * i + k] - c[k];
    }
    const double cx = p[1][1] * p[2][2] - p[1][2] * p[2][1];
    const double cy = p[1][2] * p[2][0] - p[1][0] * p[2][2];
    const double cz = p[1][0] * p[2][1] - p[1][1] * p[2][0];
    // Signed volume of the tetrahedron from the centre to this triangle. Inward winding makes the
    // sum negative, hence the abs below. A unit cube gives 1 against a threshold of 0.02.
    volume += (p[0][0] * cx + p[0][1] * cy + p[0][2] * cz) / 6.0;
  }
  if (!(std::abs(volume) >= 0.02 * ex * ey * ez)) return false;
  const auto weld = weld_ids(positions.first(n * 3));
  std::map<Edge, bool> odd;
  for (std::size_t t = 0; t < tris; ++t)
    for (int j = 0; j < 3; ++j) {
      // Needs no range check: the volume loop has already returned for an index past the vertices.
      const std::uint32_t a = weld[indices[3 * t + j]], b = weld[indices[3 * t + (j + 1) % 3]];
      // Flips the edge's parity. A triangle side that welding shrank to a point is no edge and is
      // left out. In a cube the twelve edges and six face diagonals are each met twice and end up
      // false.
      if (a != b) odd[undirected(a, b)] ^= true;
    }
  return std::none_of(odd.begin(), odd.end(), [](const auto& e) { return e.second; });
}

PlanEdgeCache plan_edges_for(const quelmar::ModelGeometry& geometry) {
  return derive_mesh_edges(geometry.meshes);
}

// `model.geometry` must not be null. During the build, pointers into the model's elements, the
// wall solids and the edge cache are held, so none of them may change meanwhile; the returned
// scene holds copies.
Scene3d build_scene3d(const SceneModel& model, View3dState& state,
                      const PlanEdgeCache& plan_edges) {
  const auto& meshes = model.geometry->meshes;
  const std::size_t g = meshes.size();
  Scene3d scene;

  // Slots are handed out in element order, one pass; the placements are
  // then grouped by mesh, each group in the order its elements came.
  state.element_slots.clear();
  std::vector<Placement> visited;
  std::vector<const WallLayerSolid*> walls_in_use;
  walls_in_use.reserve(state.wall_solids.size());

  const auto add_instance = [&](std::size_t mesh, const SceneElement& element,
                                const quelmar::Transform& t, std::uint32_t slot) {
    Placement& p = visited.emplace_back();
    p.mesh = mesh;
    p.element = &element;
    put3(p.instance.x, t.basis_x);
    put3(p.instance.y, t.basis_y);
    put3(p.instance.z, t.basis_z);
    // The scene origin is subtracted before the cast to float. Near one million floats are 0.0625
    // apart, so casting first would lose small offsets.
    for (int i = 0; i < 3; ++i)
      p.instance.origin[i] = static_cast<float>(t.origin[i] - state.scene_origin[i]);
    p.instance.slot = slot;
  };
  const auto visit = [&](const SceneElement& element) {
    // Slots start at 1, since the size is read before the insertion. An id that is already present
    // keeps its slot.
    const auto [it, inserted] = state.element_slots.try_emplace(
        element.id, static_cast<std::uint32_t>(state.element_slots.size() + 1));
    const std::uint32_t slot = it->second;
    // A wall with a joined solid is drawn from that alone: its own parts are not placed. The k-th
    // such wall, from 0, becomes mesh g + k.
    if (const auto wall = state.wall_solids.find(element.id); wall != state.wall_solids.end()) {
      walls_in_use.push_back(&wall->second);
      add_instance(g + walls_in_use.size() - 1, element, wall->second.transform, slot);
      return;
    }
    for (const auto& part : element.parts)
      add_instance(part.mesh_index, element, part.transform, slot);
  };
  for (const auto& [id, element] : model.elements) visit(element);
  // Listed ids without a historical element add neither slot nor placement.
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id); it != model.historical_elements.end())
      visit(it->second);

  const MeshGroups groups = group_by_mesh(visited);
  // The groups hold copies of the instances and pointers to the model's elements, so nothing
  // refers to this list any more.
  visited = {};
  const std::vector<std::size_t>& distinct = groups.meshes;
  const std::vector<std::uint32_t>& group_start = groups.start;
  const std::vector<Instance>& grouped = groups.instances;
  const std::vector<const SceneElement*>& representative = groups.first_element;

  struct Source {
    const quelmar::GeometryMesh* mesh = nullptr;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>* edges = nullptr;
    bool solid = false;
  };
  // Resolves a mesh index and checks its indices; none means skip the mesh,
  // counted when its indices were what failed. Only placed meshes are tested
  // for closure: the meshes of walls drawn from their joined solids are not.
  std::vector<char> broken(distinct.size(), 0);
  const auto resolve = [&](std::size_t m, char& bad) -> std::optional<Source> {
    Source s;
    if (m < g) {
      s.mesh = &meshes[m];
      // A mesh past the end of the edge cache is still drawn, just without edges.
      s.edges = m < plan_edges.size() ? &plan_edges[m] : nullptr;
      s.solid = mesh_is_closed_solid(meshes[m].positions, meshes[m].indices);
    } else if (m - g < walls_in_use.size()) {
      s.mesh = &walls_in_use[m - g]->mesh;
      s.edges = &walls_in_use[m - g]->edges;
      s.solid = true;
    } else {
      // Returns with `bad` unset, so this does not count as an index error.
      return std::nullopt;
    }
    const std::uint32_t n = s.mesh->vertex_count();
    const auto& idx = s.mesh->indices;
    // Checks whole triangles, as those are what gets copied: of seven indices, the first six.
    bool ok = indices_in_range(std::span(idx).first(idx.size() / 3 * 3), n);
    if (s.edges)
      for (const auto& [a, b] : *s.edges) ok = ok && a < n && b < n;
    if (!ok) {
      // The flags are chars because tasks write neighbouring entries at once; the packed bits of a
      // vector<bool> would race.
      bad = 1;
      return std::nullopt;
    }
    return s;
  };
  std::vector<std::optional<Source>> resolved(distinct.size());
  tbb::parallel_for(std::size_t{0}, distinct.size(),
                    [&](std::size_t k) { resolved[k] = resolve(distinct[k], broken[k]); });

  const MaterialTables tables = prepare_material_tables(model);
  // What each drawn mesh is, before any of it is written: its edges' count
  // depends on it, and with it where every later mesh starts.
  struct Drawn {
    std::size_t group = 0;
    Source source;
    MeshClass cls;
    bool with_edges = false;
  };
  std::vector<Drawn> order;
  order.reserve(distinct.size());
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    if (!resolved[k]) {
      scene.index_errors += broken[k];
      continue;
    }
    order.push_back({k, *resolved[k], {}, false});
  }
  tbb::parallel_for(std::size_t{0}, order.size(), [&](std::size_t o) {
    Drawn& d = order[o];
    d.cls = classify_mesh(model, tables, *representative[d.group], *d.source.mesh);
    // Vegetation has no edges at whatever size; a surface mesh loses them from 3000 indices, that
    // is 1000 triangles.
    const bool edgeless = d.cls.vegetation || (d.cls.surface != SurfaceKind::None &&
                                               d.source.mesh->indices.size() >= 3000);
    d.with_edges = !edgeless && d.source.edges;
  });

  scene.meshes.resize(order.size());
  std::size_t vertex_total = 0, index_total = 0, edge_total = 0, instance_total = 0;
  for (std::size_t o = 0; o < order.size(); ++o) {
    const Drawn& d = order[o];
    SceneMesh& out = scene.meshes[o];
    out.vertex_start = static_cast<std::uint32_t>(vertex_total);
    out.index_start = static_cast<std::uint32_t>(index_total);
    out.edge_start = static_cast<std::uint32_t>(edge_total);
    out.instance_start = static_cast<std::uint32_t>(instance_total);
    out.instance_count = group_start[d.group + 1] - group_start[d.group];
    out.solid = d.source.solid;
    vertex_total += d.source.mesh->vertex_count();
    index_total += d.source.mesh->indices.size() / 3 * 3;
    // Must agree with what the fill pass writes, two entries per edge, or later meshes would start
    // in the wrong place.
    edge_total += d.with_edges ? d.source.edges->size() * 2 : 0;
    instance_total += out.instance_count;
  }
  scene.vertices.resize(vertex_total);
  scene.indices.resize(index_total);
  scene.edges.resize(edge_total);
  scene.instances.resize(instance_total);

  tbb::parallel_for(std::size_t{0}, order.size(), [&](std::size_t o) {
    const Drawn& d = order[o];
    const quelmar::GeometryMesh& mesh = *d.source.mesh;
    const SceneElement& element = *representative[d.group];
    const MeshClass& cls = d.cls;
    SceneMesh& out = scene.meshes[o];

    const MeshColours colours = colour_mesh(model, tables, element, mesh, cls);
    const std::uint32_t n = mesh.vertex_count();
    VertexIn* vertices = scene.vertices.data() + out.vertex_start;
    for (std::uint32_t i = 0; i < n; ++i) {
      VertexIn v{};
      for (int k = 0; k < 3; ++k) v.pos[k] = mesh.positions[3 * i + k];
      // Where local x is at least 39, z is capped: 25 becomes 20.39, 10 stays.
      if (cls.height_clamp && v.pos[0] >= 39.0f) v.pos[2] = std::min(v.pos[2], 20.39f);
      // A vertex without all three normal components gets (0, 0, 1).
      if (mesh.normals.size() >= 3 * std::size_t{i} + 3) {
        for (int k = 0; k < 3; ++k) v.normal[k] = mesh.normals[3 * i + k];
      } else {
        v.normal[2] = 1.0f;
      }
      v.color = colours.vertex_colours[i];
      // Decided per vertex on the mesh's own z, before placement, so one mesh can show both
      // colours.
      if (tables.project_flag && v.pos[2] > 0.5f && v.color == palette::kFoundation)
        v.color = palette::kBrick;
      vertices[i] = v;
    }
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    std::uint32_t* indices = scene.indices.data() + out.index_start;
    if (!colours.clear) {
      std::copy(mesh.indices.begin(), mesh.indices.begin() + whole, indices);
      out.index_count = static_cast<std::uint32_t>(whole);
    } else {
      // Reads the finished vertices, so the vertex loop must have run first.
      const auto vertex_clear = [&](std::uint32_t i) { return colour_is_clear(vertices[i].color); };
      std::uint32_t written = 0;
      // Opaque triangles first, then clear ones, each in their original order. One clear corner
      // makes a triangle clear, so each triangle is written in exactly one pass.
      for (int pass = 0; pass < 2; ++pass)
        for (std::size_t t = 0; t < whole; t += 3) {
          const std::uint32_t* tri = &mesh.indices[t];
          const bool clear = vertex_clear(tri[0]) || vertex_clear(tri[1]) || vertex_clear(tri[2]);
          if (clear != (pass == 1)) continue;
          std::copy(tri, tri + 3, indices + written);
          written += 3;
          (pass == 0 ? out.index_count : out.clear_index_count) += 3;
        }
    }
    // Clear indices follow the opaque ones directly; without any, this is the end of the mesh's
    // range.
    out.clear_index_start = out.index_start + out.index_count;
    if (d.with_edges) {
      std::uint32_t* edges = scene.edges.data() + out.edge_start;
      for (const auto& [a, b] : *d.source.edges) {
        *edges++ = a;
        *edges++ = b;
      }
      out.edge_count = static_cast<std::uint32_t>(d.source.edges->size() * 2);
    }
    std::copy(grouped.begin() + group_start[d.group], grouped.begin() + group_start[d.group + 1],
              scene.instances.begin() + out.instance_start);
  });
  // Also counts elements that draw nothing. As slots start at 1, this is the highest slot as well.
  scene.slot_count = static_cast<std::uint32_t>(state.element_slots.size());
  return scene;
}

}  // namespace dorvek
