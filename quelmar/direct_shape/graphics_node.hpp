#pragma once

// The graphics tree of a mesh DirectShape: a "GElement" whose sub-nodes are
// "GPolyMesh" objects, each followed in the archive by the
// "FacetedTopology8" object it points at. It is built twice per element:
// the copy its element record embeds and the copy of its own graphics
// record. They differ in their graphics tag and element id (−1 or the
// element's), their box (empty, or the mesh's), the flags of their "GInfo"
// objects (0x80004, plus 0x8000 in the graphics record) and the numbers of
// their sub-node pointers.
//
// Pointer numbers follow the archive's numbering of owned objects: a
// record's first object is 2 and each pointer with an explicit index takes
// the next number in the order the decoder meets it. In the element record
// the "GElement" is the first object so reached (3), its sub-nodes 4, 5, ...;
// in the graphics record it is the root (2), its sub-nodes 3, 4, ...

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/schema_objects.hpp"

namespace quelmar {

enum class GraphicsCopy : std::uint8_t {
  ElementRecord,   // embedded in the element record (kind 102)
  GraphicsRecord,  // the element's graphics record (kind 103)
};

inline constexpr std::int64_t kDirectShapeGInfoFlags = 0x80004;
inline constexpr std::int64_t kGraphicsRecordGInfoFlag = 0x8000;

// The objects in archive order: the "GElement", n equal "GPolyMesh"
// objects, then copies of the mesh's n topology objects.
[[nodiscard]] RvtResult<std::vector<Object>> build_direct_shape_graphics(
    const DirectShapeSchema& schema, std::int64_t element_id, const FacetedMesh& mesh,
    GraphicsCopy copy, std::optional<std::int64_t> material);
// The same without the topology objects (the "GElement" and the n
// "GPolyMesh" objects): a writer that encodes the mesh's topologies from the
// mesh itself (`encode_verified_archive` with a tail) appends them there.
[[nodiscard]] RvtResult<std::vector<Object>> build_direct_shape_graphics_head(
    const DirectShapeSchema& schema, std::int64_t element_id, const FacetedMesh& mesh,
    GraphicsCopy copy, std::optional<std::int64_t> material);
// The same for a mesh of `topologies` objects boxed by `bbox_min` and
// `bbox_max`, whose objects are encoded elsewhere.
[[nodiscard]] RvtResult<std::vector<Object>> build_direct_shape_graphics_head(
    const DirectShapeSchema& schema, std::int64_t element_id, std::size_t topologies,
    const std::array<double, 3>& bbox_min, const std::array<double, 3>& bbox_max, GraphicsCopy copy,
    std::optional<std::int64_t> material);

}  // namespace quelmar
