#pragma once

// The meshes edits add to the document's catalogue. Rebuilt walls get new
// meshes appended after the document's own (`Model::base_meshes`), with
// their boxes in `mesh_boxes`; the regeneration cuts both lists back to the
// document's before it replays the journal. Both lists are shared with
// whoever else holds the model's buffers (a background job, a copy of the
// model), so they are copied before the first change while shared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The writable catalogue of this model, copied first when anyone else
// holds it (a background job, a copy of the model).
quelmar::ModelGeometry& own_geometry(Model& model);
// Number of meshes in the catalogue (0 without one).
std::uint64_t catalog_mesh_count(const Model& model);
// Appends a mesh and its box; the new mesh's index.
std::uint32_t append_catalog_mesh(Model& model, quelmar::GeometryMesh mesh);
// The same with the mesh's box (`mesh_box`) already worked out.
std::uint32_t append_catalog_mesh(Model& model, quelmar::GeometryMesh mesh, const MeshBox& box);
// Cuts the catalogue's meshes and `mesh_boxes` back to `count` entries.
void truncate_catalog_meshes(Model& model, std::uint64_t count);

// The meshes a regeneration cut off the catalogue, whose room the meshes it
// appends again take over: a model with thousands of rebuilt walls would
// otherwise free all their memory and allocate (and fault in) as much anew
// on every edit. Each spare is taken once, in the order it was cut.
struct SpareMeshes {
  std::vector<quelmar::GeometryMesh> meshes;
  std::size_t next = 0;
  std::uint64_t first_index = 0;  // the catalogue index the first one had
};
// Cuts back as above, the meshes cut off going to `spares`.
void truncate_catalog_meshes(Model& model, std::uint64_t count, SpareMeshes& spares);
// The next spare as it was cut, its lists still holding its old values for
// the taker to overwrite or empty; a new mesh when none is left or there
// are no spares.
quelmar::GeometryMesh take_spare_mesh(SpareMeshes* spares);
// The same, with the catalogue index the spare had in `index` (none for a
// new mesh).
quelmar::GeometryMesh take_spare_mesh(SpareMeshes* spares, std::optional<std::uint64_t>& index);
// Empties `list` and makes room for exactly `count` values, keeping the room
// it has when that is at least `count` and at most twice it: a spare mesh
// lends its room, but never leaves a small mesh holding a large one's.
template <typename T>
void make_room(std::vector<T>& list, std::size_t count) {
  list.clear();
  if (list.capacity() < count || list.capacity() / 2 > count) std::vector<T>().swap(list);
  list.reserve(count);
}
// The same room, `list` then holding `count` values for the caller to
// overwrite: the old values where there were some (a spare of the same
// size is not filled with zeros first), zeros past them.
template <typename T>
void make_room_to_overwrite(std::vector<T>& list, std::size_t count) {
  if (list.capacity() < count || list.capacity() / 2 > count) std::vector<T>().swap(list);
  list.resize(count);
}

// Appends an authored element's own mesh, in one material run named by the
// element's id, and records the element's colour under that id: the views
// colour it from there. The new mesh's index.
// Built in the room of the next of `spares`, when given.
std::uint32_t append_authored_mesh(Model& model, ElementId id, const Mesh& mesh,
                                   const std::array<std::uint8_t, 4>& colour,
                                   SpareMeshes* spares = nullptr);

// The box of a straight wall in world coordinates: its centre line from
// `start` to `end` in plan at `bottom`, `height` up and `thickness` across;
// six faces with their own normals, in one material run of `material_id`.
quelmar::GeometryMesh straight_wall_box_mesh(const std::array<double, 2>& start,
                                             const std::array<double, 2>& end, double bottom,
                                             double height, double thickness,
                                             std::int64_t material_id);

}  // namespace dorvek
