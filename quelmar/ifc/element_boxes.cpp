#include "quelmar/ifc/element_boxes.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include "quelmar/base/ascending_lookup.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/plan_axis.hpp"
#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/vertex_bounds.hpp"

namespace quelmar {
namespace {

constexpr std::uint64_t kMaxMarkedId = 99'999'999;
constexpr std::uint32_t kPlainBlockKind = 101;
constexpr std::uint32_t kTrailerBelow = 0x7FFFFFFF;
constexpr double kMinSize = 0.01;
// How many elements ahead of the one whose box is taken its walk asks for
// the next ones' facts and placements.
constexpr std::size_t kAhead = 8;
// How many ahead it asks for an element's first placed mesh, then for the
// first lines of that mesh's vertices (each read once the step before has
// come in).
constexpr std::size_t kMeshesAhead = 4;
constexpr std::size_t kVerticesAhead = 2;
constexpr std::size_t kVertexLinesAsked = 4;

struct LocalBox {
  Vec3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::infinity()};
  Vec3 hi{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()};
  bool empty() const { return !(lo[0] <= hi[0]); }
  void add(const Vec3& p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  // `add` when `keep` holds, in selects rather than a branch on it: a walk
  // over many vertices then runs straight on.
  void add_if(bool keep, const Vec3& p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = (keep & (p[k] < lo[k])) ? p[k] : lo[k];
      hi[k] = (keep & (hi[k] < p[k])) ? p[k] : hi[k];
    }
  }
};

// The box of a mesh's own vertices (`vertex_bounds`), each float a double
// exactly: the box a walk in doubles gives.
LocalBox mesh_box(const GeometryMesh& mesh, bool& all_finite) {
  const VertexBounds bounds = vertex_bounds(mesh.positions);
  LocalBox box;
  box.lo = {bounds.lo[0], bounds.lo[1], bounds.lo[2]};
  box.hi = {bounds.hi[0], bounds.hi[1], bounds.hi[2]};
  all_finite = bounds.all_finite;
  return box;
}

// The frame of a plan direction (a wall's location line), in which placed
// vertices are gathered along it, across it and upwards.
class LineFrame {
 public:
  // None for a direction shorter than 0.001 feet in plan.
  static std::optional<LineFrame> of(const Vec3& from, const Vec3& to) {
    const double dx = to[0] - from[0], dy = to[1] - from[1];
    const double length = std::hypot(dx, dy);
    if (!std::isfinite(length) || length < 0.001) return std::nullopt;
    return LineFrame(from, dx / length, dy / length);
  }

  // Every finite vertex of `positions` placed by `t`.
  void add(const Transform& t, const std::vector<float>& p) {
    if (is_exactly_identity(t)) return add_in_place(p);
    for (std::size_t i = 0; i + 3 <= p.size(); i += 3) {
      const Vec3 q = t.apply_point({p[i], p[i + 1], p[i + 2]});
      const bool finite = (unsigned{std::isfinite(q[0])} & unsigned{std::isfinite(q[1])} &
                           unsigned{std::isfinite(q[2])}) != 0;
      const double rx = q[0] - from_[0], ry = q[1] - from_[1];
      frame_.add_if(finite, {rx * ux_ + ry * uy_, -rx * uy_ + ry * ux_, q[2]});
    }
  }

