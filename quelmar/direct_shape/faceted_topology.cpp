#include "quelmar/direct_shape/faceted_topology.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "quelmar/direct_shape/facets.hpp"

namespace quelmar {
namespace {

using facets::Facet;
using facets::FacetRun;
using facets::Point;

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
      [&] { visibility = quelmar::facets::edge_visibility(facets); },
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

}  // namespace

RvtResult<FacetedMesh> encode_faceted_topology(const DirectShapeSchema& schema,
                                               const DirectShapeRequest& request) {
  const auto& triangles = request.triangles;
  if (auto sized = facets::check_triangle_count(request); !sized) return fail(sized.error());
  const auto tag = schema.classes().tag_of("FacetedTopology8");
  // A large mesh is most of a copy's work and its objects are each their
  // own: they are built on the pool, and the first refusal in triangle
  // order is the one reported, as one pass over the triangles finds it.
  const std::size_t count = (triangles.size() + kFacetsPerTopology - 1) / kFacetsPerTopology;
  std::vector<std::optional<RvtResult<FacetRun>>> runs(count);
  std::vector<std::optional<RvtResult<Object>>> objects(count);
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t k) {
    const std::size_t start = k * kFacetsPerTopology;
    auto run =
        facets::facet_run(request, start, std::min(triangles.size(), start + kFacetsPerTopology));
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
