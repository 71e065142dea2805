#pragma once

// The meshes edits add to the document's catalogue. Rebuilt walls get new
// meshes appended after the document's own (`Model::base_meshes`), with
// their boxes in `mesh_boxes`; the regeneration cuts both lists back to the
// document's before it replays the journal. Both lists are shared with
// whoever else holds the model's buffers (a background job, a copy of the
// model), so they are copied before the first change while shared.

#include <array>
#include <cstdint>

#include "src/model/model.hpp"

namespace quelmar {
struct GeometryMesh;
}

namespace dorvek {

// Number of meshes in the catalogue (0 without one).
std::uint64_t catalog_mesh_count(const Model& model);
// Appends a mesh and its box; the new mesh's index.
std::uint32_t append_catalog_mesh(Model& model, quelmar::GeometryMesh mesh);
// Cuts the catalogue's meshes and `mesh_boxes` back to `count` entries.
void truncate_catalog_meshes(Model& model, std::uint64_t count);

// Appends an authored element's own mesh, in one material run named by the
// element's id, and records the element's colour under that id: the views
// colour it from there. The new mesh's index.
std::uint32_t append_authored_mesh(Model& model, ElementId id, const Mesh& mesh,
                                   const std::array<std::uint8_t, 4>& colour);

// The box of a straight wall in world coordinates: its centre line from
// `start` to `end` in plan at `bottom`, `height` up and `thickness` across;
// six faces with their own normals, in one material run of `material_id`.
quelmar::GeometryMesh straight_wall_box_mesh(const std::array<double, 2>& start,
                                             const std::array<double, 2>& end, double bottom,
                                             double height, double thickness,
                                             std::int64_t material_id);

}  // namespace dorvek
