/*
 * Builds the objects of a DirectShape's graphics tree as values for the archive encoder. The head
 * needs just the number of topologies and the box, so a caller can build it without holding the
 * topology objects; build_direct_shape_graphics appends them to it. The choice of copy drives the
 * box, the flags, the ids and the first pointer number. The first step that fails ends the build
 * with its error, and no partial list is returned.
 */
#include "quelmar/direct_shape/graphics_node.hpp"

namespace quelmar {
namespace {

ArchiveValue box_value(const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
  av::List box;
  for (const auto& corner : {lo, hi}) {
    av::List point;
    for (const double c : corner) point.items.emplace_back(av::F64{c});
    box.items.emplace_back(std::move(point));
  }
  return box;
}

}  // namespace

RvtResult<std::vector<Object>> build_direct_shape_graphics_head(
    const DirectShapeSchema& schema, std::int64_t element_id, const FacetedMesh& mesh,
    GraphicsCopy copy, std::optional<std::int64_t> material) {
  return build_direct_shape_graphics_head(schema, element_id, mesh.topologies.size(), mesh.bbox_min,
                                          mesh.bbox_max, copy, material);
}

RvtResult<std::vector<Object>> build_direct_shape_graphics_head(
    const DirectShapeSchema& schema, std::int64_t element_id, std::size_t topologies,
    const std::array<double, 3>& bbox_min, const std::array<double, 3>& bbox_max, GraphicsCopy copy,
    std::optional<std::int64_t> material) {
  const ClassTable& table = schema.classes();
  const bool in_graphics_record = copy == GraphicsCopy::GraphicsRecord;
  // The element record's copy carries the empty box, as Revit leaves it
  // until it regenerates the element.
  const ArchiveValue box = in_graphics_record
                               ? box_value(bbox_min, bbox_max)
                               : box_value({1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30});
  // 0x80004 for the element record, 0x80004 | 0x8000 = 0x88004 for the graphics record. The
  // element's GInfo and that of the meshes share the value.
  const std::int64_t flags =
      kDirectShapeGInfoFlags | (in_graphics_record ? kGraphicsRecordGInfoFlag : 0);

  auto element_info = ginfo_object(schema, in_graphics_record ? element_id : -1, flags);
  if (!element_info) return fail(element_info.error());
  // Three topologies get 3, 4, 5 in the graphics record and 4, 5, 6 in the element record, where
  // the GElement itself takes 3. Another start would disagree with the numbers the decoder counts.
  const std::uint32_t first_sub_node = in_graphics_record ? 3 : 4;
  av::List sub_nodes;
  for (std::size_t i = 0; i < topologies; ++i) {
    auto pointer =
        class_pointer(table, "GPolyMesh", first_sub_node + static_cast<std::uint32_t>(i));
    if (!pointer) return fail(pointer.error());
    sub_nodes.items.push_back(std::move(*pointer));
  }
  FieldValues element;
  element.emplace_back("m_GInfo", std::move(*element_info));
  element.emplace_back("m_subNodes", std::move(sub_nodes));
  element.emplace_back("m_bBox", box);
  element.emplace_back("m_gElemType", av::Int{3});
  element.emplace_back("m_flags", av::Int{0});
  // Releases add these two to "GRep"; a table without "GRep" has neither.
  if (class_has_field(table, "GRep", "m_tightbBox")) element.emplace_back("m_tightbBox", box);
  // The same id goes into the element's GInfo, so the embedded copy has -1 in both places.
  if (class_has_field(table, "GRep", "m_elementId"))
    element.emplace_back("m_elementId", av::Int{in_graphics_record ? element_id : -1});
  auto element_tag = class_tag_in(table, "GElement");
  if (!element_tag) return fail(element_tag.error());
  auto element_object = build_schema_object(table, *element_tag, std::move(element));
  if (!element_object) return fail(element_object.error());

  // The meshes get -1 in both copies; only the GElement of the graphics record names the element.
  auto mesh_info = ginfo_object(schema, -1, flags);
  if (!mesh_info) return fail(mesh_info.error());
  // Without a number this pointer is the same for every mesh, which lets one GPolyMesh be built
  // and copied for all of them.
  auto topology_pointer = class_pointer(table, "FacetedTopology8", kUnnumberedPointer);
  if (!topology_pointer) return fail(topology_pointer.error());
  auto material_id = element_id_value(schema, material.value_or(-1));
  if (!material_id) return fail(material_id.error());
  auto interior_style = element_id_value(schema, -1);
  if (!interior_style) return fail(interior_style.error());
  FieldValues poly_mesh;
  poly_mesh.emplace_back("m_GInfo", std::move(*mesh_info));
  poly_mesh.emplace_back("m_pFacetedTopology", std::move(*topology_pointer));
  poly_mesh.emplace_back("m_materialID", std::move(*material_id));
  poly_mesh.emplace_back("m_interiorGStyleID", std::move(*interior_style));
  poly_mesh.emplace_back("m_polyMeshFlags", av::Int{schema.id_width == 4 ? 2 : 0});
  // A field the class declares has to be supplied or its layout check fails, so the table decides
  // whether this one is added.
  if (class_has_field(table, "GPolyMesh", "m_allowSolidFillPatternOverride"))
    poly_mesh.emplace_back("m_allowSolidFillPatternOverride", av::Bool{false});
  auto poly_mesh_tag = class_tag_in(table, "GPolyMesh");
  if (!poly_mesh_tag) return fail(poly_mesh_tag.error());
  auto poly_mesh_object = build_schema_object(table, *poly_mesh_tag, std::move(poly_mesh));
  if (!poly_mesh_object) return fail(poly_mesh_object.error());

  std::vector<Object> out;
  // Leaves room for the topology objects appended later: with three topologies, 4 of the 7 slots
  // are filled here.
  out.reserve(1 + 2 * topologies);
  out.push_back(std::move(*element_object));
  // Copied and not moved, since one object serves all entries. With no topologies the result is
  // the GElement alone.
  for (std::size_t i = 0; i < topologies; ++i) out.push_back(*poly_mesh_object);
  return out;
}

RvtResult<std::vector<Object>> build_direct_shape_graphics(const DirectShapeSchema& schema,
                                                           std::int64_t element_id,
                                                           const FacetedMesh& mesh,
                                                           GraphicsCopy copy,
                                                           std::optional<std::int64_t> material) {
  auto out = build_direct_shape_graphics_head(schema, element_id, mesh, copy, material);
  if (!out) return fail(out.error());
  // Keeps the mesh's order, so that the i-th topology lines up with the i-th sub-node.
  for (const ArchiveValue& topology : mesh.topologies) {
    const auto* object = topology.get_if<av::Obj>();
    if (!object) return fail(RvtError::malformed("DirectShape topology is not an object"));
    out->push_back(*object);
  }
  return out;
}

}  // namespace quelmar