  // `add` for the identity, bit for bit, without its products: a wall's
  // meshes are placed where they stand, and the placing was most of the
  // walk over every wall's every vertex at open. A vertex all finite is
  // placed on itself (each coordinate plus the products by zero, themselves
  // zeros, plus the origin's +0: a zero of either sign comes out +0, as
  // `x + 0.0` gives it); one with a coordinate not finite is placed on a
  // point with one not finite too (its product by zero is no number), and
  // left out either way.
  void add_in_place(const std::vector<float>& p) {
#if defined(__SSE2__)
    // The along and across of a vertex in two lanes, its height apart: the
    // same products and sums in the same order (`-rx * uy` is `rx * -uy`
    // exactly). A vertex with a coordinate not finite is made no number,
    // which the minimum and the maximum pass over (as in `mesh_box`); for
    // the others they are `add_if`'s selects, without the branches the walk
    // over every wall's vertices mispredicted.
    const __m128d zero = _mm_setzero_pd();
    const __m128d from = _mm_set_pd(from_[1], from_[0]);
    const __m128d by_rx = _mm_set_pd(-uy_, ux_);  // along, across
    const __m128d by_ry = _mm_set_pd(ux_, uy_);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d infinite = _mm_set1_pd(std::numeric_limits<double>::infinity());
    __m128d lo = _mm_set_pd(frame_.lo[1], frame_.lo[0]);
    __m128d hi = _mm_set_pd(frame_.hi[1], frame_.hi[0]);
    __m128d lo_up = _mm_set1_pd(frame_.lo[2]);
    __m128d hi_up = _mm_set1_pd(frame_.hi[2]);
    for (std::size_t i = 0; i + 3 <= p.size(); i += 3) {
      const __m128d xy = _mm_add_pd(_mm_set_pd(double{p[i + 1]}, double{p[i]}), zero);
      const __m128d up = _mm_add_pd(_mm_set1_pd(double{p[i + 2]}), zero);
      const __m128d not_finite_xy = _mm_cmpnlt_pd(_mm_and_pd(xy, magnitude), infinite);
      const __m128d not_finite =
          _mm_or_pd(_mm_or_pd(not_finite_xy, _mm_shuffle_pd(not_finite_xy, not_finite_xy, 1)),
                    _mm_cmpnlt_pd(_mm_and_pd(up, magnitude), infinite));
      const __m128d r = _mm_sub_pd(xy, from);
      const __m128d v = _mm_or_pd(_mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(r, r), by_rx),
                                             _mm_mul_pd(_mm_unpackhi_pd(r, r), by_ry)),
                                  not_finite);
      const __m128d height = _mm_or_pd(up, not_finite);
      lo = _mm_min_pd(v, lo);
      hi = _mm_max_pd(v, hi);
      lo_up = _mm_min_pd(height, lo_up);
      hi_up = _mm_max_pd(height, hi_up);
    }
    _mm_storel_pd(&frame_.lo[0], lo);
    _mm_storeh_pd(&frame_.lo[1], lo);
    _mm_storel_pd(&frame_.lo[2], lo_up);
    _mm_storel_pd(&frame_.hi[0], hi);
    _mm_storeh_pd(&frame_.hi[1], hi);
    _mm_storel_pd(&frame_.hi[2], hi_up);
#else
    for (std::size_t i = 0; i + 3 <= p.size(); i += 3) {
      const float x = p[i], y = p[i + 1], z = p[i + 2];
      const bool finite = (unsigned{std::isfinite(x)} & unsigned{std::isfinite(y)} &
                           unsigned{std::isfinite(z)}) != 0;
      const Vec3 q{double{x} + 0.0, double{y} + 0.0, double{z} + 0.0};
      const double rx = q[0] - from_[0], ry = q[1] - from_[1];
      frame_.add_if(finite, {rx * ux_ + ry * uy_, -rx * uy_ + ry * ux_, q[2]});
    }
#endif
  }

  // `add_in_place` of a mesh from its own box `b` (`mesh_box`'s, not empty)
  // rather than from each vertex, for a line along x or y (its direction
  // exactly (±1, ±0) or (±0, ±1)); false, having added nothing, for any
  // other line. Nearly every wall runs along x or y and stands where its
  // meshes are, and the walk over its vertices was much of this one over
  // every wall's meshes.
  //
  // The same bounds: each of a vertex's along and across is then one of its
  // plan coordinates less the line's start, times ±1, plus a zero (the
  // other coordinate's product by the direction's zero), and its height
  // its own plus +0. Every step is rounded, and rounding never reverses an
  // order, so the least and the greatest of each are those of the box's
  // coordinates, swapped where the factor is -1. Only the sign of a zero
  // may differ from the walk's, which no box gives out (a zero along or
  // across is only ever added to half a size of at least a hundredth of a
  // foot or taken from another; a height's zero is +0 either way). The box
  // leaves out the vertices the walk does: those with a coordinate not
  // finite (every other vertex's along and across are finite, the start
  // being bounded).
  bool add_box_in_place(const LocalBox& b) {
    if (!aligned_) return false;
    // Along takes the plan coordinate `along_from` times `along_sign`,
    // across the other one times `across_sign`.
    const bool along_x = ux_ != 0;
    const int along_from = along_x ? 0 : 1;
    const double along_sign = along_x ? ux_ : uy_;
    const double across_sign = along_x ? ux_ : -uy_;
    const auto extent = [&](int coordinate, double sign) {
      const double low = (b.lo[coordinate] + 0.0) - from_[coordinate];
      const double high = (b.hi[coordinate] + 0.0) - from_[coordinate];
      return sign > 0 ? std::pair{low, high} : std::pair{-high, -low};
    };
    const auto [along_low, along_high] = extent(along_from, along_sign);
    const auto [across_low, across_high] = extent(1 - along_from, across_sign);
    const auto take = [](double low, double high, double& lo, double& hi) {
      lo = low < lo ? low : lo;
      hi = hi < high ? high : hi;
    };
    take(along_low, along_high, frame_.lo[0], frame_.hi[0]);
    take(across_low, across_high, frame_.lo[1], frame_.hi[1]);
    take(b.lo[2] + 0.0, b.hi[2] + 0.0, frame_.lo[2], frame_.hi[2]);
    return true;
  }

  // Bit for bit (a zero of either sign is not the identity's +0). Its twelve
  // numbers compared in place: asked for every placed mesh, their copy
  // through `to_array` was a call of its own each time.
  static bool is_exactly_identity(const Transform& t) {
    static_assert(sizeof(Transform) == 12 * sizeof(double), "twelve numbers, no padding");
    static constexpr Transform kIdentity = Transform::identity();
    return std::memcmp(&t, &kIdentity, sizeof(Transform)) == 0;
  }

  // None when no vertex was gathered.
  std::optional<OrientedBox> box() const {
    if (frame_.empty()) return std::nullopt;
    OrientedBox out;
    out.width_feet = std::max(frame_.hi[0] - frame_.lo[0], kMinSize);
    out.depth_feet = std::max(frame_.hi[1] - frame_.lo[1], kMinSize);
    out.height_feet = std::max(frame_.hi[2] - frame_.lo[2], kMinSize);
    const double along = frame_.lo[0] + out.width_feet / 2;
    const double across = frame_.lo[1] + out.depth_feet / 2;
    out.location_feet = {from_[0] + along * ux_ - across * uy_,
                         from_[1] + along * uy_ + across * ux_, frame_.lo[2]};
    out.rotation_radians = std::atan2(uy_, ux_);
    return out;
  }

 private:
  LineFrame(const Vec3& from, double ux, double uy)
      : from_(from),
        ux_(ux),
        uy_(uy),
        // A start beyond the bound is left to the vertex walk.
        aligned_(plan_axis_of(ux, uy).has_value() && within_plan_bound(from[0]) &&
                 within_plan_bound(from[1])) {}

  Vec3 from_;
  double ux_, uy_;  // along; across is (-uy, ux)
  // Whether the line runs along x or y (`add_box_in_place`).
  bool aligned_;
  LocalBox frame_;  // along, across, up
};

