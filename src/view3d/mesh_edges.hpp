#pragma once

// The drawn edges of a triangle mesh: the lines a draughtsman would draw
// (face outlines, folds between faces, open borders), not every triangle
// edge. The plans project them and the 3D view draws them over the shaded
// faces, so both show the same lines.
//
// An edge is a pair of the mesh's own vertex numbers, lower first, both
// below the vertex count. A list's order carries no meaning, but it is
// always the same for the same mesh: in one pass, the order the triangles
// first met the edges; on the pool, by shard, each shard's edges in that
// order.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quelmar {
struct GeometryMesh;
}

namespace dorvek {

using MeshEdgeList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// How the edges of one mesh are chosen:
// - vertices weld when their coordinates round to the same multiple of
//   1/2000 ft, so faces that carry their own copies of a corner still share
//   the edge;
// - an edge is drawn when no triangle lies on its other side (an open
//   border or a fin), or when two faces on either side meet at more than 34°;
//   nearly flat sliver triangles of curved faces take their vertex normals
//   so that they do not draw false folds;
// - inside the vertex range of a face with a known outline (`analytic_faces`)
//   only the outline's edges may be drawn;
// - the seams a triangulation leaves inside one flat face, where triangles'
//   corners do not meet, are not drawn (`drop_coplanar_seams`).
// Degenerate, non-finite and out-of-range triangles contribute nothing.
//
// Large meshes are worked on the thread pool: a worker per thread claims
// runs of triangles in turn and files their drawable sides into 64 shards
// by edge key, and each group of shards is judged on its own from its sides
// merged back into triangle order, so that the edges come out in the order
// above, the same for any number of threads. Small meshes are judged in
// one pass.
MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh);
// The same edges judged in one pass over all sides (`shard_count` 0 or 1),
// or sharded with the shards taken in `shard_count` groups (rounded down to
// a power of two, at most 64) whatever the mesh's size, in the order of the
// shards for any grouping.
MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh, std::uint32_t shard_count);
// The edges of every mesh, one list per mesh in mesh order: the work of all
// meshes is spread over the pool at once, so one large mesh among small ones
// still keeps every thread busy.
std::vector<MeshEdgeList> derive_mesh_edges(std::span<const quelmar::GeometryMesh> meshes);

}  // namespace dorvek
