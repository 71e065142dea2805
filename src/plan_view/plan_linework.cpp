#include "src/plan_view/plan_linework.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/model/model.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/wall_joints/wall_join_map.hpp"
#include "src/plan_view/plan_compound_layers.hpp"
#include "src/plan_view/plan_segment_key.hpp"

namespace dorvek {
namespace {

// Shorter lines are not drawn: vertical edges seen from above, and cuts
// through a triangle's corner.
constexpr double kShortestLineMm = 0.001;

// The most placed corners a slicing thread keeps for the next element.
constexpr std::size_t kLargestKeptPlacedCorners = 1 << 16;

using P3 = std::array<double, 3>;

P3 world(const quelmar::Transform& t, const float* p) {
  return t.apply_point({double(p[0]), double(p[1]), double(p[2])});
}

void push_line(std::vector<PlanSegment>& out, const P3& a, const P3& b, std::int64_t id,
               std::uint8_t cut) {
  PlanSegment s{{a[0] * kMillimetresPerFoot, a[1] * kMillimetresPerFoot},
                {b[0] * kMillimetresPerFoot, b[1] * kMillimetresPerFoot},
                id,
                cut};
  const double len = std::hypot(s.b[0] - s.a[0], s.b[1] - s.a[1]);
  if (!(len >= kShortestLineMm) || !std::isfinite(len)) return;
  out.push_back(s);
}

P3 lerp(const P3& a, const P3& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Where a triangle crosses the plane z = c. A corner on the plane counts as
// above it, so a face lying in the plane is not cut and an edge touching it
// from below ends on it.
void cut_triangle(const std::array<P3, 3>& p, double c, std::int64_t id,
                  std::vector<PlanSegment>& out) {
  std::array<double, 3> d{};
  int below = 0;
  for (int k = 0; k < 3; ++k) {
    d[k] = p[k][2] - c;
    if (!std::isfinite(d[k])) return;
    below += d[k] < 0 ? 1 : 0;
  }
  if (below == 0 || below == 3) return;
  P3 ends[2];
  int n = 0;
  for (int k = 0; k < 3 && n < 2; ++k) {
    const int j = (k + 1) % 3;
    if ((d[k] < 0) == (d[j] < 0)) continue;
    ends[n++] = lerp(p[k], p[j], d[k] / (d[k] - d[j]));
  }
  if (n == 2) push_line(out, ends[0], ends[1], id, 1);
}

// The part of an edge inside lo ≤ z ≤ hi, projected.
void project_edge(const P3& a, const P3& b, double lo, double hi, std::int64_t id,
                  std::vector<PlanSegment>& out) {
  double t0 = 0, t1 = 1;
  const double dz = b[2] - a[2];
  if (!std::isfinite(a[2]) || !std::isfinite(b[2])) return;
  if (dz == 0) {
    if (a[2] < lo || a[2] > hi) return;
  } else {
    double ta = (lo - a[2]) / dz, tb = (hi - a[2]) / dz;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
    if (t0 > t1) return;
  }
  push_line(out, lerp(a, b, t0), lerp(a, b, t1), id, 0);
}

}  // namespace

PlanBand floor_plan_band(double e) {
  return {e - kFloorPlanDepthToleranceFt, e + kFloorPlanCutFt, e + kFloorPlanCutFt};
}
PlanBand ceiling_plan_band(double e) {
  return {e + kCeilingBandLowFt, e + kCeilingBandHighFt, e + kCeilingBandLowFt};
}

std::vector<PlanSegment> slice_element_band(const Model& model, const Element& element,
                                            const PlanEdgeCache& edges, const PlanBand& band) {
  std::vector<PlanSegment> cuts, projected;
  // Each corner placed once: it is shared by several triangles and edges,
  // and placing it was most of the slicing. Kept per thread, as the plan
  // slices the elements of a large project on the pool.
  thread_local std::vector<P3> placed;
  for (const MeshPlacement& part : element.parts) {
    const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
    if (!mesh) continue;
    const quelmar::Transform t = quelmar::Transform::from_array(part.transform);
    const std::uint32_t n = mesh->vertex_count();
    const float* pos = mesh->positions.data();
    placed.resize(n);
    for (std::uint32_t v = 0; v < n; ++v) placed[v] = world(t, pos + 3 * std::size_t{v});
    const std::size_t triangles = mesh->indices.size() / 3;
    for (std::size_t k = 0; k < triangles; ++k) {
      const std::uint32_t* i = mesh->indices.data() + 3 * k;
      if (i[0] >= n || i[1] >= n || i[2] >= n) continue;
      cut_triangle({placed[i[0]], placed[i[1]], placed[i[2]]}, band.cut_ft, element.id, cuts);
    }
    if (part.mesh_index >= edges.size()) continue;
    for (const auto& [a, b] : edges[part.mesh_index]) {
      if (a >= n || b >= n) continue;
      project_edge(placed[a], placed[b], band.lo_ft, band.hi_ft, element.id, projected);
    }
  }
  // A very large mesh's corners are not held on to by the thread.
  if (placed.capacity() > kLargestKeptPlacedCorners) std::vector<P3>{}.swap(placed);
  cuts.insert(cuts.end(), projected.begin(), projected.end());
  // Cut lines come first, so a projected edge repeating a cut line gives
  // way to it.
  drop_repeated_lines(cuts);
  // The list grew by doubling and lost its repeats: a plan holds every
  // element's list at once until they are joined, and on a large project
  // the spare room was more than the lines.
  cuts.shrink_to_fit();
  return cuts;
}

std::vector<PlanSegment> collect_band_linework(const Model& model, const PlanEdgeCache& edges,
                                               const PlanBand& band, const ElementIdSet& excluded) {
  std::vector<const Element*> kept;
  for (const auto& [id, e] : model.elements)
    if (e.lo[2] <= band.hi_ft && e.hi[2] >= band.lo_ft &&
        (excluded.empty() || !excluded.contains(id)))
      kept.push_back(&e);
  std::vector<std::vector<PlanSegment>> lists(kept.size());
  tbb::parallel_for(std::size_t{0}, kept.size(), [&](std::size_t k) {
    lists[k] = slice_element_band(model, *kept[k], edges, band);
  });
  std::size_t total = 0;
  for (const auto& l : lists) total += l.size();
  std::vector<PlanSegment> out;
  out.reserve(total);
  for (auto& l : lists) out.insert(out.end(), l.begin(), l.end());
  return out;
}

namespace {

// A wall the cut passes through is drawn heavy; a lower one (a parapet) as
// seen from above.
std::uint8_t joined_wall_cut(const JoinedWall& wall, double cut_ft) {
  return cut_ft > wall.base && wall.top >= cut_ft ? 1 : 0;
}

// The wall's outline written from `out` on, one line per segment.
void write_joined_wall_lines(const JoinedWall& wall, double cut_ft, PlanSegment* out) {
  const std::uint8_t cut = joined_wall_cut(wall, cut_ft);
  for (const OutlineSegment& s : wall.plan_outline)
    *out++ = {{s[0][0] * kMillimetresPerFoot, s[0][1] * kMillimetresPerFoot},
              {s[1][0] * kMillimetresPerFoot, s[1][1] * kMillimetresPerFoot},
              wall.id,
              cut};
}

}  // namespace

std::vector<PlanSegment> joined_wall_lines(const JoinedWall& wall, double cut_ft) {
  std::vector<PlanSegment> out(wall.plan_outline.size());
  write_joined_wall_lines(wall, cut_ft, out.data());
  return out;
}

namespace {

// compute_level_wall_joins with room for `room` more lines after them, so
// that what a plan lays after the walls does not move a list as large as
// the plan's lines to a larger block (both held at once).
std::vector<PlanSegment> wall_join_lines(const Model& model, const PlanEdgeCache& edges,
                                         double level_elevation_ft, const ElementIdSet& excluded,
                                         bool compound_layers, std::size_t room) {
  const PlanBand band = floor_plan_band(level_elevation_ft);
  const WallSectionRange range{band.lo_ft, band.cut_ft};
  std::vector<const Element*> kept;
  for (const auto& [id, e] : model.elements)
    if (reaches_section(e, range) && (excluded.empty() || !excluded.contains(id)))
      kept.push_back(&e);
  WallJoinMap joins = wall_join_map_of(model, kept, range);
  // A joined box wall is all outline: its mesh would draw the box the join
  // cleaned. Its lines are written straight into the result unless the
  // layers need them apart (they take seams out of them).
  std::vector<std::vector<PlanSegment>> lists(kept.size());
  std::vector<const JoinedWall*> outlined(kept.size(), nullptr);
  tbb::parallel_for(std::size_t{0}, kept.size(), [&](std::size_t k) {
    const auto joined = joins.empty() ? joins.end() : joins.find(kept[k]->id);
    if (joined == joins.end())
      lists[k] = slice_element_band(model, *kept[k], edges, band);
    else if (compound_layers)
      lists[k] = joined_wall_lines(joined->second, band.cut_ft);
    else
      outlined[k] = &joined->second;
  });
  std::vector<PlanSegment> layers;
  if (compound_layers) {
    layers = plan_compound_wall_layers(model, kept, lists, joins, band.cut_ft);
    // Every joined wall's lines are in its list now: the joins (on a large
    // project as large as the lines) go before the result is made beside
    // the lists.
    joins = WallJoinMap{};
  }
  // The lists laid end to end in element order, copied and freed on the
  // pool: one thread freeing thousands of lists the pool made took about
  // as long as making them.
  std::vector<std::size_t> at(lists.size() + 1, 0);
  for (std::size_t k = 0; k < lists.size(); ++k)
    at[k + 1] = at[k] + (outlined[k] ? outlined[k]->plan_outline.size() : lists[k].size());
  std::vector<PlanSegment> out;
  out.reserve(at.back() + layers.size() + room);
  out.resize(at.back() + layers.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lists.size(), 256), [&](const auto& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      if (outlined[k]) {
        write_joined_wall_lines(*outlined[k], band.cut_ft, out.data() + at[k]);
        continue;
      }
      std::copy(lists[k].begin(), lists[k].end(), out.begin() + std::ptrdiff_t(at[k]));
      std::vector<PlanSegment>{}.swap(lists[k]);
    }
  });
  std::copy(layers.begin(), layers.end(), out.begin() + std::ptrdiff_t(at.back()));
  return out;
}

}  // namespace

