#pragma once

// A mesh DirectShape's "FacetedTopology8" objects as archive bytes, written
// straight from the triangles: the very bytes `encode_objects` gives for
// the objects `encode_faceted_topology` builds, and its refusals, without
// building those objects. A large mesh's objects are most of the bytes a
// DirectShape write makes, and the values of its lists (three per point,
// normal and facet) would each be an archive value of their own.
//
// The class layout decides the bytes, so it is checked, not assumed: the
// table's own field list must be the six fields the writer gives, and each
// list field, encoded by the object encoder from two sample items, must
// give exactly a 32-bit count and the items' numbers little-endian at one
// width. Any other layout is encoded through the objects, as before.

#include <array>

#include "quelmar/base/error.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"
#include "quelmar/direct_shape/schema_objects.hpp"

namespace quelmar {

struct FacetedMeshBytes {
  EncodedObjects topologies;         // `count` objects, in triangle order
  std::array<double, 3> bbox_min{};  // over the corners of all triangles
  std::array<double, 3> bbox_max{};
};

[[nodiscard]] RvtResult<FacetedMeshBytes> encode_faceted_topology_bytes(
    const DirectShapeSchema& schema, const DirectShapeRequest& request);

// Whether the table's "FacetedTopology8" is a layout the writer writes
// straight (else its objects are built and encoded).
bool writes_topology_directly(const ClassTable& table);

}  // namespace quelmar
