#pragma once

// Curtain walls drawn only by what they host. A curtain wall's own graphics
// hold no mesh: its panels and mullions, elements whose "m_hostId" names
// the wall, hold them. From Revit 2024 on the wall's header record keeps a
// box, which places it; before, nothing does, and the wall would be left
// out of the building model while its panels stay. Such a wall becomes an
// element on the box of its panels' and mullions' placed meshes, in the
// same form as the walls the headers place.
//
// A stacked wall is drawn by its member walls, each a wall of its own on
// the stacked wall's location line (offset across it by at most the
// member's own setback), one above the other. Its record keeps neither a
// mesh nor a box, so it stands on the box of its members, taken along its
// line.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/bounding_box.hpp"
#include "quelmar/ifc/element_annotation.hpp"
#include "quelmar/ifc/element_info_list.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/ordered_id_set.hpp"

namespace quelmar {

inline constexpr std::int64_t kCurtainPanelsCategoryId = -2000170;    // OST_CurtainWallPanels
inline constexpr std::int64_t kCurtainMullionsCategoryId = -2000171;  // OST_CurtainWallMullions
inline constexpr std::int64_t kStackedWallsCategoryId = -2003500;     // OST_StackedWalls

// The facts of every wall, stacked wall, curtain panel and mullion in the
// order `for_each_info` visits them (the held types' of those that are no
// types among them), each with its category: what both placements below
// read, walked once for both, the categories looked up along the ascending
// ids.
struct WallPlacementFact {
  std::int64_t id = 0;
  const ElementInfo* info = nullptr;
  std::int64_t category = 0;
};
using WallPlacementFacts = std::vector<WallPlacementFact>;
WallPlacementFacts wall_placement_facts(const ModelGeometry& geometry);
// The same from the facts' list of the geometry (`element_info_list`).
WallPlacementFacts wall_placement_facts(const ModelGeometry& geometry,
                                        const ElementInfoList& infos);
// The same with the geometry's categories' list taken already
// (`element_category_list` of its element categories).
WallPlacementFacts wall_placement_facts(const ModelGeometry& geometry, const ElementInfoList& infos,
                                        const ElementCategoryList& categories);

// Appends one element per wall of the Walls category that has not become
// an element yet (`became_element` of `seen` and the mesh boxes), is no
// type, has no placed mesh of its own and hosts at least one panel or
// mullion with placed meshes; marks it seen. Returns how many.
std::uint64_t place_hosted_walls(const ModelGeometry& geometry,
                                 std::vector<BuildingElement>& elements, OrderedIdSet& seen);
// The same with the facts taken already (`wall_placement_facts`) and the
// elements' mesh boxes (`element_mesh_boxes`): an open takes the facts once
// for this and the stacked walls, the boxes once for this and the elements.
std::uint64_t place_hosted_walls(const ModelGeometry& geometry, const WallPlacementFacts& facts,
                                 std::span<const std::pair<std::int64_t, BoundingBox>> mesh_boxes,
                                 std::vector<BuildingElement>& elements, OrderedIdSet& seen);

// Appends one element per stacked wall that has not become an element yet
// (as the hosted walls above), is no type, has no placed mesh and a
// location line along which at least one member wall with placed meshes
// stands: a wall of the Walls category whose line runs the same way
// between the same ends (within 0.01 ft along it) at most 3 ft across it.
// Marks it seen. Returns how many.
std::uint64_t place_stacked_walls(const ModelGeometry& geometry,
                                  std::vector<BuildingElement>& elements, OrderedIdSet& seen);
// The same with the facts taken already (`wall_placement_facts`) and the
// elements' mesh boxes (`element_mesh_boxes`), as for the hosted walls.
std::uint64_t place_stacked_walls(const ModelGeometry& geometry, const WallPlacementFacts& facts,
                                  std::span<const std::pair<std::int64_t, BoundingBox>> mesh_boxes,
                                  std::vector<BuildingElement>& elements, OrderedIdSet& seen);

}  // namespace quelmar
