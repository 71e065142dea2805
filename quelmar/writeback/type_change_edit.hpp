#pragma once

// Pointing a placed family instance at another family type of the project.
// Done natively only for free-standing instances whose graphics are nothing
// but the reference to their type's symbol, in the categories whose
// instances stand on their own (furniture, equipment, fixtures, ...): their
// stored boxes are then refitted to the new type's graphics box under the
// instance's placement. Everything else needs Revit and is refused.
//
// One change is five edits under one label, run by the commit in the order
// probes, element, graphics, header record: the two probes read the new
// type, the element pass reads the instance's placement, and what they find
// reaches the later passes through two shared cells.

#include <cstdint>
#include <vector>

#include "quelmar/writeback/instance_record_values.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// The box (min, max) under a placement: the centre is transformed, the half
// extents go through the matrix of absolute values.
Box3 box_under_transform(const Box3& box, const InstanceTransform& t);

// The new type's graphics box and tight box.
struct TypeBoxes {
  Box3 box;
  Box3 tight_box;
};

// The five edits of one change, labelled "change element {id} to type
// {type}": probes of the type's element and graphics records, then the
// instance's element, graphics and header records. Refusals, by pass: "the
// new type is not a family type"; "the new type has no graphics box" (also
// for a graphics record without objects); the move guard's texts, "missing
// m_symbolId" / "missing m_masterSymbolId" and the id writer's; "instance
// graphics hold geometry of their own: changing the type needs Revit",
// "element record not read", "new type graphics not read"; "element header
// without category", "instances of this category belong to their host
// system".
std::vector<RecordEdit> change_type_record_edit(std::uint64_t element_id,
                                                std::uint64_t new_type_id);

}  // namespace quelmar