// Adds to `world` the corners of `b` (not empty, and finite: a mesh's own
// box) placed by `t`, those all finite. Placed by the identity (`in_place`,
// which the caller tells once per placing and checked builds test again), a
// finite corner is itself
// plus +0 (as `LineFrame::add_in_place` says), so its least and greatest
// corners alone give what all eight give, added in the order the eight first
// bring each coordinate: most placed meshes of a project stand where they
// are placed, and the eight placings were much of each element's box.
void add_placed_corners(const LocalBox& b, const Transform& t, bool in_place, LocalBox& world) {
#ifndef NDEBUG
  QUELMAR_CHECK(in_place == LineFrame::is_exactly_identity(t),
                "a placing told in place that is not the identity, or the other way");
#endif
  if (in_place) {
    world.add({b.lo[0] + 0.0, b.lo[1] + 0.0, b.lo[2] + 0.0});
    world.add({b.hi[0] + 0.0, b.hi[1] + 0.0, b.hi[2] + 0.0});
    return;
  }
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 p{corner & 1 ? b.hi[0] : b.lo[0], corner & 2 ? b.hi[1] : b.lo[1],
                 corner & 4 ? b.hi[2] : b.lo[2]};
    const Vec3 q = t.apply_point(p);
    world.add_if((unsigned{std::isfinite(q[0])} & unsigned{std::isfinite(q[1])} &
                  unsigned{std::isfinite(q[2])}) != 0,
                 q);
  }
}

