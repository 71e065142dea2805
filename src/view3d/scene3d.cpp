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

std::uint32_t Scene3d::mesh_vertex_count(std::size_t m) const {
  const std::uint32_t end = m + 1 < meshes.size() ? meshes[m + 1].vertex_start
                                                  : static_cast<std::uint32_t>(vertices.size());
  return end - meshes[m].vertex_start;
}

std::uint64_t Scene3d::byte_size() const {
  return vertices.size() * sizeof(VertexIn) + (indices.size() + edges.size()) * 4 +
         instances.size() * sizeof(Instance);
}

namespace {

std::int32_t weld_coord(float v) {
  const double scaled = std::round(static_cast<double>(v) * 4096.0);  // halves away from zero
  if (std::isnan(scaled)) return 0;
  return static_cast<std::int32_t>(std::clamp(scaled,
                                              double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

std::vector<std::uint32_t> weld_ids(std::span<const float> positions) {
  const std::size_t n = positions.size() / 3;
  std::map<std::array<std::int32_t, 3>, std::uint32_t> ids;
  std::vector<std::uint32_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<std::int32_t, 3> key{weld_coord(positions[3 * i]),
                                          weld_coord(positions[3 * i + 1]),
                                          weld_coord(positions[3 * i + 2])};
    out[i] = ids.emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
  }
  return out;
}

using Edge = std::pair<std::uint32_t, std::uint32_t>;
Edge undirected(std::uint32_t a, std::uint32_t b) { return a > b ? Edge{a, b} : Edge{b, a}; }

bool indices_in_range(std::span<const std::uint32_t> indices, std::uint32_t vertex_count) {
  return std::all_of(indices.begin(), indices.end(),
                     [&](std::uint32_t i) { return i < vertex_count; });
}

void put3(float out[3], const quelmar::Vec3& v) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i]);
}

}  // namespace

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
  if (!(std::min({ex, ey, ez}) >= 0.001)) return false;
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
    volume += (p[0][0] * cx + p[0][1] * cy + p[0][2] * cz) / 6.0;
  }
  if (!(std::abs(volume) >= 0.02 * ex * ey * ez)) return false;
  const auto weld = weld_ids(positions.first(n * 3));
  std::map<Edge, bool> odd;
  for (std::size_t t = 0; t < tris; ++t)
    for (int j = 0; j < 3; ++j) {
      const std::uint32_t a = weld[indices[3 * t + j]], b = weld[indices[3 * t + (j + 1) % 3]];
      if (a != b) odd[undirected(a, b)] ^= true;
    }
  return std::none_of(odd.begin(), odd.end(), [](const auto& e) { return e.second; });
}

PlanEdgeCache plan_edges_for(const quelmar::ModelGeometry& geometry) {
  return derive_mesh_edges(geometry.meshes);
}

