#pragma once

// The drawn edges of every element mesh: the lines a draughtsman would draw
// of a triangle mesh (face outlines, folds between faces, open borders),
// not every triangle edge. Derived once per model on the thread pool, held
// read-only by reference count (the model's `plan_edges` slot, the views,
// the snapshot cache), and projected into each plan's linework.
//
// An edge is a pair of the mesh's own vertex numbers, lower first, both
// below the vertex count. Lists come back in mesh order, one per mesh,
// whatever the number of threads; within a list, edges are in the order
// the triangles first met them.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "src/view3d/scene3d.hpp"  // PlanEdgeCache, the one edge-list type

namespace quelmar {
struct GeometryMesh;
}

namespace dorvek {

struct Model;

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
//   only the outline's edges may be drawn.
// Degenerate, non-finite and out-of-range triangles contribute nothing.
MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh);

// One list per mesh of the model's geometry (historical meshes included),
// derived in parallel; empty for a model without geometry.
std::shared_ptr<const PlanEdgeCache> build_plan_edges(const Model& model);
std::shared_ptr<const PlanEdgeCache> build_plan_edges(
    const std::vector<quelmar::GeometryMesh>& meshes);
std::shared_ptr<const PlanEdgeCache> build_plan_edges(
    std::span<const quelmar::GeometryMesh> meshes);

// The model's own edges when it holds them for every mesh, else derived.
std::shared_ptr<const PlanEdgeCache> plan_edges_of(const Model& model);

}  // namespace dorvek
