#pragma once

// Building the meshes of elements the editor makes: a growing list of
// positions, normals and triangle indices, the faces added to it, and the
// finished mesh with its box.

#include <array>
#include <cstdint>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// A mesh under construction: positions and normals (x, y, z per vertex)
// and triangle indices.
struct MeshBuilder {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<std::uint32_t> indices;
};

using MeshCorner = std::array<float, 3>;

// Appends a four-corner face as the triangles (1, 2, 3) and (1, 3, 4), each
// corner with `normal`.
void mesh_add_quad(MeshBuilder& mesh, const std::array<MeshCorner, 4>& corners,
                   const MeshCorner& normal);

// A four-corner face a, b, c, d as `mesh_add_quad` does, with the unit
// normal of its corners: counter-clockwise seen from where it points, zero
// for a face without area.
using MeshPoint = std::array<double, 3>;
void mesh_add_face(MeshBuilder& mesh, const MeshPoint& a, const MeshPoint& b, const MeshPoint& c,
                   const MeshPoint& d);

// Appends the six faces of a box whose centre line runs from `start` to
// `end` in plan, `width` wide across it, from a bottom that runs linearly
// from `bottom_start` to `bottom_end` up by `height`. Faces turn
// counter-clockwise seen from outside, each with its own unit normal (zero
// for a face without area: coinciding ends give a zero direction).
void mesh_add_segment_box(MeshBuilder& mesh, const std::array<double, 2>& start,
                          const std::array<double, 2>& end, double bottom_start, double bottom_end,
                          double height, double width);

// The finished mesh and its box (a zero box when the positions are not
// all finite, or there are none).
struct BuiltMesh {
  Mesh mesh;
  MeshBox box{};
};
BuiltMesh mesh_from_buffers(MeshBuilder builder);

}  // namespace dorvek
