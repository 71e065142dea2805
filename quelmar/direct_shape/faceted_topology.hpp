#pragma once

// The geometry of a mesh DirectShape as Revit stores it: objects of class
// "FacetedTopology8", each with flat lists of points (three per facet, never
// shared), facets, per-point normals and edge-visibility flags. Every
// triangle is checked on the way in; nothing is repaired, dropped or welded.
//
// One object holds at most 21845 facets, so that its 65535 points are
// addressed by 16-bit indices (stored signed: 32768 to 65534 read as
// negative numbers with those low 16 bits). Triangle k goes to object
// k / 21845 as its facet k % 21845.
//
// Refusals (`MalformedData`): "empty mesh: " + name; "DirectShape mesh " +
// name + " has N triangles, more than the 262144 one element may hold";
// "invalid DirectShape vertex" (an index past the vertex list, or a used
// vertex with a NaN or infinite coordinate); "degenerate DirectShape
// triangle" (cross product shorter than 1e-12); the class layout refusals.

#include <array>
#include <cstdint>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"
#include "quelmar/direct_shape/schema_objects.hpp"

namespace quelmar {

inline constexpr std::size_t kFacetsPerTopology = 21845;

// The most triangles one DirectShape takes. Each triangle costs 79 archive
// bytes in each of the element's two records that hold its geometry, and
// the whole partition that holds them must inflate within the reader's
// 256 MiB: at this limit the two records take 41 MB, a sixth of that. Built
// and verified, such an element peaks at about 1.3 GB of decoded objects
// and takes about a second (Release build).
inline constexpr std::size_t kMaxDirectShapeTriangles = 262144;

struct FacetedMesh {
  std::vector<ArchiveValue> topologies;  // `Obj` "FacetedTopology8" values, in triangle order
  std::array<double, 3> bbox_min{};      // over the corners of all triangles
  std::array<double, 3> bbox_max{};
};

[[nodiscard]] RvtResult<FacetedMesh> encode_faceted_topology(const DirectShapeSchema& schema,
                                                             const DirectShapeRequest& request);

}  // namespace quelmar
