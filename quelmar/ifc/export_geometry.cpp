/*
 * Walks a model's entities and gathers welded meshes with placements to stand in for their stored
 * geometry. The walk in `collect_export_geometry` takes an entity's source id, asks the caller's
 * callbacks for wall layers and then for mesh instances, and passes each mesh through one range
 * check and weld. Surviving meshes are appended to a single list and named by index from the
 * overrides, so that list may only grow during the walk.
 */
#include "quelmar/ifc/export_geometry.hpp"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include <fmt/format.h>

namespace quelmar {

std::optional<std::int64_t> ifc_entity_source_id(const IfcEntity& entity) {
  const auto* e = std::get_if<BuildingElement>(&entity);
  return e ? building_element_source_id(*e) : std::nullopt;
}

std::optional<std::int64_t> building_element_source_id(const BuildingElement& element) {
  if (!element.property_set) return std::nullopt;
  // Run by run, in the list's order: read through the list's own index,
  // each item was its run found again, and the conversion asks this of each
  // of a large project's elements three or four times.
  const PropertyList& properties = element.property_set->properties;
  // The order of the runs decides which id wins: an integer id in the own run hides one in a
  // shared run.
  for (const std::vector<Property>* run :
       {&properties.own(), &properties.shared(0).items(), &properties.shared(1).items()})
    for (const Property& p : *run) {
      if (p.name != "ElementId") continue;
      // An "ElementId" holding another kind of value does not end the search.
      if (const auto* id = std::get_if<IntegerValue>(&p.value)) return id->value;
    }
  return std::nullopt;
}

ExportMesh weld_mesh_vertices(const SourceMesh& mesh) {
  // Comparing bits keeps equality in step with the hash: 0.0 and -0.0 stay apart, and a NaN still
  // finds its own entry, which float comparison would deny.
  struct Bits {
    std::uint32_t x, y, z;
    bool operator==(const Bits&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Bits& b) const {
      return (std::size_t{b.x} * 0x9E3779B1u) ^ (std::size_t{b.y} * 0x85EBCA77u) ^
             (std::size_t{b.z} * 0xC2B2AE3Du);
    }
  };
  ExportMesh out;
  const std::size_t vertex_count = mesh.vertices.size() / 3;
  std::unordered_map<Bits, std::uint32_t, Hash> index_of;
  // UINT32_MAX marks a corner not yet looked up; later uses skip the hash map.
  std::vector<std::uint32_t> welded(vertex_count, UINT32_MAX);
  auto vertex = [&](std::uint32_t corner) -> std::uint32_t {
    if (welded[corner] != UINT32_MAX) return welded[corner];
    const float* p = mesh.vertices.data() + 3 * std::size_t{corner};
    const Bits key{std::bit_cast<std::uint32_t>(p[0]), std::bit_cast<std::uint32_t>(p[1]),
                   std::bit_cast<std::uint32_t>(p[2])};
    // The candidate index is the list's size before the push below, so a fresh key maps to the
    // slot its vertex is about to fill.
    const auto [it, fresh] =
        index_of.try_emplace(key, static_cast<std::uint32_t>(out.vertices.size()));
    if (fresh) out.vertices.push_back({double{p[0]}, double{p[1]}, double{p[2]}});
    return welded[corner] = it->second;
  };
  const std::size_t triangles = mesh.indices.size() / 3;
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::uint32_t* c = mesh.indices.data() + 3 * t;
    // Must precede `vertex`, which indexes both arrays unchecked.
    if (c[0] >= vertex_count || c[1] >= vertex_count || c[2] >= vertex_count) continue;
    const std::array<std::uint32_t, 3> tri{vertex(c[0]), vertex(c[1]), vertex(c[2])};
    // Tested on welded indexes, so distinct corners at one position count as equal. Vertices
    // already added for a dropped triangle stay in the list.
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
    out.triangles.push_back(tri);
  }
  return out;
}

bool mesh_corners_in_range(const SourceMesh& mesh) {
  const std::size_t vertex_count = mesh.vertices.size() / 3;
  // True for an empty index list; a trailing partial triangle is checked too.
  return std::ranges::all_of(mesh.indices,
                             [&](const std::uint32_t corner) { return corner < vertex_count; });
}

IfcExportGeometry collect_export_geometry(const IfcModel& model, const ElementGeometry& source) {
  IfcExportGeometry out;
  // What a source mesh becomes: its export mesh, nothing (no triangle
  // survives welding), or damage (`what` names it in the report).
  struct Welded {
    std::optional<std::uint32_t> mesh;
    bool damaged = false;
  };
  const auto weld = [&](const SourceMesh& mesh, const std::string& what) -> Welded {
    if (!mesh_corners_in_range(mesh)) {
      out.report.push_back(fmt::format(
          "{}: a triangle corner lies past its {} vertices; its elements keep their own geometry",
          what, mesh.vertices.size() / 3));
      return {std::nullopt, true};
    }
    ExportMesh welded = weld_mesh_vertices(mesh);
    if (welded.triangles.empty()) return {};
    out.meshes.push_back(std::move(welded));
    return {static_cast<std::uint32_t>(out.meshes.size() - 1), false};
  };
  // Empty and damaged results are kept as well, which is what limits the report to one line per
  // model mesh.
  std::unordered_map<std::uint32_t, Welded> exported;  // by model mesh
  for (std::size_t i = 0; i < model.entities.size(); ++i) {
    const auto id = ifc_entity_source_id(model.entities[i]);
    if (!id) continue;
    if (source.wall_layers) {
      if (auto layers = source.wall_layers(*id)) {
        const Welded wall = weld(layers->first, fmt::format("wall layers of element {}", *id));
        if (wall.mesh) out.overrides[i].push_back({*wall.mesh, layers->second});
        // Wall layers that are damaged or weld to nothing still end here, without trying the
        // instances.
        continue;
      }
    }
    if (!source.instances) continue;
    std::vector<ExportMeshInstance> instances;
    bool damaged = false;
    // The span has to stay valid while `source.mesh` is called inside the loop.
    for (const auto& [position, placement] : source.instances(*id)) {
      auto found = exported.find(position);
      if (found == exported.end()) {
        const auto mesh = source.mesh ? source.mesh(position) : std::nullopt;
        if (!mesh) continue;  // a position past the model's meshes names nothing
        found =
            exported.emplace(position, weld(*mesh, fmt::format("model mesh {}", position))).first;
      }
      // The loop goes on after damage, so further meshes are still welded and reported.
      damaged = damaged || found->second.damaged;
      if (found->second.mesh) instances.push_back({*found->second.mesh, placement});
    }
    if (!damaged && !instances.empty()) out.overrides[i] = std::move(instances);
  }
  return out;
}

}  // namespace quelmar
