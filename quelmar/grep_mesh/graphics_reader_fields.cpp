#include "quelmar/grep_mesh/graphics_reader_fields.hpp"

#include <algorithm>
#include <vector>

#include "quelmar/grep_mesh/edge_byte_layout.hpp"
#include "quelmar/grep_mesh/face_byte_layout.hpp"
#include "quelmar/grep_mesh/plane_byte_layout.hpp"

namespace quelmar {

namespace {

// Sorted, one a line, so that a reader's new name goes in one place.
constexpr std::string_view kReaderFieldNames[] = {
    "m_3x3",
    "m_GInfo",
    "m_GRepId",
    "m_NodeArray",
    "m_Point1",
    "m_Point2",
    "m_Trf",
    "m_center",
    "m_comp",
    "m_controlCommand",
    "m_dir",
    "m_dirVec",
    "m_elementId",
    "m_endParams",
    "m_facetsArr",
    "m_firstAndLastEdgePnts",
    "m_flags",
    "m_halfAngle",
    "m_iMixedDer",
    "m_iParametr",
    "m_iPoint",
    "m_iTangent",
    "m_instanceInfo",
    "m_interiorEdgePnts",
    "m_materialID",
    "m_negateDirCondition",
    "m_next",
    "m_nextLoop",
    "m_oConditions",
    "m_oEmbeddedSymbolGRep",
    "m_or",
    "m_orientFlag",
    "m_origin",
    "m_pEdges",
    "m_pFace",
    "m_pFaces",
    "m_pFacetedTopology",
    "m_pFirstLoop",
    "m_pProfileCurve",
    "m_pProfileCurve1",
    "m_pProfileCurve2",
    "m_pSurf",
    "m_param",
    "m_pointsArr",
    "m_radius",
    "m_renderStyleId",
    "m_subNodes",
    "m_symbolId",
    "m_uParams",
    "m_vParams",
    "m_value",
    "m_xLen",
    "m_xVec",
    "m_yLen",
    "m_yVec",
    "m_zVec",
};

// Fields of the objects embedded in those: the graphics information every
// face, edge and loop carries holds the category and tag of the element,
// which no mesh reader takes (the walk reads its flags and control command).
constexpr std::string_view kLeftOutBelow[] = {
    "m_categoryId",
    "m_tag",
};

// Fields some classes' objects are decoded without, though other classes'
// objects keep them (or, not named, their first field would be kept): no
// reader tests a loop's, an edge's or a filling's graphics information,
// takes an edge's or a filling's flags, a loop's face, or a surface's
// orientation or bounds (the face's orientation decides). Only classes the
// walk reads again whole where it meets one as a node
// (`GrepClasses::is_narrowed`). Some third of a solid's decoded objects are
// the graphics information of its edges and loops.
constexpr ClassField kLeftOutOf[] = {
    {"GEdgeLoop", "m_GInfo"}, {"GEdgeLoop", "m_pFace"},  {"GEdge", "m_GInfo"},
    {"GEdge", "m_flags"},     {"Surface", "m_Envelope"}, {"Surface", "m_orientFlag"},
    {"GFilling", "m_GInfo"},  {"GFilling", "m_flags"},
};

}  // namespace

std::span<const ClassField> graphics_fields_left_out_of() { return kLeftOutOf; }

bool graphics_field_left_out_of_class(const ClassTable& table, std::uint16_t tag,
                                      std::string_view name) {
  return std::ranges::any_of(kLeftOutOf, [&](const ClassField& f) {
    if (f.field != name) return false;
    const std::optional<std::uint16_t> of = table.tag_of(f.class_name);
    return of && (*of == tag || table.derives_from(tag, *of));
  });
}

std::span<const std::string_view> graphics_reader_field_names() { return kReaderFieldNames; }

bool is_graphics_reader_field(std::string_view name) {
  return std::ranges::binary_search(kReaderFieldNames, name);
}

std::span<const std::string_view> graphics_fields_left_out_below() { return kLeftOutBelow; }

std::shared_ptr<const WantedFields> graphics_reader_fields(
    std::shared_ptr<const ClassTable> table) {
  const auto edges = edge_byte_layout(*table);
  const auto planes = plane_byte_layout(*table);
  const auto faces = face_byte_layout(*table);
  return graphics_reader_fields(std::move(table), edges.get(), planes.get(), faces.get());
}

std::shared_ptr<const WantedFields> graphics_reader_fields(std::shared_ptr<const ClassTable> table,
                                                           const EdgeByteLayout* edges,
                                                           const PlaneByteLayout* planes,
                                                           const FaceByteLayout* faces) {
  // Where the face loops can read an edge from its bytes, edges keep no
  // values at all: built, their points and links were most of a solid's.
  // So too planes, where the surface read can read one from its bytes.
  std::vector<std::uint16_t> valueless;
  if (edges) valueless = edges->edge_tags;
  if (planes) valueless.push_back(planes->tag);
  // And faces but their pointers, where the triangulation can read what it
  // takes of a face itself from its bytes.
  if (faces) valueless.insert(valueless.end(), faces->face_tags.begin(), faces->face_tags.end());
  return std::make_shared<const WantedFields>(std::move(table), kReaderFieldNames, kLeftOutBelow,
                                              kLeftOutOf, valueless);
}

}  // namespace quelmar
