#pragma once

// The element records of a read document: one `Element` per element the
// geometry catalogue places, derived from the catalogue's facts and the
// building model's classes and names; a curtain wall is one element placing
// its panels' and mullions' meshes (`curtain_walls.hpp`), which are no
// elements of their own; walls get their base line, and the template walls
// of new walls are chosen among the plain box walls.
// Lengths are feet.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/template_walls.hpp"

namespace quelmar {
struct ModelGeometry;
struct IfcModel;
struct MeshInstance;
struct GeometryMesh;
}  // namespace quelmar

namespace dorvek {

// Parameters the element build touches.
inline constexpr std::int64_t kWallHeightTypeParam = -1001103;  // WALL_HEIGHT_TYPE
inline constexpr std::int64_t kWallBaseOffsetParam = -1001108;  // WALL_BASE_OFFSET

// Local box of every mesh, same index as the mesh list; an empty mesh gets
// an inverted box (low +inf, high -inf) that places nothing.
std::vector<MeshBox> compute_mesh_boxes(std::span<const quelmar::GeometryMesh> meshes);
// The same boxes, each one `known` gives (same index) taken as it is: those
// the building model's conversion took already. A mesh past its end, or
// without one there, has its box computed.
std::vector<MeshBox> compute_mesh_boxes(std::span<const quelmar::GeometryMesh> meshes,
                                        std::span<const std::optional<MeshBox>> known);
// The same box of one mesh, without the thread pool a whole list is worth.
MeshBox mesh_box(const quelmar::GeometryMesh& mesh);

// What the element build reads besides the catalogue.
struct ElementSources {
  const quelmar::ModelGeometry& catalog;  // its meshes already hold the historical ones
  // Historical elements: their placed meshes (indices into the catalogue's
  // list) and their built-in categories.
  const std::map<std::int64_t, std::vector<quelmar::MeshInstance>>& historical_parts;
  const std::map<std::int64_t, std::int64_t>& historical_categories;
  const quelmar::IfcModel& ifc;
  // The boxes of the catalogue's meshes (`compute_mesh_boxes`), or none: the
  // build then computes them beside its first steps, which read no box, and
  // hands them back (`BuiltElements::mesh_boxes`).
  std::span<const MeshBox> mesh_boxes;
  // A read of some partitions only: the catalogue of the whole document as
  // it was read before, which types an element by a type record the read
  // did not meet (a type's record often lies in another partition).
  const quelmar::ModelGeometry* types_elsewhere = nullptr;
  // Without `mesh_boxes`: the boxes of the meshes known already, same index
  // (`compute_mesh_boxes` with them), the rest computed. Each must be its
  // mesh's own box, of finite vertices only, as the building model's
  // conversion keeps them: a wall along x or y takes its thickness from the
  // boxes computed or known here rather than from its vertices. Handed
  // over: the build lets them go as soon as its own boxes are made, rather
  // than at its end, where they were megabytes of a large project's peak.
  std::vector<std::optional<MeshBox>> known_mesh_boxes = {};
  // Every entry of the catalogue's placements (`catalog.instances`), in
  // their order, as the building model's conversion listed them; or none.
  // The build takes its elements along the list rather than by a walk of
  // their tree, which waited on the memory at every node. A list not in
  // step with the map (by its count and both ends) is not read.
  // (`quelmar::InstanceMap::value_type`, spelled out: this header does not
  // take in the geometry's.)
  std::vector<const std::pair<const std::int64_t, std::vector<quelmar::MeshInstance>>*> placements =
      {};
};

struct BuiltElements {
  std::map<ElementId, Element> current;
  // A copy of `current`, equal one by one, made beside it: the editable
  // elements of the model, where `current` becomes the elements as read.
  std::map<ElementId, Element> editable;
  std::map<ElementId, Element> historical;
  // What the model's catalogue keeps of the current elements, gathered on
  // the pool as they were built rather than by a walk over them after: each
  // typed element's type, and the pinned elements, an id perhaps more than
  // once.
  ElementTypeTable element_types;
  std::vector<ElementId> pinned;
  // The template walls among the current elements, as
  // `choose_template_walls` chooses them.
  TemplateWalls templates;
  // The boxes of the catalogue's meshes, when the sources gave none.
  std::vector<MeshBox> mesh_boxes;
  // The current elements whose record facts carry the editor's own
  // application data (an arc wall's or a drafted wall's), ascending, each
  // once.
  std::vector<ElementId> app_data_carriers;
};

// Every element of the catalogue's part maps, curtain walls standing for
// their members. Elements are derived in
// parallel and collected in id order, so the result never depends on the
// thread count.
// `done_share`, when given, is told on the calling thread the share of the
// elements built (0 to 1) as the build goes: on a large project it takes a
// second or more on one thread, too long for a progress bar to stand.
BuiltElements build_elements(ElementSources sources,
                             const std::function<void(double)>& done_share = {});

// A copy of `elements`, equal one by one, for a copy of a whole map of
// elements (the build makes its editable copy run by run, beside the
// elements). With more than one thread the copy is made in slices
// side by side, each a tree of its own, and the slices' nodes are then
// spliced into one tree: copied one after another, the elements of a
// project of 330,000 took a tenth of a second on one thread while the
// others had little left to do.
std::map<ElementId, Element> copy_elements(const std::map<ElementId, Element>& elements);

// The world box of an element's parts: the eight transformed corners of
// each part's mesh box; a zero box when no part places anything.
std::pair<Point3d, Point3d> element_bounds_from_parts(std::span<const MeshPlacement> parts,
                                                      std::span<const MeshBox> mesh_boxes);

// Whether a wall's geometry is a plain box along its wall line (every
// triangle on one of the six faces, each face covered once), within 0.004 ft.
bool is_plain_box_wall(const Element& wall, const quelmar::ModelGeometry& catalog);
// The same box with its ends on the line, or anywhere along it: a wall
// joined at its ends runs past them or stops short, and is still a box a
// copy can be stretched from.
enum class WallSolidEnds { OnLine, Anywhere };
bool is_box_wall(const Element& wall, const quelmar::ModelGeometry& catalog, WallSolidEnds ends);

}  // namespace dorvek
