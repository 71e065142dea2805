#pragma once

// The drawn edges (derive_mesh_edges) of every element mesh of a model.
// Derived once per model on the thread pool, held read-only by reference
// count (the model's `plan_edges` slot, the views, the snapshot cache), and
// projected into each plan's linework and drawn by the 3D view. Lists come
// back in mesh order, one per mesh, whatever the number of threads.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "src/view3d/mesh_edges.hpp"
#include "src/view3d/scene3d.hpp"  // PlanEdgeCache, the one edge-list type

namespace quelmar {
struct GeometryMesh;
}

namespace dorvek {

struct Model;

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