std::vector<PlanSegment> compute_level_wall_joins(const Model& model, const PlanEdgeCache& edges,
                                                  double level_elevation_ft,
                                                  const ElementIdSet& excluded,
                                                  bool compound_layers) {
  return wall_join_lines(model, edges, level_elevation_ft, excluded, compound_layers, 0);
}

std::vector<PlanSegment> collect_overhead_framing(const Model& model, const PlanEdgeCache& edges,
                                                  double level_elevation_ft,
                                                  const ElementIdSet& excluded) {
  const double cut = floor_plan_band(level_elevation_ft).cut_ft;
  const Level* above = next_level_above(model.levels, level_elevation_ft);
  const double top = above ? above->elevation : level_elevation_ft + kCeilingBandHighFt;
  // No plane cuts them, and every edge of theirs is seen.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const PlanBand everything{-kInf, kInf, -kInf};
  std::vector<PlanSegment> out;
  for (const auto& [id, e] : model.elements) {
    if (!e.ifc.starts_with("IFCBEAM") || !(e.lo[2] > cut) || !(e.lo[2] < top)) continue;
    if (!excluded.empty() && excluded.contains(id)) continue;
    for (PlanSegment s : slice_element_band(model, e, edges, everything)) {
      s.cut = kOverheadLine;
      out.push_back(s);
    }
  }
  return out;
}

bool shows_wall_layers(DetailLevel level) {
  return level == DetailLevel::Medium || level == DetailLevel::Fine;
}

std::vector<PlanSegment> collect_floor_plan_elements(const Model& model, const PlanEdgeCache& edges,
                                                     double level_elevation_ft,
                                                     const ElementIdSet& excluded,
                                                     DetailLevel detail,
                                                     std::span<const PlanSegment> appended) {
  const std::vector<PlanSegment> overhead =
      collect_overhead_framing(model, edges, level_elevation_ft, excluded);
  std::vector<PlanSegment> out =
      wall_join_lines(model, edges, level_elevation_ft, excluded, shows_wall_layers(detail),
                      overhead.size() + appended.size());
  out.insert(out.end(), overhead.begin(), overhead.end());
  out.insert(out.end(), appended.begin(), appended.end());
  return out;
}

std::vector<PlanSegment> collect_plan_band_elements(const Model& model, const PlanEdgeCache& edges,
                                                    double level_elevation_ft,
                                                    const ElementIdSet& excluded) {
  return collect_band_linework(model, edges, ceiling_plan_band(level_elevation_ft), excluded);
}

}  // namespace dorvek
