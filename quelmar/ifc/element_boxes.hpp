#pragma once

// Box-shaped building elements from what a partition shows of an element
// without decoding it, and from the element's meshes once the geometry model
// is finished. Every element id becomes at most one element per conversion:
// the seen-id set holds the ids of the elements the walk and the searches
// after the meshes' placing made, the list of mesh boxes those it placed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/bounding_box.hpp"
#include "quelmar/ifc/element_annotation.hpp"
#include "quelmar/ifc/element_info_list.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/ordered_id_set.hpp"
#include "quelmar/ifc/record_boxes.hpp"

namespace quelmar {

// An element's id and the world box of its placed meshes.
using ElementMeshBox = std::pair<std::int64_t, BoundingBox>;

// Plain (kind-101) records split from the start: u64 id 1..99,999,999, u32
// body length, the body, and a u32 trailer skipped when it is below
// 0x7FFFFFFF; the split stops at the first record that does not fit. Each
// record not yet seen whose body holds a marked box becomes a proxy. Any
// other block kind gives nothing.
std::vector<BuildingElement> scan_marked_boxes(std::span<const std::uint8_t> record_bytes,
                                               std::uint32_t block_kind, OrderedIdSet& seen);

// The world box of every element with placed meshes, ascending by id:
// each mesh's own box with its eight corners placed. Instances that name a
// mesh past the list, and meshes without finite positions, are left out.
std::vector<ElementMeshBox> element_mesh_boxes(const ModelGeometry& geometry);

// The box of an element's placed meshes in the frame of a plan direction
// (a wall's location line): its extent along the direction, across it and
// upwards. None without placed, finite vertices or with a direction shorter
// than 0.001 feet in plan.
struct OrientedBox {
  Point3 location_feet{};  // centre of the footprint, at the bottom
  double rotation_radians = 0;
  double width_feet = 0, depth_feet = 0, height_feet = 0;
};
std::optional<OrientedBox> element_mesh_box_along(const ModelGeometry& geometry, std::int64_t id,
                                                  const Vec3& from, const Vec3& to);

// The mesh boxes of `element_mesh_boxes`, and beside them the box of every
// element with placed meshes whose facts in `infos` (the geometry's list,
// `element_info_list`) give a location line, as `element_mesh_box_along`
// takes it along that line: both from one walk over each element's meshes.
// The walls' turning read every wall's meshes a second time after the boxes
// had, and searched the tree of every element's placements for each.
struct MeshBoxes {
  std::vector<ElementMeshBox> boxes;
  // Ascending by id; only the elements whose box along their line is some.
  std::vector<std::pair<std::int64_t, OrientedBox>> along_lines;
  // Each mesh's own box (low x, y, z, then high x, y, z; an inverted box
  // for a mesh without vertices), same index as the geometry's meshes:
  // taken for the element boxes anyway, and handed on to whoever wants the
  // meshes' boxes too rather than walking every vertex again. Only for a
  // mesh some element places and whose every coordinate is finite: a box
  // that left out a vertex would be no other walk's box. Empty unless
  // asked for (`with_mesh_boxes`).
  std::vector<std::optional<std::array<float, 6>>> meshes;
  // Every entry of the geometry's placements, ascending by id: listed for
  // the walk above and handed on to a later walk over them all
  // (`keep_listed_geometry`), which walked the tree of them again. Valid
  // while no placement is added or taken out.
  std::vector<const InstanceMap::value_type*> placements;
};
MeshBoxes element_mesh_boxes(const ModelGeometry& geometry, const ElementInfoList& infos,
                             bool with_mesh_boxes = false);
// The same box around the placed meshes of several elements.
std::optional<OrientedBox> elements_mesh_box_along(const ModelGeometry& geometry,
                                                   std::span<const std::int64_t> ids,
                                                   const Vec3& from, const Vec3& to);

// Places each of the elements found so far (`found`, their ids in `seen`)
// that has a box among `boxes` (ascending by id, as `element_mesh_boxes`
// gives them) on it, and tells which boxes, in their order, are of ids
// `seen` lacks: the elements known only by their meshes, which
// `make_mesh_proxy` makes one by one where they are to stay (on a large
// project they are most of the model, and made in a list of their own
// before they were moved to the model's they held a hundred megabytes of
// fresh memory more). Their ids are not added to `seen`: whoever asks after
// an element placed on its meshes asks `boxes` too (the ids put into the
// set one after another kept seven threads idle for a hundredth of a second
// on a large project). The same on any number of threads.
struct MeshPlacing {
  std::uint64_t placed = 0;  // of the found elements
  std::vector<const ElementMeshBox*> unseen;
};
MeshPlacing place_found_on_meshes(std::span<const ElementMeshBox> boxes,
                                  std::span<BuildingElement> found, const OrderedIdSet& seen);
// Makes `element` (a new one) the box proxy of an element known only by its
// meshes: named "Element-" and the box's id, its `type_guid` exactly the
// id's digits, which `parse_element_id` reads back as the id. Whoever
// decides such an element's fate before it is made (a family type's, its
// category's) asks by the box's id what a found element is asked by its
// `type_guid`: the two are the same only so.
void make_mesh_proxy(const ElementMeshBox& box, BuildingElement& element);

// Whether `id` became an element so far: found or placed before (in
// `seen`), or placed on its meshes or made of them (among `mesh_boxes`,
// ascending by id: `place_found_on_meshes` places or tells each of them
// and puts none into `seen`). What every placer after it asks before it
// makes an element of an id.
bool became_element(std::int64_t id, const OrderedIdSet& seen,
                    std::span<const ElementMeshBox> mesh_boxes);

// Appends to `elements` a box proxy for each header record box (in their
// order) that is plausible and whose element has no graphics
// (`graphics_classes`, none without a geometry model), no mesh box
// (`mesh_boxes`, ascending by id) and is not in `seen` (so that it has not
// `became_element`); each id once, put in `seen`, its header's category in
// `categories`. Returns how many.
std::uint64_t place_on_record_boxes(std::span<const RecordBox> record_boxes,
                                    const SortedIdMap<std::string>* graphics_classes,
                                    std::span<const ElementMeshBox> mesh_boxes, OrderedIdSet& seen,
                                    std::vector<BuildingElement>& elements,
                                    ElementCategoryMap& categories);

// Sets the location and box extrusion of a proxy from a box (the centre of
// its footprint at its bottom, each size at least 0.01 feet).
void place_on_box(BuildingElement& element, const BoundingBox& box);

}  // namespace quelmar