// Keeps in `placers[m]` 1 for a mesh placed once, 2 for one placed more
// often, by any number of threads at once: the first placing finds 0, and
// every later one writes 2 after its exchange.
void count_placing(std::uint8_t& placers) {
  std::atomic_ref<std::uint8_t> count(placers);
  if (count.exchange(1, std::memory_order_relaxed) != 0) count.store(2, std::memory_order_relaxed);
}

}  // namespace

std::vector<BuildingElement> scan_marked_boxes(std::span<const std::uint8_t> bytes,
                                               std::uint32_t block_kind, OrderedIdSet& seen) {
  std::vector<BuildingElement> out;
  if (block_kind != kPlainBlockKind) return out;
  const std::uint8_t* data = bytes.data();
  std::size_t p = 0;
  while (bytes.size() - p >= 12) {
    const std::uint64_t id = load_u64le(data + p);
    if (id < 1 || id > kMaxMarkedId) break;
    const std::uint32_t len = load_u32le(data + p + 8);
    const std::size_t body = p + 12;
    if (len > bytes.size() - body) break;
    const auto element_id = static_cast<std::int64_t>(id);
    if (!seen.contains(element_id))
      if (const auto box = find_marked_bbox(bytes.subspan(body, len))) {
        seen.insert(element_id);
        out.push_back(bbox_proxy_entity(element_id, *box));
      }
    p = body + len;
    if (bytes.size() - p >= 4 && load_u32le(data + p) < kTrailerBelow) p += 4;
  }
  return out;
}

std::vector<std::pair<std::int64_t, BoundingBox>> element_mesh_boxes(const ModelGeometry& g) {
  return element_mesh_boxes(g, ElementInfoList()).boxes;
}

