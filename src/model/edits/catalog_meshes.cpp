/*
 * Grows and cuts back the model's list of triangle meshes together with the parallel list of their
 * boxes. Writes go through two accessors that first replace a shared list with a private copy, so
 * another holder keeps seeing the old one unchanged. A rebuild can cut the lists to a given length
 * and keep the removed meshes as spares, whose memory later meshes take over in the order they
 * were cut. Appending, or a cut that really shortens a list, also drops plan_edges. The index an
 * append returns stays good until a cut goes to or below it.
 */
#include "src/model/edits/catalog_meshes.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {

// Our alias counts as one holder besides the model's own handle.
quelmar::ModelGeometry& own_geometry(Model& model) {
  const bool ours = model.own_geometry && model.own_geometry == model.catalog.geometry &&
                    model.own_geometry.use_count() == 2;
  if (!ours) {
    model.own_geometry = model.catalog.geometry
                             ? std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry)
                             : std::make_shared<quelmar::ModelGeometry>();
    // Both handles now name the fresh object, so the next call finds a count of 2 and returns it
    // without copying, until somebody else takes a handle. A reference from an earlier call must
    // not be kept across that point.
    model.catalog.geometry = model.own_geometry;
  }
  return *model.own_geometry;
}

namespace {

// The writable box list of this model, copied first when anyone else holds
// it, as the catalogue is.
std::vector<MeshBox>& own_mesh_boxes(Model& model) {
  const bool ours = model.own_mesh_boxes && model.own_mesh_boxes == model.mesh_boxes &&
                    model.own_mesh_boxes.use_count() == 2;
  if (!ours) {
    model.own_mesh_boxes = model.mesh_boxes
                               ? std::make_shared<std::vector<MeshBox>>(*model.mesh_boxes)
                               : std::make_shared<std::vector<MeshBox>>();
    model.mesh_boxes = model.own_mesh_boxes;
  }
  return *model.own_mesh_boxes;
}

}  // namespace

std::uint64_t catalog_mesh_count(const Model& model) {
  return model.catalog.geometry ? model.catalog.geometry->meshes.size() : 0;
}

std::uint32_t append_catalog_mesh(Model& model, quelmar::GeometryMesh mesh) {
  // The box is measured before the mesh is moved from.
  const MeshBox box = mesh_box(mesh);
  return append_catalog_mesh(model, std::move(mesh), box);
}

std::uint32_t append_catalog_mesh(Model& model, quelmar::GeometryMesh mesh, const MeshBox& box) {
  quelmar::ModelGeometry& geometry = own_geometry(model);
  std::vector<MeshBox>& boxes = own_mesh_boxes(model);
  // Boxes follow meshes index for index; a list that fell short (a model
  // built by hand) is padded with boxes that place nothing.
  constexpr float inf = std::numeric_limits<float>::infinity();
  // The resize also shortens a list that is too long, so the new box lands at the new mesh's index
  // either way. With 5 meshes and 3 boxes, entries 3 and 4 become padding and the new box is entry
  // 5.
  boxes.resize(geometry.meshes.size(), MeshBox{inf, inf, inf, -inf, -inf, -inf});
  boxes.push_back(box);
  geometry.meshes.push_back(std::move(mesh));
  model.plan_edges.reset();
  return static_cast<std::uint32_t>(geometry.meshes.size() - 1);
}

void truncate_catalog_meshes(Model& model, std::uint64_t count) {
  const bool meshes_longer = catalog_mesh_count(model) > count;
  const bool boxes_longer = model.mesh_boxes && model.mesh_boxes->size() > count;
  // Leaving here keeps shared lists uncopied and plan_edges intact when there is nothing to cut.
  // The two lengths are tested apart because the lists can differ in length.
  if (!meshes_longer && !boxes_longer) return;
  if (meshes_longer) own_geometry(model).meshes.resize(count);
  if (boxes_longer) own_mesh_boxes(model).resize(count);
  model.plan_edges.reset();
}

void truncate_catalog_meshes(Model& model, std::uint64_t count, SpareMeshes& spares) {
  if (catalog_mesh_count(model) > count) {
    // Taking the private copy first matters: the meshes are moved out below, and doing that to a
    // shared catalogue would empty it for its other holders.
    std::vector<quelmar::GeometryMesh>& meshes = own_geometry(model).meshes;
    // Cutting 12 meshes to 10 into an empty spare list gives spares for indices 10 and 11 and a
    // first_index of 10.
    if (spares.meshes.empty()) spares.first_index = count;
    const auto cut = meshes.begin() + static_cast<std::ptrdiff_t>(count);
    spares.meshes.insert(spares.meshes.end(), std::make_move_iterator(cut),
                         std::make_move_iterator(meshes.end()));
  }
  // The moved-from meshes still occupy their slots, so the plain cut removes them and trims the
  // boxes too. It must come after the move, as it destroys what it cuts.
  truncate_catalog_meshes(model, count);
}

quelmar::GeometryMesh take_spare_mesh(SpareMeshes* spares) {
  std::optional<std::uint64_t> index;
  return take_spare_mesh(spares, index);
}

