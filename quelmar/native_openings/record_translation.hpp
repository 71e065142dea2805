#pragma once

// Moving a copied element's decoded records by a plan offset (dx, dy) in
// feet, z unchanged: every coordinate of the classes the copies carry moves,
// the door number and Mark texts of the copy are cleared, and an object of
// another class that holds an origin or a transform refuses the record
// rather than stay behind. A coordinate is taken only when it is finite in
// single precision (Revit's own graphics keep floats). A failed translation
// may leave the record partly rewritten: its caller never writes it back.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The built-in Mark parameter.
inline constexpr std::int64_t kMarkParameter = -1001203;
// How far a moved mesh's vertex may lie from its source vertex moved.
inline constexpr double kMeshTranslationToleranceFt = 0.002;

struct PlanOffset {
  double dx = 0;
  double dy = 0;
};

// A point of exactly three numbers moved: "invalid native point",
// "non-finite translated native point", or the point writer's text.
std::expected<void, std::string> translate_point_field(ArchiveValue& point, PlanOffset offset);

// The box field `name` (six numbers) moved: false when it is absent or
// empty (min x above max x); "invalid native bounding box", "non-finite
// translated native bound", or the box writer's text.
std::expected<bool, std::string> translate_box_field(FieldList& fields, std::string_view name,
                                                     PlanOffset offset);

// Every object of the record moved or cleared by its class; the positions
// changed, in object order. `component_refs` (the copied window has nested
// components) keeps the placements the component references name where
// they are and moves cylinder centres. Refusals: the point and box texts,
// "missing wall geometry origin", "missing cylinder center", "missing
// placement transform", "missing placement origin", "missing family
// origin", "unsupported coordinate archive {class}".
std::expected<std::vector<std::uint64_t>, std::string> translate_record_geometry(
    const ClassTable& classes, DecodedRecord& record, PlanOffset offset, bool component_refs);

// The moved mesh is the source moved by the offset: same triangles, every
// vertex within 0.002 ft; a source without triangles never is.
bool mesh_is_plan_translation(const GeometryMesh& source, const GeometryMesh& moved,
                              PlanOffset offset);

}  // namespace quelmar