MeshBoxes element_mesh_boxes(const ModelGeometry& g, const ElementInfoList& infos,
                             bool with_mesh_boxes) {
  // Each placed mesh's own box is a walk over all its positions: on a large
  // model that is most of the work, and each mesh's box depends on nothing
  // else, so they are taken on the pool first (only the meshes an element
  // places, as before). The elements' boxes are then put together from
  // them on the pool too, each element's alone, and kept in id order: one
  // element after another, the marking and the corners kept seven threads
  // idle for a tenth of a second on a project of 330,000 elements (and the
  // boxes are taken twice per open).
  // The elements are listed on the pool too, in slices of their ids: a
  // walk of the tree of them on one thread kept the others idle.
  MeshBoxes found;
  found.placements =
      map_entry_list(g.instances, [](const InstanceMap::value_type& node) { return &node; });
  const std::vector<const InstanceMap::value_type*>& elements = found.placements;
  // How often each mesh is placed: a mesh placed once has its box taken
  // with its element's below, while its vertices are at hand for the
  // element's box along its line too; the others' are taken first.
  std::vector<std::uint8_t> placers(g.meshes.size(), 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, elements.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t k = range.begin(); k != range.end(); ++k)
                        for (const MeshInstance& instance : elements[k]->second)
                          if (instance.mesh_index < g.meshes.size())
                            count_placing(placers[instance.mesh_index]);
                    });
  std::vector<LocalBox> local;
  resize_backed_on_pool(local, g.meshes.size());
  // Whether each mesh's box took every vertex (each written where its box is).
  std::vector<std::uint8_t> all_finite(g.meshes.size(), 0);
  const auto take_box = [&](std::size_t m) {
    bool finite = false;
    local[m] = mesh_box(g.meshes[m], finite);
    all_finite[m] = finite ? 1 : 0;
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, g.meshes.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t m = range.begin(); m != range.end(); ++m)
                        if (placers[m] > 1) take_box(m);
                    });
  // Each element's box is written where it goes in the list, the list
  // then closed up over the elements without one: a list of boxes beside
  // the list held one box per element more at the open's walk's peak. The
  // same for the boxes along the elements' lines. (Their pages faulted in
  // on this thread alone were some 20 ms of a large project's open.)
  std::vector<std::pair<std::int64_t, BoundingBox>>& out = found.boxes;
  std::vector<std::pair<std::int64_t, OrientedBox>>& along = found.along_lines;
  resize_backed_on_pool(out, elements.size());
  if (!infos.empty()) resize_backed_on_pool(along, elements.size());
  std::vector<std::uint8_t> boxed(elements.size(), 0);
  std::vector<std::uint8_t> turned(along.size(), 0);
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, elements.size(), 256),
      [&](const tbb::blocked_range<std::size_t>& range) {
        AscendingLookup facts(infos);
        // The elements' nodes, their facts and their placements lie apart
        // on the heap: waiting for the facts of each element alone (whether
        // it has a location line) was most of this walk on a large project.
        // They are asked for some elements ahead, the node first, then what
        // it points to once it is at hand.
        AscendingLookup facts_ahead(infos);
        // Then the first mesh an element places, once its placements have
        // come in, and the first lines of that mesh's vertices once the mesh
        // has: read cold, the vertices' first line was the most waited-for
        // read of the walk.
        const auto first_mesh_of = [&](std::size_t at) -> const GeometryMesh* {
          const std::vector<MeshInstance>& placed = elements[at]->second;
          if (placed.empty() || placed.front().mesh_index >= g.meshes.size()) return nullptr;
          return &g.meshes[placed.front().mesh_index];
        };
        const auto ask_ahead = [&](std::size_t k) {
          if (k + 2 * kAhead < range.end()) __builtin_prefetch(elements[k + 2 * kAhead]);
          if (k + kMeshesAhead < range.end())
            if (const GeometryMesh* mesh = first_mesh_of(k + kMeshesAhead))
              __builtin_prefetch(mesh);
          if (k + kVerticesAhead < range.end())
            if (const GeometryMesh* mesh = first_mesh_of(k + kVerticesAhead)) {
              const auto* bytes = reinterpret_cast<const char*>(mesh->positions.data());
              const std::size_t size = mesh->positions.size() * sizeof(float);
              for (std::size_t line = 0; line < kVertexLinesAsked && line * 64 < size; ++line)
                __builtin_prefetch(bytes + line * 64);
            }
          if (k + kAhead >= range.end()) return;
          const InstanceMap::value_type& next = *elements[k + kAhead];
          if (!next.second.empty()) __builtin_prefetch(next.second.data());
          if (const ElementInfo* const* info = facts_ahead.find(next.first))
            __builtin_prefetch(&(*info)->wall_axis);
        };
        for (std::size_t k = range.begin(); k != range.begin() + std::min(range.size(), 2 * kAhead);
             ++k)
          __builtin_prefetch(elements[k]);
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
          ask_ahead(k);
          const std::int64_t id = elements[k]->first;
          std::optional<LineFrame> line;
          if (const ElementInfo* const* info = facts.find(id); info && (*info)->wall_axis)
            line = LineFrame::of((**info).wall_axis->front(), (**info).wall_axis->back());
          LocalBox world;
          for (const MeshInstance& instance : elements[k]->second) {
            if (instance.mesh_index >= g.meshes.size()) continue;
            const GeometryMesh& mesh = g.meshes[instance.mesh_index];
            // Placed by this instance alone: no other thread reads it.
            if (placers[instance.mesh_index] == 1) take_box(instance.mesh_index);
            const bool in_place = LineFrame::is_exactly_identity(instance.transform);
            if (line) {
              if (!in_place)
                line->add(instance.transform, mesh.positions);
              else if (local[instance.mesh_index].empty() ||
                       !line->add_box_in_place(local[instance.mesh_index]))
                line->add_in_place(mesh.positions);
            }
            const LocalBox& b = local[instance.mesh_index];
            if (!b.empty()) add_placed_corners(b, instance.transform, in_place, world);
          }
          if (line)
            if (const auto box = line->box()) {
              turned[k] = 1;
              along[k] = {id, *box};
            }
          if (world.empty()) continue;
          boxed[k] = 1;
          out[k] = {id,
                    {world.lo[0], world.lo[1], world.lo[2], world.hi[0], world.hi[1], world.hi[2]}};
        }
      });
  // The meshes' own boxes, for a caller that keeps them.
  if (with_mesh_boxes) {
    // As their floats give them: each a double made from a float, so the
    // float again.
    resize_backed_on_pool(found.meshes, g.meshes.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, g.meshes.size(), 1024),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t m = range.begin(); m != range.end(); ++m) {
                          if (placers[m] == 0 || all_finite[m] == 0) continue;
                          const LocalBox& b = local[m];
                          found.meshes[m] = std::array<float, 6>{
                              static_cast<float>(b.lo[0]), static_cast<float>(b.lo[1]),
                              static_cast<float>(b.lo[2]), static_cast<float>(b.hi[0]),
                              static_cast<float>(b.hi[1]), static_cast<float>(b.hi[2])};
                        }
                      });
  }
  // Closed up from the first element without one: the entries before it
  // stay where they are. On a large project nearly every element has a box,
  // and copying each onto itself was a pass over the whole list on one
  // thread while the others waited.
  const auto close_up = [](auto& list, const std::vector<std::uint8_t>& has) {
    auto kept = static_cast<std::size_t>(std::ranges::find(has, 0) - has.begin());
    for (std::size_t k = kept; k < list.size(); ++k)
      if (has[k]) list[kept++] = list[k];
    list.resize(kept);
  };
  close_up(out, boxed);
  close_up(along, turned);
  return found;
}