quelmar::GeometryMesh take_spare_mesh(SpareMeshes* spares, std::optional<std::uint64_t>& index) {
  index.reset();
  if (spares == nullptr || spares->next >= spares->meshes.size()) return {};
  index = spares->first_index + spares->next;
  // The emptied slot stays in the list and only next advances, which keeps first_index + next
  // equal to the old catalogue index: with first_index 10, the second spare taken reports 11.
  return std::move(spares->meshes[spares->next++]);
}

std::uint32_t append_authored_mesh(Model& model, ElementId id, const Mesh& mesh,
                                   const std::array<std::uint8_t, 4>& colour, SpareMeshes* spares) {
  quelmar::GeometryMesh out = take_spare_mesh(spares);
  out.clear();
  out.start_material_run(id);
  // Rounds down to whole points, so 10 numbers give 9 coordinates, that is 3 vertices. Source
  // normals are used only if their count equals this rounded one; otherwise zeros stand in.
  const std::size_t coordinates = mesh.vertices.size() / 3 * 3;
  make_room(out.positions, coordinates);
  out.positions.assign(mesh.vertices.begin(),
                       mesh.vertices.begin() + static_cast<std::ptrdiff_t>(coordinates));
  make_room(out.normals.edit(), coordinates);
  if (mesh.normals.size() == out.positions.size())
    out.normals.assign(mesh.normals.begin(), mesh.normals.end());
  else
    out.normals.assign(out.positions.size(), 0.0f);
  // Whole triangles only, and no index past the vertices: a mesh made by
  // hand or read from elsewhere must not break the views.
  const std::size_t corners = mesh.indices.size() / 3 * 3;
  make_room(out.indices.edit(), corners);
  out.indices.assign(mesh.indices.begin(),
                     mesh.indices.begin() + static_cast<std::ptrdiff_t>(corners));
  // Counted after the positions are in place, since the loop below checks each index against it.
  // An index past the end becomes 0, which may distort its triangle but keeps the number of
  // corners a multiple of three.
  const std::uint32_t vertices = out.vertex_count();
  for (std::uint32_t& index : out.indices.edit())
    if (index >= vertices) index = 0;
  own_geometry(model).materials[id] = colour;
  return append_catalog_mesh(model, std::move(out));
}

quelmar::GeometryMesh straight_wall_box_mesh(const std::array<double, 2>& start,
                                             const std::array<double, 2>& end, double bottom,
                                             double height, double thickness,
                                             std::int64_t material_id) {
  const double dx = end[0] - start[0];
  const double dy = end[1] - start[1];
  // Coinciding ends give a zero direction rather than a division by zero.
  const double length = std::max(std::hypot(dx, dy), 1e-5);
  // For a wall from (0, 0) to (10, 0), along is (1, 0, 0) and left is (0, 1, 0). Coinciding ends
  // make both zero, and the box collapses to a vertical line.
  const quelmar::Vec3 along{dx / length, dy / length, 0};
  const quelmar::Vec3 left{-along[1], along[0], 0};
  const double half = thickness / 2;
  // Picks one of the eight corners by three flags. With the wall above, thickness 2, bottom 0 and
  // height 3, corner(true, true, true) is (10, 1, 3).
  auto corner = [&](bool at_end, bool on_left, bool on_top) -> quelmar::Vec3 {
    const auto& p = at_end ? end : start;
    const double s = on_left ? half : -half;
    return {p[0] + left[0] * s, p[1] + left[1] * s, bottom + (on_top ? height : 0)};
  };
  quelmar::GeometryMesh mesh;
  mesh.start_material_run(material_id);
  auto quad = [&](quelmar::Vec3 a, quelmar::Vec3 b, quelmar::Vec3 c, quelmar::Vec3 d,
                  quelmar::Vec3 normal) {
    // Read before the four vertices are pushed, so the indices count from the quad's own first
    // vertex. No vertex is shared between quads, which lets each face keep a flat normal: 24
    // vertices and 36 indices in all.
    const std::uint32_t first = mesh.vertex_count();
    for (const auto& p : {a, b, c, d}) mesh.push_vertex(p, normal);
    mesh.indices.insert(mesh.indices.end(),
                        {first, first + 1, first + 2, first, first + 2, first + 3});
  };
  using V = quelmar::Vec3;
  const V up{0, 0, 1}, down{0, 0, -1};
  // The winding of the quads below agrees with these outward normals as long as height and
  // thickness are positive.
  const V back{-along[0], -along[1], 0}, right{-left[0], -left[1], 0};
  // Each quad runs counter-clockwise seen from outside.
  quad(corner(false, false, false), corner(false, true, false), corner(true, true, false),
       corner(true, false, false), down);
  quad(corner(false, false, true), corner(true, false, true), corner(true, true, true),
       corner(false, true, true), up);
  quad(corner(false, false, false), corner(true, false, false), corner(true, false, true),
       corner(false, false, true), right);
  quad(corner(true, true, false), corner(false, true, false), corner(false, true, true),
       corner(true, true, true), left);
  quad(corner(false, true, false), corner(false, false, false), corner(false, false, true),
       corner(false, true, true), back);
  quad(corner(true, false, false), corner(true, true, false), corner(true, true, true),
       corner(true, false, true), along);
  return mesh;
}

}  // namespace dorvek
