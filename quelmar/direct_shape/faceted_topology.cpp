#include "quelmar/direct_shape/faceted_topology.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <tuple>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>

namespace quelmar {
namespace {

using Point = std::array<float, 3>;

// A point as the bit patterns of its coordinates, so that edges match only
// between exactly equal end points; both zeros count as one.
using PointKey = std::array<std::uint32_t, 3>;

PointKey key_of(const Point& p) {
  PointKey k{};
  for (int i = 0; i < 3; ++i) k[i] = p[i] == 0.0f ? 0u : std::bit_cast<std::uint32_t>(p[i]);
  return k;
}

struct Facet {
  std::array<Point, 3> corners;
  Point normal;
};

struct EdgeUse {
  PointKey lesser;
  PointKey greater;
  std::uint32_t facet;
  std::uint8_t edge;
  bool forward;  // the facet runs the edge from the lesser to the greater point
};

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

ArchiveValue f32_triple(const Point& p) {
  av::List list;
  list.items.reserve(3);
  for (const float c : p) list.items.emplace_back(av::F32{c});
  return list;
}

// Facets whose lists one task fills: an object's lists are most of a
// large mesh's work, and a mesh has few objects.
constexpr std::size_t kFacetsPerTask = 2048;

RvtResult<Object> topology_object(const DirectShapeSchema& schema, std::uint16_t tag,
                                  std::span<const Facet> facets) {
  // Each item has its place from the facet's index alone: the lists are
  // sized first and filled in ranges of facets on the pool, beside the edge
  // flags, which look at all facets at once.
  av::List points, normals, facet_list, flags;
  points.items.resize(facets.size() * 3);
  normals.items.resize(facets.size() * 3);
  facet_list.items.resize(facets.size());
  std::vector<std::int64_t> visibility;
  tbb::parallel_invoke(
      [&] { visibility = edge_visibility(facets); },
      [&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, facets.size(), kFacetsPerTask),
            [&](const tbb::blocked_range<std::size_t>& range) {
              for (std::size_t f = range.begin(); f != range.end(); ++f) {
                av::List indices;
                indices.items.reserve(3);
                for (std::size_t c = 0; c < 3; ++c) {
                  // Points are addressed by 16 bits, stored signed.
                  const auto index = static_cast<std::uint16_t>(3 * f + c);
                  indices.items.emplace_back(av::Int{static_cast<std::int16_t>(index)});
                  points.items[3 * f + c] = f32_triple(facets[f].corners[c]);
                  normals.items[3 * f + c] = f32_triple(facets[f].normal);
                }
                facet_list.items[f] = ArchiveValue(std::move(indices));
              }
            });
      });
  flags.items.reserve(visibility.size());
  for (const std::int64_t v : visibility) flags.items.emplace_back(av::Int{v});
  FieldValues values;
  values.emplace_back("m_pointsArr", std::move(points));
  values.emplace_back("m_facetsArr", std::move(facet_list));
  values.emplace_back("m_commonNormal", f32_triple({0, 0, 0}));
  values.emplace_back("m_normalsFlag", av::Int{2});
  values.emplace_back("m_normalsArr", std::move(normals));
  values.emplace_back("m_edgeVisFlagsArr", std::move(flags));
  return build_schema_object(schema.classes(), tag, std::move(values));
}

// One object's facets, checked, and the box of their corners.
struct FacetRun {
  std::vector<Facet> facets;
  std::array<double, 3> lo{}, hi{};
};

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

}  // namespace

RvtResult<FacetedMesh> encode_faceted_topology(const DirectShapeSchema& schema,
                                               const DirectShapeRequest& request) {
  const auto& triangles = request.triangles;
  if (triangles.empty()) return fail(RvtError::malformed("empty mesh: " + request.name));
  if (triangles.size() > kMaxDirectShapeTriangles)
    return fail(RvtError::malformed(
        fmt::format("DirectShape mesh {} has {} triangles, more than the {} one element may hold",
                    request.name, triangles.size(), kMaxDirectShapeTriangles)));
  const auto tag = schema.classes().tag_of("FacetedTopology8");
  // A large mesh is most of a copy's work and its objects are each their
  // own: they are built on the pool, and the first refusal in triangle
  // order is the one reported, as one pass over the triangles finds it.
  const std::size_t count = (triangles.size() + kFacetsPerTopology - 1) / kFacetsPerTopology;
  std::vector<std::optional<RvtResult<FacetRun>>> runs(count);
  std::vector<std::optional<RvtResult<Object>>> objects(count);
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t k) {
    const std::size_t start = k * kFacetsPerTopology;
    auto run = facet_run(request, start, std::min(triangles.size(), start + kFacetsPerTopology));
    if (run && tag) objects[k] = topology_object(schema, *tag, run->facets);
    runs[k] = std::move(run);
  });
  FacetedMesh mesh;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  mesh.bbox_min = {kInf, kInf, kInf};
  mesh.bbox_max = {-kInf, -kInf, -kInf};
  mesh.topologies.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (!*runs[k]) return fail(runs[k]->error());
    if (!tag) return fail(class_tag_in(schema.classes(), "FacetedTopology8").error());
    if (!*objects[k]) return fail(objects[k]->error());
    for (int i = 0; i < 3; ++i) {
      mesh.bbox_min[i] = std::min(mesh.bbox_min[i], (*runs[k])->lo[i]);
      mesh.bbox_max[i] = std::max(mesh.bbox_max[i], (*runs[k])->hi[i]);
    }
    mesh.topologies.emplace_back(std::move(**objects[k]));
  }
  return mesh;
}

}  // namespace quelmar