std::optional<OrientedBox> element_mesh_box_along(const ModelGeometry& g, std::int64_t id,
                                                  const Vec3& from, const Vec3& to) {
  return elements_mesh_box_along(g, std::span(&id, 1), from, to);
}

std::optional<OrientedBox> elements_mesh_box_along(const ModelGeometry& g,
                                                   std::span<const std::int64_t> ids,
                                                   const Vec3& from, const Vec3& to) {
  std::optional<LineFrame> line = LineFrame::of(from, to);
  if (!line) return std::nullopt;
  for (const std::int64_t id : ids) {
    const auto placed = g.instances.find(id);
    if (placed == g.instances.end()) continue;
    for (const MeshInstance& instance : placed->second)
      if (instance.mesh_index < g.meshes.size())
        line->add(instance.transform, g.meshes[instance.mesh_index].positions);
  }
  return line->box();
}

MeshPlacing place_found_on_meshes(std::span<const ElementMeshBox> boxes,
                                  std::span<BuildingElement> found, const OrderedIdSet& seen) {
  // The elements found so far that have a box of their own are placed on
  // it, on the pool: each reads its own id and writes only itself, and the
  // boxes come ascending by id (a search, no index of their own to build).
  const auto box_of = [&](std::int64_t id) -> const BoundingBox* {
    const auto at = std::ranges::lower_bound(boxes, id, {}, [](const auto& b) { return b.first; });
    return at != boxes.end() && at->first == id ? &at->second : nullptr;
  };
  // Which boxes are met first here, asked of the seen ids on the pool
  // beside the placing (each box's id is its own: the boxes hold each once).
  MeshPlacing out;
  std::vector<std::uint8_t> fresh(boxes.size());
  tbb::parallel_invoke(
      [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, boxes.size(), 1024),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                            for (std::size_t k = range.begin(); k != range.end(); ++k)
                              fresh[k] = !seen.contains(boxes[k].first);
                          });
      },
      [&] {
        out.placed = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, found.size(), 256), std::uint64_t{0},
            [&](const tbb::blocked_range<std::size_t>& range, std::uint64_t count) {
              for (std::size_t k = range.begin(); k != range.end(); ++k) {
                BuildingElement& e = found[k];
                const auto id = e.type_guid ? parse_element_id(*e.type_guid) : std::nullopt;
                if (!id) continue;
                if (const BoundingBox* box = box_of(*id)) {
                  place_on_box(e, *box);
                  ++count;
                }
              }
              return count;
            },
            std::plus<>());
      });
  out.unseen.reserve(static_cast<std::size_t>(std::ranges::count(fresh, 1)));
  for (std::size_t k = 0; k < boxes.size(); ++k)
    if (fresh[k]) out.unseen.push_back(&boxes[k]);
  return out;
}

