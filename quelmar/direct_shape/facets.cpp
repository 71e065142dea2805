#include "quelmar/direct_shape/facets.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

#include <fmt/format.h>
#include <tbb/parallel_sort.h>

#include "quelmar/direct_shape/faceted_topology.hpp"

namespace quelmar::facets {
namespace {

// A point as the bit patterns of its coordinates, so that edges match only
// between exactly equal end points; both zeros count as one.
using PointKey = std::array<std::uint32_t, 3>;

PointKey key_of(const Point& p) {
  PointKey k{};
  for (int i = 0; i < 3; ++i) k[i] = p[i] == 0.0f ? 0u : std::bit_cast<std::uint32_t>(p[i]);
  return k;
}

struct EdgeUse {
  PointKey lesser;
  PointKey greater;
  std::uint32_t facet;
  std::uint8_t edge;
  bool forward;  // the facet runs the edge from the lesser to the greater point
};

}  // namespace

RvtResult<void> check_triangle_count(const DirectShapeRequest& request) {
  if (request.triangles.empty()) return fail(RvtError::malformed("empty mesh: " + request.name));
  if (request.triangles.size() > kMaxDirectShapeTriangles)
    return fail(RvtError::malformed(
        fmt::format("DirectShape mesh {} has {} triangles, more than the {} one element may hold",
                    request.name, request.triangles.size(), kMaxDirectShapeTriangles)));
  return {};
}

// An edge between two facets of one plane is hidden when they run it in
// opposite directions (a consistently oriented surface); every other edge,
// on the border, at a fold or shared by three facets, stays visible.
std::vector<std::int64_t> edge_visibility(std::span<const Facet> facets) {
  std::vector<std::int64_t> flags(facets.size(), 7);
  std::vector<EdgeUse> uses;
  uses.reserve(facets.size() * 3);
  for (std::uint32_t f = 0; f < facets.size(); ++f)
    for (std::uint8_t e = 0; e < 3; ++e) {
      const PointKey a = key_of(facets[f].corners[e]);
      const PointKey b = key_of(facets[f].corners[(e + 1) % 3]);
      const bool forward = a <= b;
      uses.push_back({forward ? a : b, forward ? b : a, f, e, forward});
    }
  const auto by_key = [](const EdgeUse& x, const EdgeUse& y) {
    return std::tie(x.lesser, x.greater) < std::tie(y.lesser, y.greater);
  };
  // Only pairs of uses are looked at, and either order of a pair gives the
  // same flags: any sort does.
  tbb::parallel_sort(uses.begin(), uses.end(), by_key);
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i + 1;
    while (j < uses.size() && !by_key(uses[i], uses[j])) ++j;
    if (j - i == 2 && uses[i].forward != uses[i + 1].forward) {
      const Point& n = facets[uses[i].facet].normal;
      const Point& m = facets[uses[i + 1].facet].normal;
      const float dot = (n[0] * m[0] + n[1] * m[1]) + n[2] * m[2];
      if (dot > 0.999999f) {
        flags[uses[i].facet] &= ~(std::int64_t{1} << uses[i].edge);
        flags[uses[i + 1].facet] &= ~(std::int64_t{1} << uses[i + 1].edge);
      }
    }
    i = j;
  }
  return flags;
}

RvtResult<FacetRun> facet_run(const DirectShapeRequest& request, std::size_t start,
                              std::size_t end) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  FacetRun run;
  run.lo = {kInf, kInf, kInf};
  run.hi = {-kInf, -kInf, -kInf};
  run.facets.reserve(end - start);
  for (std::size_t t = start; t < end; ++t) {
    Facet facet{};
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t index = request.triangles[t][c];
      if (index >= request.vertices.size())
        return fail(RvtError::malformed("invalid DirectShape vertex"));
      const Point& p = request.vertices[index];
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        return fail(RvtError::malformed("invalid DirectShape vertex"));
      facet.corners[c] = p;
    }
    if (is_degenerate_triangle(request.vertices, request.triangles[t]))
      return fail(RvtError::malformed("degenerate DirectShape triangle"));
    std::array<double, 3> a{}, b{};
    for (int i = 0; i < 3; ++i) {
      a[i] = double{facet.corners[1][i]} - double{facet.corners[0][i]};
      b[i] = double{facet.corners[2][i]} - double{facet.corners[0][i]};
    }
    const std::array<double, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                  a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i) facet.normal[i] = static_cast<float>(n[i] / length);
    for (const Point& p : facet.corners)
      for (int i = 0; i < 3; ++i) {
        run.lo[i] = std::min(run.lo[i], double{p[i]});
        run.hi[i] = std::max(run.hi[i], double{p[i]});
      }
    run.facets.push_back(facet);
  }
  return run;
}

}  // namespace quelmar::facets
