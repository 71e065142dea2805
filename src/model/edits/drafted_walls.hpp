#pragma once

// The geometry of a wall with drafted openings, built from its layout
// (src/model/records/wall_layout.hpp): a wall the editor keeps as a
// DirectShape whose openings it knows. The regeneration rebuilds such a
// wall from its layout once the layout is no longer the one the document
// stores; while it is, the document's own mesh stands.

#include <array>
#include <cstdint>
#include <span>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/model.hpp"

namespace dorvek {

struct SpareMeshes;

// One flat face P0..P3 with the unit normal (P1 - P0) x (P2 - P0), worked
// out in double precision: the corners as single-precision positions and
// the triangles (0, 1, 2) and (0, 2, 3) of them.
void mesh_add_wall_quad(MeshBuilder& mesh, const std::array<MeshPoint, 4>& corners);

// Which of a wall box's end and cap faces are emitted (its two sides always
// are): faces shared with a solid neighbour are left out.
struct WallBoxFaces {
  bool start = true, end = true, bottom = true, top = true;
};

// The box u0..u1 along the layout's axis (from its start), w0..w1 across it
// (positive to the left of the axis direction) and v0..v1 above its base,
// feet; only the layout's axis is read. Every face turns outwards.
void mesh_add_wall_box(MeshBuilder& mesh, const WallLayout& layout, std::array<double, 2> along,
                       std::array<double, 2> above, std::array<double, 2> across,
                       WallBoxFaces faces = {});

// The wall with its openings cut out, in the layout's (document)
// coordinates, feet, in one material run of `material_id`. The wall is cut
// into a grid at every opening's ends along the axis and its sill and head
// heights; each solid cell is a box whose faces towards other solid cells
// are left out, so the mesh is closed and its faces point outwards.
// Built in the room of `room`, whose old values are all overwritten (see
// `make_room_to_overwrite`).
quelmar::GeometryMesh drafted_wall_mesh(const WallLayout& layout, std::int64_t material_id,
                                        quelmar::GeometryMesh room = {});
// The same three lists before they become a mesh.
MeshBuilder drafted_wall_buffers(const WallLayout& layout, MeshBuilder room = {});

// Writes the wall's length, area less the openings and volume into those
// of its parameters it has (CURVE_ELEM_LENGTH, HOST_AREA_COMPUTED,
// HOST_VOLUME_COMPUTED); none is added.
void set_drafted_wall_quantities(const WallLayout& layout, Element& wall);

// Gives `wall` one new mesh built from its layout (its wall store entry), in
// the material of its first mesh, appended to the catalogue (copied first
// when shared), placed as it is, with its bounds and quantities. A layout
// that breaks the record's rules leaves the wall as it is. The mesh takes
// the room of the next of `spares`, when given.
void rebuild_drafted_wall_mesh(Model& model, const WallLayout& layout, Element& wall,
                               SpareMeshes* spares = nullptr);

// One wall of a batch rebuild: its layout and its element.
struct DraftedWallRebuild {
  const WallLayout* layout;
  Element* wall;
};
// `rebuild_drafted_wall_mesh` for every wall of `walls`, in their order,
// with the same meshes at the same indices; the meshes are built on the
// thread pool, since a model with thousands of drafted walls rebuilds them
// all on every edit. A wall whose spare is the mesh `notes` (the last
// regeneration's `Model::drafted_mesh_notes`) says was built from the same
// layout and material, and still has its digest, keeps that mesh as it is:
// most edits change one wall. Each mesh placed gets its note in
// `model.drafted_mesh_notes`.
void rebuild_drafted_wall_meshes(Model& model, std::span<const DraftedWallRebuild> walls,
                                 SpareMeshes* spares = nullptr,
                                 std::span<const DraftedMeshNote> notes = {});

}  // namespace dorvek
