#pragma once

// The facets of a mesh DirectShape as its topology objects store them, the
// part both of its encoders share: each triangle checked and given its unit
// normal, and the flags of which of its edges show.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"

namespace quelmar::facets {

using Point = std::array<float, 3>;

struct Facet {
  std::array<Point, 3> corners;
  Point normal;
};

// One topology object's facets, checked, and the box of their corners.
struct FacetRun {
  std::vector<Facet> facets;
  std::array<double, 3> lo{}, hi{};
};

// Some triangles, and no more than one element holds ("empty mesh: " +
// name; "DirectShape mesh {name} has {n} triangles, more than the {max} one
// element may hold").
[[nodiscard]] RvtResult<void> check_triangle_count(const DirectShapeRequest& request);

// Triangles [start, end) of the request; the first bad one refuses
// ("invalid DirectShape vertex", "degenerate DirectShape triangle").
[[nodiscard]] RvtResult<FacetRun> facet_run(const DirectShapeRequest& request, std::size_t start,
                                            std::size_t end);

// Per facet, bit e set while edge e (corner e to corner e + 1) shows.
std::vector<std::int64_t> edge_visibility(std::span<const Facet> facets);

}  // namespace quelmar::facets
