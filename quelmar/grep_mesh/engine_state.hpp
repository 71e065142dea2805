#pragma once

// The engine-state snapshot: one ModelGeometry as bytes, so that a project
// opened before reopens without extracting its geometry again. The model
// cache stores it as an opaque block and hands back a region that starts
// with it and may carry its own data directly behind it: the snapshot is
// self-delimiting, and bytes after it are never read.
//
// Layout (little-endian, unaligned; version 3 written, 1 to 3 read):
//   "RVTS"  u32 version  u32 M  M × mesh  [v3] tables  u32 E  E × placement
//   u32 L  L bytes of CBOR
//   mesh:       u32 P, u32 I, u32 R, P × f32 positions, P × f32 normals,
//               I × u32 indices, R × (u32 first_vertex, i64 material_id),
//               [v2+] u32 F, F × (u32 vertex_start, u32 vertex_end, u32 K, K × (u32 a, u32 b))
//   tables:     u32 B, B × 9 f64 bases (x, y, z), u32 O, O × 3 f64 origins: each
//               distinct transform part once, in first-use order
//   placement:  i64 element id, u32 C, C × (u32 mesh_index, u32 basis, u32 origin);
//               [v1, v2] C × (u32 mesh_index, 12 × f64 transform)
// The CBOR body holds the keyed fields of ModelGeometry (geometry_body.hpp).
// Size: 28 + Σ meshes (16 + 8·P + 4·I + 12·R + Σ faces (12 + 8·K))
//          + 72·B + 24·O + Σ placements (12 + 12·C) + L.
//
// Reading checks every count against the bytes left before allocating for
// it, every vertex index and run start against its mesh, every mesh index
// and its basis and origin against their tables, and the analytic faces' ranges and edges; a
// damaged snapshot is an error (RvtError::malformed with the message), never a model that points
// outside itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

inline constexpr std::uint32_t kEngineStateVersion = 3;

// The snapshot bytes, with exactly their size as capacity. Writing cannot
// fail; a list longer than the format's 32-bit counts, or a mesh whose
// normals are not as many as its positions, is a broken invariant (abort).
[[nodiscard]] std::vector<std::uint8_t> encode_engine_state(const ModelGeometry& model);

// The same bytes with spare capacity need + min(headroom, capacity_limit − need)
// (0 when capacity_limit is below need), for callers that append behind them.
[[nodiscard]] std::vector<std::uint8_t> write_engine_state(const ModelGeometry& model,
                                                           std::size_t headroom,
                                                           std::size_t capacity_limit);

// Reads a snapshot of version 1 to 3 from the start of `bytes`. Messages:
// "state truncated", "not an engine state (RVTS)", "unsupported engine
// state version", "state count exceeds available bytes", "state length
// overflow", "invalid analytic face vertex range", "invalid analytic face
// boundary edge", "vertex index out of range", "material run out of range",
// "mesh instance index out of range", "placement transform index out of
// range", or the CBOR body's decode error text.
// The demolished group and the diagnostics of the result are empty.
[[nodiscard]] RvtResult<ModelGeometry> read_engine_state(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
