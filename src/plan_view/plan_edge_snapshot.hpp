#pragma once

// The stored form of the plan edges beside a cached model, so that a model
// reopened from the cache need not derive them again. It describes the
// edges of exactly the mesh list stored with it: meshes are matched by
// position, and each mesh's vertex count decides how wide its vertex
// numbers are stored. The snapshot is self-delimiting from its end.
//
// Layout (little-endian, no padding):
//   mesh records, one per mesh in mesh order:
//     count  u32            number of edges
//     edges  count × 2 × w  lower then higher vertex number, unsigned, w
//                           bytes each: w = 2 when the mesh has fewer than
//                           196611 position values (at most 65536 vertices),
//                           else 4
//   total    u32  length of the whole snapshot, this 12-byte trailer included
//   checksum u32  CRC-32 (zlib's) of the mesh records
//   magic    "RVE2"
// A model without meshes gives the trailer alone: total 12, checksum 0.
//
// The reader trusts nothing: every count is checked against the bytes left
// and the mesh's index count before anything is allocated, every edge
// against the mesh's vertices (lower < higher < vertex count, both
// vertices finite), and no byte may be left over. Any mismatch yields no
// cache, silently: the model opens all the same and derives its edges.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/plan_view/plan_edges.hpp"

namespace quelmar {
struct GeometryMesh;
}

namespace dorvek {

inline constexpr char kPlanEdgeSnapshotMagic[4] = {'R', 'V', 'E', '2'};
inline constexpr std::uint64_t kPlanEdgeSnapshotTrailerBytes = 12;
// Meshes with fewer position values store 2-byte vertex numbers.
inline constexpr std::size_t kWideVertexPositions = 196611;
inline constexpr std::string_view kSnapshotBudgetError = "face edges exceed the snapshot budget";

// Accepts some bytes (possibly fewer than given) or fails; the writer
// retries the rest and fails when a write accepts nothing.
using SnapshotSink =
    std::function<std::expected<std::size_t, std::string>(std::span<const std::uint8_t>)>;

// The exact size the writer produces, saturating.
std::uint64_t plan_edge_snapshot_size(std::span<const quelmar::GeometryMesh> meshes,
                                      const PlanEdgeCache* cache);

// Entry k of `cache` is mesh k's list; without a cache each mesh's edges
// are derived on the spot. Fails with kSnapshotBudgetError when the budget
// is below 12 or a mesh record would pass it (nothing of that record is
// written), or with the sink's error.
std::expected<void, std::string> write_plan_edge_snapshot(
    const SnapshotSink& sink, std::span<const quelmar::GeometryMesh> meshes,
    const PlanEdgeCache* cache, std::uint64_t budget);

// The snapshot that ends `range`, for exactly these meshes; null otherwise.
std::shared_ptr<const PlanEdgeCache> read_plan_edge_snapshot(
    std::span<const quelmar::GeometryMesh> meshes, std::span<const std::uint8_t> range);

}  // namespace dorvek
