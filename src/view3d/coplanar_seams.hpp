#pragma once

// The seams a triangulation leaves inside one flat face. A face with many
// openings (a wall with sixty windows) is often cut into triangles whose
// corners do not meet: one triangle's side runs the whole way from A to C
// while, across it, two triangles stop at a corner B on that side. No
// side then finds its opposite with the same two ends, so the edge pass
// takes each for an open border and draws a stray line across the face.
// Such a seam is recognised here after the pass: drawn sides on one line,
// overlapping, whose triangles lie in one plane on the two sides of it,
// and each drawn side covered, end to end, by sides from the other side.

#include "src/view3d/mesh_edges.hpp"

namespace dorvek {

// Removes from `edges` (as `derive_mesh_edges` gave them for `mesh`) the
// seams between coplanar triangles of one face, keeping the others in
// their order. Work is in proportion to the drawn edges; the triangles are
// read only when some drawn sides overlap on one line.
void drop_coplanar_seams(const quelmar::GeometryMesh& mesh, MeshEdgeList& edges);

}  // namespace dorvek
