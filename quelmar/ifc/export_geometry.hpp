#pragma once

// Geometry that the IFC export puts in place of what the building model
// stores: for each entity whose source element has a mesh in the editor (or
// cleaned wall layers), the welded export meshes and their placements, which
// the STEP writer writes instead of the entity's own extrusion or solid.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

// A column-major affine placement: X axis, Y axis, Z axis, translation.
using Placement12 = std::array<double, 12>;

struct ExportMesh {
  std::vector<Point3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  friend bool operator==(const ExportMesh&, const ExportMesh&) = default;
};

struct ExportMeshInstance {
  std::uint32_t mesh = 0;  // position in IfcExportGeometry::meshes
  Placement12 placement{};
  friend bool operator==(const ExportMeshInstance&, const ExportMeshInstance&) = default;
};

struct IfcExportGeometry {
  std::vector<ExportMesh> meshes;
  // By entity position in the model's `entities`, instances in the order added.
  std::map<std::size_t, std::vector<ExportMeshInstance>> overrides;
  // Meshes left out because a triangle corner lies past their vertices (a
  // damaged or badly restored mesh), one line each.
  std::vector<std::string> report;
};

// A triangle mesh as the editor keeps it: x, y, z floats per vertex, three
// corner indexes per triangle.
struct SourceMesh {
  std::span<const float> vertices;
  std::span<const std::uint32_t> indices;
};

// The source element id of an entity: for a building element with a
// property set, the value of the first property "ElementId" holding an
// Integer; none otherwise.
std::optional<std::int64_t> ifc_entity_source_id(const IfcEntity& entity);
// The same of a building element, asked without making an entity of it.
std::optional<std::int64_t> building_element_source_id(const BuildingElement& element);

// The distinct positions in order of first use by a triangle corner
// (positions equal bit for bit merge), widened to double without scaling,
// and the triangles remapped to them; a triangle two of whose corners become
// one vertex is dropped. A corner past the vertex list, or a trailing partial
// triangle, drops its triangle rather than reading past the mesh.
ExportMesh weld_mesh_vertices(const SourceMesh& mesh);

// Whether every triangle corner of the mesh names one of its vertices.
bool mesh_corners_in_range(const SourceMesh& mesh);

struct ElementGeometry {
  // The wall's cleaned layers, when it has them: one mesh and placement.
  std::function<std::optional<std::pair<SourceMesh, Placement12>>(std::int64_t id)> wall_layers;
  // The element's mesh instances: (mesh position, placement) in order.
  std::function<std::span<const std::pair<std::uint32_t, Placement12>>(std::int64_t id)> instances;
  // The mesh at a position of the model's mesh list, none past its end.
  std::function<std::optional<SourceMesh>(std::uint32_t position)> mesh;
};

// Walks the entities in order: an entity whose source element has cleaned
// wall layers gets exactly one instance of them; otherwise one instance per
// mesh instance of the element, each model mesh welded once however many
// elements use it; an entity with neither keeps its own geometry. So does
// an entity one of whose meshes has a corner past its vertices (never part
// of a body; each such mesh is reported once), and one whose meshes all weld
// to no triangle (never an empty body).
IfcExportGeometry collect_export_geometry(const IfcModel& model, const ElementGeometry& source);

}  // namespace quelmar