void make_mesh_proxy(const ElementMeshBox& box, BuildingElement& element) {
  const auto& [id, on] = box;
  element.ifc_type = proxy_class_text();
  // The id's digits written once for the name and the id both: a format
  // and a second conversion for each of hundreds of thousands of elements
  // were most of their making.
  std::array<char, 20> digits;  // a 64-bit id's nineteen and its sign
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), id).ptr;
  const std::string_view text(digits.data(), static_cast<std::size_t>(written - digits.data()));
  // Written whole into a text of its size: reserved, assigned and appended,
  // the name was three calls into the string for each element. The length
  // is returned as counted here: g++ 12's library hands the grown room, not
  // the size asked, as the call's second argument.
  constexpr std::string_view kNamePrefix = "Element-";
  std::string name;
  const std::size_t length = kNamePrefix.size() + text.size();
  name.resize_and_overwrite(length, [&](char* out, std::size_t) {
    std::memcpy(out, kNamePrefix.data(), kNamePrefix.size());
    std::memcpy(out + kNamePrefix.size(), text.data(), text.size());
    return length;
  });
  element.name = std::move(name);
  element.type_guid.emplace(text);
  place_on_box(element, on);
}

bool became_element(std::int64_t id, const OrderedIdSet& seen,
                    std::span<const ElementMeshBox> mesh_boxes) {
  return seen.contains(id) ||
         std::ranges::binary_search(mesh_boxes, id, {}, &ElementMeshBox::first);
}

std::uint64_t place_on_record_boxes(std::span<const RecordBox> record_boxes,
                                    const SortedIdMap<std::string>* graphics_classes,
                                    std::span<const ElementMeshBox> mesh_boxes, OrderedIdSet& seen,
                                    std::vector<BuildingElement>& elements,
                                    ElementCategoryMap& categories) {
  std::uint64_t placed = 0;
  for (const RecordBox& found : record_boxes) {
    if (!bbox_is_plausible(found.box)) continue;
    if (graphics_classes && graphics_classes->contains(found.id)) continue;
    // `became_element`, with the id put into `seen` as it is asked there.
    if (std::ranges::binary_search(mesh_boxes, found.id, {}, &ElementMeshBox::first)) continue;
    if (!seen.insert(found.id)) continue;
    elements.push_back(bbox_proxy_entity(found.id, found.box));
    categories.emplace(found.id, found.category);
    ++placed;
  }
  return placed;
}

void place_on_box(BuildingElement& element, const BoundingBox& box) {
  const double w = std::max(box.x1 - box.x0, kMinSize);
  const double d = std::max(box.y1 - box.y0, kMinSize);
  const double h = std::max(box.z1 - box.z0, kMinSize);
  element.location_feet = Point3{box.x0 + w / 2, box.y0 + d / 2, box.z0};
  element.rotation_radians.reset();
  element.extrusion = Extrusion{w, d, h, std::nullopt};
}

}  // namespace quelmar