Scene3d build_scene3d(const SceneModel& model, View3dState& state,
                      const PlanEdgeCache& plan_edges) {
  const auto& meshes = model.geometry->meshes;
  const std::size_t g = meshes.size();
  Scene3d scene;

  std::vector<char> solid(g, 0);
  tbb::parallel_for(std::size_t{0}, g, [&](std::size_t m) {
    solid[m] = mesh_is_closed_solid(meshes[m].positions, meshes[m].indices) ? 1 : 0;
  });

  state.element_slots.clear();
  std::map<std::size_t, const SceneElement*> representative;
  std::map<std::size_t, std::vector<Instance>> placed;
  std::vector<const WallLayerSolid*> walls_in_use;
  walls_in_use.reserve(state.wall_solids.size());

  const auto add_instance = [&](std::size_t mesh, const SceneElement& element,
                                const quelmar::Transform& t, std::uint32_t slot) {
    representative.emplace(mesh, &element);
    Instance inst{};
    put3(inst.x, t.basis_x);
    put3(inst.y, t.basis_y);
    put3(inst.z, t.basis_z);
    for (int i = 0; i < 3; ++i)
      inst.origin[i] = static_cast<float>(t.origin[i] - state.scene_origin[i]);
    inst.slot = slot;
    placed[mesh].push_back(inst);
  };
  const auto visit = [&](const SceneElement& element) {
    const auto [it, inserted] = state.element_slots.try_emplace(
        element.id, static_cast<std::uint32_t>(state.element_slots.size() + 1));
    const std::uint32_t slot = it->second;
    if (const auto wall = state.wall_solids.find(element.id); wall != state.wall_solids.end()) {
      walls_in_use.push_back(&wall->second);
      add_instance(g + walls_in_use.size() - 1, element, wall->second.transform, slot);
      return;
    }
    for (const auto& part : element.parts)
      add_instance(part.mesh_index, element, part.transform, slot);
  };
  for (const auto& [id, element] : model.elements) visit(element);
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id); it != model.historical_elements.end())
      visit(it->second);

  struct Source {
    const quelmar::GeometryMesh* mesh = nullptr;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>* edges = nullptr;
    bool solid = false;
  };
  // Resolves a mesh index and checks its indices; none means skip the mesh.
  const auto resolve = [&](std::size_t m) -> std::optional<Source> {
    Source s;
    if (m < g) {
      s.mesh = &meshes[m];
      s.edges = m < plan_edges.size() ? &plan_edges[m] : nullptr;
      s.solid = solid[m] != 0;
    } else if (m - g < walls_in_use.size()) {
      s.mesh = &walls_in_use[m - g]->mesh;
      s.edges = &walls_in_use[m - g]->edges;
      s.solid = true;
    } else {
      return std::nullopt;
    }
    const std::uint32_t n = s.mesh->vertex_count();
    const auto& idx = s.mesh->indices;
    bool ok = indices_in_range(std::span(idx).first(idx.size() / 3 * 3), n);
    if (s.edges)
      for (const auto& [a, b] : *s.edges) ok = ok && a < n && b < n;
    if (!ok) {
      ++scene.index_errors;
      return std::nullopt;
    }
    return s;
  };

  std::vector<std::pair<std::size_t, Source>> order;
  std::size_t vertex_total = 0, index_total = 0, edge_total = 0, instance_total = 0;
  for (const auto& [m, instances] : placed) {
    const auto source = resolve(m);
    if (!source) continue;
    order.emplace_back(m, *source);
    vertex_total += source->mesh->vertex_count();
    index_total += source->mesh->indices.size() / 3 * 3;
    edge_total += source->edges ? source->edges->size() * 2 : 0;
    instance_total += instances.size();
  }
  scene.vertices.reserve(vertex_total);
  scene.indices.reserve(index_total);
  scene.edges.reserve(edge_total);
  scene.instances.reserve(instance_total);

  const MaterialTables tables = prepare_material_tables(model);
  for (const auto& [m, source] : order) {
    const quelmar::GeometryMesh& mesh = *source.mesh;
    const SceneElement& element = *representative.at(m);
    SceneMesh out;
    out.vertex_start = static_cast<std::uint32_t>(scene.vertices.size());
    out.index_start = static_cast<std::uint32_t>(scene.indices.size());
    out.edge_start = static_cast<std::uint32_t>(scene.edges.size());
    out.instance_start = static_cast<std::uint32_t>(scene.instances.size());

    const MeshClass cls = classify_mesh(model, tables, element, mesh);
    const MeshColours colours = colour_mesh(model, tables, element, mesh, cls);
    const std::uint32_t n = mesh.vertex_count();
    for (std::uint32_t i = 0; i < n; ++i) {
      VertexIn v{};
      for (int k = 0; k < 3; ++k) v.pos[k] = mesh.positions[3 * i + k];
      if (cls.height_clamp && v.pos[0] >= 39.0f) v.pos[2] = std::min(v.pos[2], 20.39f);
      if (mesh.normals.size() >= 3 * std::size_t{i} + 3) {
        for (int k = 0; k < 3; ++k) v.normal[k] = mesh.normals[3 * i + k];
      } else {
        v.normal[2] = 1.0f;
      }
      v.color = colours.vertex_colours[i];
      if (tables.project_flag && v.pos[2] > 0.5f && v.color == palette::kFoundation)
        v.color = palette::kBrick;
      scene.vertices.push_back(v);
    }
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    const auto vertex_clear = [&](std::uint32_t i) {
      return colour_is_clear(scene.vertices[out.vertex_start + i].color);
    };
    if (!colours.clear) {
      scene.indices.insert(scene.indices.end(), mesh.indices.begin(), mesh.indices.begin() + whole);
      out.index_count = static_cast<std::uint32_t>(whole);
    } else {
      for (int pass = 0; pass < 2; ++pass)
        for (std::size_t t = 0; t < whole; t += 3) {
          const std::uint32_t* tri = &mesh.indices[t];
          const bool clear = vertex_clear(tri[0]) || vertex_clear(tri[1]) || vertex_clear(tri[2]);
          if (clear != (pass == 1)) continue;
          scene.indices.insert(scene.indices.end(), tri, tri + 3);
          (pass == 0 ? out.index_count : out.clear_index_count) += 3;
        }
    }
    out.clear_index_start = out.index_start + out.index_count;
    const bool edgeless =
        cls.vegetation || (cls.surface != SurfaceKind::None && mesh.indices.size() >= 3000);
    if (!edgeless && source.edges)
      for (const auto& [a, b] : *source.edges) scene.edges.insert(scene.edges.end(), {a, b});
    out.edge_count = static_cast<std::uint32_t>(scene.edges.size()) - out.edge_start;
    const auto& instances = placed.at(m);
    scene.instances.insert(scene.instances.end(), instances.begin(), instances.end());
    out.instance_count = static_cast<std::uint32_t>(instances.size());
    out.solid = source.solid;
    scene.meshes.push_back(out);
  }
  scene.slot_count = static_cast<std::uint32_t>(state.element_slots.size());
  return scene;
}

}  // namespace dorvek
