#pragma once

// Faceted meshes (`GPolyMesh` graphics): a point list and a triangle list
// as Revit stores them for imported and mesh-based geometry. Each facet
// gets its own three vertices so that normals can be per corner: corners
// shared by facets that meet at less than 42° are smoothed together (summed
// raw normals, so larger facets weigh more), sharper edges stay crisp.

#include <cstdint>
#include <optional>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace quelmar {

// cos 42°: facets closer than this in direction are smoothed together.
inline constexpr double kSmoothingCosine = 0.7431448254773942;
// Points that round to the same 1e-4 feet share a weld group.
inline constexpr double kWeldScale = 10000;
// Above this many facet pairs in weld groups the corners take flat normals:
// a hostile mesh whose facets all meet in one point must not cost F².
inline constexpr std::uint64_t kMaxSmoothingPairs = 16'000'000;

// The mesh of one faceted topology object (`m_pointsArr`, `m_facetsArr`)
// with one material run, or none when it holds no usable facet.
std::optional<GeometryMesh> faceted_topology_mesh(const Object& topology, std::int64_t material);

}  // namespace quelmar
