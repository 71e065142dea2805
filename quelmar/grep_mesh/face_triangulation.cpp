#include "quelmar/grep_mesh/face_triangulation.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <numbers>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/base/word_map.hpp"
#include "quelmar/grep_mesh/angle_cos_sin.hpp"
#include "quelmar/grep_mesh/class_names.hpp"
#include "quelmar/grep_mesh/face_byte_layout.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/refinement_seats.hpp"
#include "quelmar/grep_mesh/remembered_rings.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

namespace {

using Clock = std::chrono::steady_clock;

bool env_present(const char* name) { return std::getenv(name) != nullptr; }
bool timing_on() {
  static const bool on = env_present("RVT_TRACE");
  return on;
}
bool trace_no_loop() {
  static const bool on = env_present("RVT_TRACE_NOLOOP");
  return on;
}

using namespace vec;

// A value per edge key for one face's refinement: the faces of a large
// curved body, refined side by side, each look up tens of thousands.
template <class Value>
using EdgeValues = WordMap<Value>;

bool finite(const Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Whether every coordinate of `points` is finite, told by their exponents
// alone: all ones in an infinity's and a NaN's, and one more carries into
// the sign bit. Tested point by point, each face's points took a test and
// a branch a coordinate; summed as doubles (x - x is NaN for x not finite),
// each took two dependent additions the compiler must keep in order, where
// the bits are or-ed in any order, several at once. Read as one run of
// doubles (a Vec3 is three with nothing between them), point by point
// each face's few points took some seventeen instructions apiece; as a
// run, the compiler tests two coordinates a step.
static_assert(sizeof(Vec3) == 3 * sizeof(double));
bool all_finite(const std::vector<Vec3>& points) {
  constexpr std::uint64_t kExponent = 0x7ff0000000000000, kCarry = std::uint64_t{1} << 52;
  const double* coordinates = points.empty() ? nullptr : points.front().data();
  const std::size_t count = 3 * points.size();
  std::uint64_t carried = 0;
  for (std::size_t i = 0; i < count; ++i)
    carried |= (std::bit_cast<std::uint64_t>(coordinates[i]) & kExponent) + kCarry;
  return (carried >> 63) == 0;
}

class Stopwatch {
 public:
  explicit Stopwatch(GrepBuild& build) : build_(build), on_(timing_on()) {
    if (on_) last_ = Clock::now();
  }
  void end_phase(std::size_t phase) {
    if (!on_) return;
    const auto now = Clock::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
    build_.diagnostics.note().face_timings[phase].add_nanoseconds(static_cast<std::uint64_t>(ns));
    last_ = now;
  }

 private:
  GrepBuild& build_;
  bool on_;
  Clock::time_point last_{};
};

double shoelace_area(const std::vector<ParamPoint>& p) {
  double sum = 0;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    sum += p[j][0] * p[i][1] - p[i][0] * p[j][1];
  return std::abs(sum) / 2;
}

// Crossing count only (the centroid filter of holed faces).
bool crossing_inside(const std::vector<ParamPoint>& poly, const ParamPoint& p) {
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const ParamPoint& a = poly[j];
    const ParamPoint& b = poly[i];
    if ((p[1] < a[1]) != (p[1] < b[1]) &&
        p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
      inside = !inside;
  }
  return inside;
}

bool on_boundary(const std::vector<ParamPoint>& poly, const ParamPoint& p) {
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const ParamPoint& a = poly[j];
    const ParamPoint& b = poly[i];
    const double tx = b[0] - a[0], ty = b[1] - a[1];
    const double big = std::max(std::abs(tx), std::abs(ty));
    const double w = std::max(1.0, big) * 1e-8;
    const double qx = p[0] - a[0], qy = p[1] - a[1];
    if (qx >= std::min(tx, 0.0) - w && qx <= std::max(tx, 0.0) + w && qy >= std::min(ty, 0.0) - w &&
        qy <= std::max(ty, 0.0) + w && std::abs(qy * tx - qx * ty) <= big * w)
      return true;
  }
  return false;
}

// None of g's points outside h, at least one inside.
bool contains(const std::vector<ParamPoint>& h, const std::vector<ParamPoint>& g) {
  bool any_inside = false;
  for (const ParamPoint& p : g) {
    if (crossing_inside(h, p)) {
      any_inside = true;
    } else if (!on_boundary(h, p)) {
      return false;
    }
  }
  return any_inside;
}

// A triangle's or a split's vertex numbers at the end of `v`: inserting an
// initializer list is an out-of-line range insert per triangle.
void append_indices(std::vector<std::uint32_t>& v, std::initializer_list<std::uint32_t> values) {
  for (const std::uint32_t x : values) v.push_back(x);
}

// The surface's scale at the middle of the loops' parameter box. A plane's
// is the same everywhere, so its faces, most of a building's, leave the box
// unmeasured; `curved` whether the surface is no plane.
std::pair<double, double> face_parameter_scale(const BrepSurface& surface, bool curved,
                                               const std::vector<FaceLoop>& loops) {
  // Likely, as it is: left to guess, the compiler laid a plane's scale out
  // with the refusals, as code seldom run, and took its two roots through
  // calls into the library.
  if (!curved) [[likely]] {
    if (const auto* plane = std::get_if<surface::Plane>(&surface)) [[likely]]
      return plane_parameter_scale(*plane);
    return parameter_scale(surface, 0, 0);
  }
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  for (const FaceLoop& loop : loops)
    for (const ParamPoint& p : loop) {
      u0 = std::min(u0, p[0]), u1 = std::max(u1, p[0]);
      v0 = std::min(v0, p[1]), v1 = std::max(v1, p[1]);
    }
  return parameter_scale(surface, (u0 + u1) / 2, (v0 + v1) / 2);
}

void add_ring_edges(EdgeKeySet& edges, std::uint32_t start, std::uint32_t count) {
  if (count < 2) return;
  for (std::uint32_t i = 0; i + 1 < count; ++i) edges.insert(edge_key(start + i, start + i + 1));
  edges.insert(edge_key(start, start + count - 1));
}

}  // namespace

ParameterTriangulation triangulate_parameter_loops(std::vector<FaceLoop> loops, double su,
                                                   double sv, bool curved,
                                                   EarClipWorkspace& workspace) {
  ParameterTriangulation out;
  triangulate_parameter_loops_into(loops, su, sv, curved, workspace, out);
  return out;
}

namespace {

// The loops of a face of more than one, each outer ring cut with the loops
// directly inside it as its holes. Apart, as few faces have more than one
// loop: in line, its room on the stack and the registers it keeps were set
// up for every face.
[[gnu::noinline]] void triangulate_holed_loops(const std::vector<FaceLoop>& loops, double su,
                                               double sv, bool curved, EarClipWorkspace& workspace,
                                               ParameterTriangulation& out) {
  const auto scaled_of = [su, sv](const FaceLoop& loop) {
    std::vector<ParamPoint> s;
    s.reserve(loop.size());
    for (const ParamPoint& p : loop) s.push_back({p[0] * su, p[1] * sv});
    return s;
  };
  struct Ring {
    std::size_t loop;
    std::vector<ParamPoint> scaled;
    double area;
    int depth = 0;
    std::vector<std::size_t> holes;  // ring positions
    // The span of v its points cover: a point below it, or at or above
    // its top, crosses none of its edges, so the crossing count is left
    // out for it (the test of each triangle's centroid against every hole
    // of its ring made holed faces quadratic).
    double v_low = INFINITY, v_high = -INFINITY;
    bool surely_outside(const ParamPoint& p) const { return p[1] < v_low || p[1] >= v_high; }
    bool inside(const ParamPoint& p) const {
      return !surely_outside(p) && crossing_inside(scaled, p);
    }
  };
  std::vector<Ring> rings;
  rings.reserve(loops.size());
  for (std::size_t i = 0; i < loops.size(); ++i) {
    auto scaled = scaled_of(loops[i]);
    const double area = shoelace_area(scaled);
    rings.push_back({i, std::move(scaled), area, 0, {}});
    for (const ParamPoint& p : rings.back().scaled) {
      rings.back().v_low = std::min(rings.back().v_low, p[1]);
      rings.back().v_high = std::max(rings.back().v_high, p[1]);
    }
  }
  std::stable_sort(rings.begin(), rings.end(),
                   [](const Ring& a, const Ring& b) { return a.area > b.area; });
  for (std::size_t g = 1; g < rings.size(); ++g) {
    for (std::size_t h = g; h-- > 0;) {
      if (!(rings[h].area > rings[g].area)) continue;
      if (!contains(rings[h].scaled, rings[g].scaled)) continue;
      rings[g].depth = rings[h].depth + 1;
      if (rings[g].depth % 2 == 1) rings[h].holes.push_back(g);
      break;
    }
  }

  std::vector<ParamPoint> scaled;
  std::vector<std::uint32_t> hole_starts, triangles;
  for (const Ring& outer : rings) {
    if (outer.depth % 2 != 0) continue;
    const auto first = static_cast<std::uint32_t>(out.points.size());
    scaled.assign(outer.scaled.begin(), outer.scaled.end());
    hole_starts.clear();
    out.points.insert(out.points.end(), loops[outer.loop].begin(), loops[outer.loop].end());
    if (curved)
      add_ring_edges(out.outline_edges, first, static_cast<std::uint32_t>(outer.scaled.size()));
    for (const std::size_t h : outer.holes) {
      const Ring& hole = rings[h];
      const auto start = static_cast<std::uint32_t>(scaled.size());
      hole_starts.push_back(start);
      scaled.insert(scaled.end(), hole.scaled.begin(), hole.scaled.end());
      out.points.insert(out.points.end(), loops[hole.loop].begin(), loops[hole.loop].end());
      if (curved)
        add_ring_edges(out.outline_edges, first + start,
                       static_cast<std::uint32_t>(hole.scaled.size()));
    }
    triangles.clear();
    ear_clip(scaled, hole_starts, workspace, triangles);
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
      if (!outer.holes.empty()) {
        const ParamPoint& a = scaled[triangles[t]];
        const ParamPoint& b = scaled[triangles[t + 1]];
        const ParamPoint& c = scaled[triangles[t + 2]];
        const ParamPoint centroid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3};
        if (!outer.inside(centroid)) continue;
        bool in_hole = false;
        for (const std::size_t h : outer.holes)
          if (rings[h].inside(centroid)) {
            in_hole = true;
            break;
          }
        if (in_hole) continue;
      }
      for (int k = 0; k < 3; ++k) out.indices.push_back(first + triangles[t + k]);
    }
  }
}

// The small rings this thread's faces cut, held from face to face and
// from record to record: a building's faces repeat their shapes across
// its walls, not within one.
RememberedRings& thread_remembered_rings() {
  thread_local RememberedRings remembered;
  return remembered;
}

}  // namespace

void triangulate_parameter_loops_into(std::vector<FaceLoop>& loops, double su, double sv,
                                      bool curved, EarClipWorkspace& workspace,
                                      ParameterTriangulation& out) {
  out.points.clear();
  out.indices.clear();
  if (!out.outline_edges.empty()) out.outline_edges = EdgeKeySet{};
  if (loops.empty()) return;
  if (loops.size() == 1) {
    // The loop's points become the triangulation's, not copied, and their
    // scaled form lives in the workspace: most faces have one loop, and
    // these were two of the allocations of each. Scaled by one both ways
    // (a plane whose axes are exactly of unit length, as many projects'
    // walls have them), a point is its own scaled form to the bit.
    RememberedRings& remembered = thread_remembered_rings();
    if (su == 1 && sv == 1) {
      out.points.swap(loops[0]);
      ear_clip_remembered(out.points, workspace, remembered, out.indices);
      if (curved)
        add_ring_edges(out.outline_edges, 0, static_cast<std::uint32_t>(out.points.size()));
      return;
    }
    std::vector<ParamPoint>& scaled = workspace.points;
    scaled.clear();
    for (const ParamPoint& p : loops[0]) scaled.push_back({p[0] * su, p[1] * sv});
    out.points.swap(loops[0]);
    ear_clip_remembered(scaled, workspace, remembered, out.indices);
    if (curved) add_ring_edges(out.outline_edges, 0, static_cast<std::uint32_t>(out.points.size()));
    return;
  }
  triangulate_holed_loops(loops, su, sv, curved, workspace, out);
}

namespace {

// The refinement with the midpoint table keyed by `MidKey`: both vertex
// numbers of an edge in its halves.
template <class MidKey>
void refine_with(const BrepSurface& surface, std::vector<ParamPoint>& points,
                 std::vector<Vec3>& surface_points, std::vector<std::uint32_t>& indices,
                 const EdgeKeySet& outline_edges, double tolerance, RefinementSeats* seats) {
  constexpr unsigned kHalf = sizeof(MidKey) * 4;
  constexpr MidKey kLow = (MidKey{1} << kHalf) - 1;
  const auto mid_key = [](std::uint32_t a, std::uint32_t b) {
    return a < b ? static_cast<MidKey>((MidKey{a} << kHalf) | b)
                 : static_cast<MidKey>((MidKey{b} << kHalf) | a);
  };
  // Taken once the refinement grows large, given back when it returns,
  // after the tables below are gone.
  struct Seat {
    RefinementSeats* seats = nullptr;
    ~Seat() {
      if (seats) seats->give();
    }
  } seat;
  // The deviations measured by one side of an interior edge and not yet
  // read by the other. Each side reads an edge once (a triangle's children
  // inherit what it read, below), so the second read takes the entry out:
  // the table holds the edges waiting for their other side, not every edge
  // ever measured, which as the largest table of a large face's refinement
  // set the open's peak heap of a file of walls.
  EdgeValues<double> deviation;
  WordMap<std::uint32_t, MidKey> midpoint;
  // An edge's deviation, and whether it was measured just now: then the
  // surface point at its midpoint is written to `on_surface`, and a
  // triangle split at the edge it measured takes that point as its new
  // vertex, which was evaluated a second time at the same parameters. Not
  // kept beyond the triangle: a table of them beside the deviations was
  // held by every face refined side by side at once.
  struct Measured {
    double distance = 0;
    bool fresh = false;
  };
  const auto mid_param = [&](std::uint32_t a, std::uint32_t b) {
    return ParamPoint{(points[a][0] + points[b][0]) / 2, (points[a][1] + points[b][1]) / 2};
  };
  // A cylinder's or a cone's point reads its angle through the cosine and
  // sine alone, and the edges between two rows of a face's vertices share
  // their midpoints' angle: those are kept by the thread (angle_cos_sin.hpp).
  const bool turns = surface_turns_by_angle(surface);
  const auto point_at = [&](const ParamPoint& m) {
    if (!turns) return eval_surface_point(surface, m[0], m[1]);
    const auto [cos_u, sin_u] = kept_cos_sin(m[0]);
    return eval_turned_surface_point(surface, cos_u, sin_u, m[1]);
  };
  // The sums are the same whichever way the edge runs, so a deviation
  // measured again (an edge read from a third side, in a damaged
  // triangulation) is the same number.
  const auto measure = [&](std::uint32_t a, std::uint32_t b, Vec3& on_surface) {
    const ParamPoint m = mid_param(a, b);
    on_surface = point_at(m);
    const Vec3 chord = scale(Vec3{surface_points[a][0] + surface_points[b][0],
                                  surface_points[a][1] + surface_points[b][1],
                                  surface_points[a][2] + surface_points[b][2]},
                             0.5);
    // Below any tolerance where the surface cannot place the midpoint; a
    // point it places lies a finite way from a finite chord, so only an
    // unbounded distance asks.
    double d = distance(on_surface, chord);
    if (!(d < INFINITY) && !finite(on_surface)) d = -INFINITY;
    return d;
  };
  const auto deviation_of = [&](std::uint64_t key, std::uint32_t a, std::uint32_t b,
                                Vec3& on_surface) -> Measured {
    double d = 0;
    if (const auto known = deviation.take_or_insert(key, [&] {
          d = measure(a, b, on_surface);
          return d;
        }))
      return {*known, false};
    return {d, true};
  };
  const auto midpoint_of = [&](std::uint32_t a, std::uint32_t b, const Vec3* measured) {
    const auto [known, added] = midpoint.try_emplace(mid_key(a, b));
    if (!added) return *known;
    const ParamPoint m = mid_param(a, b);
    const auto index = static_cast<std::uint32_t>(points.size());
    const Vec3 on_surface = measured ? *measured : point_at(m);
    // Grown by half, not doubled: the points are held through the
    // conformity, at the refinement's peak, and doubled they were a third
    // room to spare.
    if (points.size() == points.capacity() || surface_points.size() == surface_points.capacity()) {
      const std::size_t room = points.size() + points.size() / 2 + 16;
      points.reserve(room);
      surface_points.reserve(room);
    }
    points.push_back(m);
    surface_points.push_back(on_surface);
    *known = index;
    return index;
  };

  // A triangle that a pass leaves whole is left whole by every later pass:
  // its edges' deviations are kept and the outline does not change. It is
  // marked so, and later passes copy it without looking its edges up again
  // (most triangles of a refined face settle early, and each pass looked up
  // all three edges of every one of them). The mark is the top bit of its
  // first vertex number, which a face's few thousand vertices never reach:
  // a list of flags beside the triangles raised the peak heap of the open.
  constexpr std::uint32_t kSettled = std::uint32_t{1} << 31;
  // What an open triangle knows of its edges when its pass reaches it: a
  // triangle split at (p, q) opposite r leaves (p, m, r) and (m, q, r), and
  // each child keeps one of its parent's edges, (r, p) and (q, r), whose
  // deviation its parent read. Children come in pairs, so the edge follows
  // from where the child stands: one deviation per open triangle, in their
  // order; the triangles of the first pass know none.
  std::vector<double> inherited;
  std::vector<std::uint32_t> list = std::move(indices);
  list.resize(list.size() / 3 * 3);
  // The open triangles of the pass: after the first, the children of the
  // splits before it, which are all a pass leaves open.
  std::size_t open = 0;
  for (int pass = 0; pass < kMaxRefinementPasses && list.size() <= kMaxRefinementIndices; ++pass) {
    if (seats && !seat.seats && list.size() >= RefinementSeats::kLargeFromIndices) {
      seats->take();
      seat.seats = seats;
    }
    if (pass == 0)
      for (std::size_t t = 0; t + 2 < list.size(); t += 3) open += (list[t] & kSettled) == 0;
    // The pass rewrites its list in place: the triangles move to the end of
    // room for every open one split in two (the most a pass makes), are
    // read from there and written from the front, which never overtakes
    // what is still to be read. A second list for each pass's triangles,
    // and one for what they inherit, were held beside the first.
    const std::size_t count = list.size();
    list.reserve(count + 3 * open);
    list.resize(count + 3 * open);
    std::move_backward(list.begin(), list.begin() + count, list.end());
    if (pass == 0) inherited.clear();
    inherited.reserve(2 * open);
    inherited.resize(2 * open);
    std::move_backward(inherited.begin(), inherited.begin() + open, inherited.end());
    std::size_t write = 0, inherited_write = 0, opened = 0;
    const auto put = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      list[write] = a;
      list[write + 1] = b;
      list[write + 2] = c;
      write += 3;
    };
    bool split_any = false;
    double shared_distance = 0;
    for (std::size_t read = 3 * open; read < list.size(); read += 3) {
      const std::uint32_t v[3] = {list[read], list[read + 1], list[read + 2]};
      if (v[0] & kSettled) {
        put(v[0], v[1], v[2]);
        continue;
      }
      // The first of a pair keeps its edge 2, the second its edge 1. The
      // two share the edge (m, r), the first's edge 1 and the second's
      // edge 2, which no other triangle has (m is a new vertex; a damaged
      // triangulation's third side measures it again, the same number):
      // the first measures it for both, and it never goes through the
      // table, where it went in and came out again at once.
      const bool second_of_pair = opened % 2 == 1;
      const int known_edge = pass == 0 ? -1 : second_of_pair ? 1 : 2;
      const int shared_edge = pass == 0 ? -1 : second_of_pair ? 2 : 1;
      const double known_distance = inherited[open + opened];
      ++opened;
      // The edges (v0, v1), (v1, v2), (v2, v0), each key made once.
      constexpr int kNext[3] = {1, 2, 0};
      int best = -1;
      double best_dev = tolerance;
      bool best_fresh = false;
      Vec3 best_point{}, on_surface{};
      double read_distance[3] = {0, 0, 0};
      for (int e = 0; e < 3; ++e) {
        const std::uint32_t a = v[e], b = v[kNext[e]];
        const std::uint64_t key = edge_key(a, b);
        if (outline_edges.contains(key)) continue;
        Measured measured;
        if (e == known_edge) {
          measured = {known_distance, false};
        } else if (e != shared_edge) {
          measured = deviation_of(key, a, b, on_surface);
        } else if (second_of_pair) {
          measured = {shared_distance, false};
        } else {
          measured = {measure(a, b, on_surface), true};
          shared_distance = measured.distance;
        }
        read_distance[e] = measured.distance;
        if (measured.distance > best_dev) {
          best = e;
          best_dev = measured.distance;
          best_fresh = measured.fresh;
          if (measured.fresh) best_point = on_surface;
        }
      }
      if (best < 0) {
        put(v[0] | kSettled, v[1], v[2]);
        continue;
      }
      const int second = kNext[best], third = kNext[second];
      const std::uint32_t p = v[best], q = v[second], r = v[third];
      const std::uint32_t m = midpoint_of(p, q, best_fresh ? &best_point : nullptr);
      put(p, m, r);
      put(m, q, r);
      inherited[inherited_write++] = read_distance[third];
      inherited[inherited_write++] = read_distance[second];
      split_any = true;
    }
    list.resize(write);
    inherited.resize(inherited_write);
    open = inherited_write;
    if (!split_any) break;
  }
  // The passes' tables go before the conformity below: held beside it, a
  // large face's deviations and the triangles twice over set the
  // refinement's peak.
  std::vector<double>().swap(inherited);
  deviation = {};
  if (midpoint.empty()) {
    for (std::size_t t = 0; t < list.size(); t += 3) list[t] &= ~kSettled;
    indices = std::move(list);
    return;
  }

  // Conformity: a neighbour split at a shared edge leaves a T-junction;
  // split every triangle at all of its edges that carry a midpoint.
  // The vertices at an end of a split edge: an edge between two others
  // carries no midpoint, and most of a refined face's edges are asked about
  // without one.
  // A byte each, not a bit: three of them are read for every triangle.
  std::vector<std::uint8_t> split_end(points.size(), 0);
  midpoint.for_each([&](MidKey key, std::uint32_t) {
    split_end[key >> kHalf] = 1;
    split_end[key & kLow] = 1;
  });
  const auto mid_at = [&](std::uint32_t a, std::uint32_t b) -> std::optional<std::uint32_t> {
    if (!split_end[a] || !split_end[b]) return std::nullopt;
    const std::uint32_t* known = midpoint.find(mid_key(a, b));
    if (!known) return std::nullopt;
    return *known;
  };
  // The triangles are taken from the last to the first, and what each one
  // splits into is split further depth first, the last piece first. Only
  // the pieces of one triangle wait on the stack: the whole list moved onto
  // it and grown by the pieces pushed held the triangles a third time. A
  // triangle of the list is looked at before it would go on the stack:
  // most carry no midpoint and are written as they are, never pushed and
  // taken back.
  std::vector<std::uint32_t> stack;
  indices.clear();
  indices.reserve(list.size());
  for (std::size_t end = list.size(); end >= 3; end -= 3) {
    std::uint32_t A = list[end - 3] & ~kSettled, B = list[end - 2], C = list[end - 1];
    for (bool from_list = true;; from_list = false) {
      if (!from_list) {
        if (stack.empty()) break;
        const std::size_t t = stack.size() - 3;
        A = stack[t], B = stack[t + 1], C = stack[t + 2];
        stack.resize(t);
      }
      const auto M = mid_at(A, B), N = mid_at(B, C), K = mid_at(C, A);
      const int splits = (M ? 1 : 0) + (N ? 1 : 0) + (K ? 1 : 0);
      if (splits == 0) {
        append_indices(indices, {A, B, C});
      } else if (splits == 3) {
        append_indices(stack, {A, *M, *K, *M, B, *N, *K, *N, C, *M, *N, *K});
      } else if (splits == 2) {
        // Rotate so that the two split edges are (a, b) and (b, c).
        std::uint32_t a = A, b = B, c = C, m = 0, n = 0;
        if (M && N) {
          m = *M, n = *N;
        } else if (N && K) {
          a = B, b = C, c = A, m = *N, n = *K;
        } else {
          a = C, b = A, c = B, m = *K, n = *M;
        }
        append_indices(stack, {a, m, c, m, n, c, m, b, n});
      } else {
        std::uint32_t a = A, b = B, c = C, m = 0;
        if (M) {
          m = *M;
        } else if (N) {
          a = B, b = C, c = A, m = *N;
        } else {
          a = C, b = A, c = B, m = *K;
        }
        append_indices(stack, {a, m, c, m, b, c});
      }
    }
  }
}

// What one face is traced and triangulated in, kept by the thread from face
// to face: a wall's face allocated its loop, the list of its loops, its
// triangles and its lifted points anew, most of what it allocated. A face
// never runs inside another on one thread (a refinement waiting for a seat
// blocks, it runs no other task), so one scratch a thread serves them all.
struct FaceScratch {
  FaceLoops loops;
  FaceLoopRoom room;
  ParameterTriangulation tri;
  std::vector<Vec3> lifted;
};

FaceScratch& thread_face_scratch() {
  thread_local FaceScratch scratch;
  return scratch;
}

}  // namespace

void release_thread_face_scratch() {
  constexpr std::size_t kKeptPoints = 1 << 7;
  constexpr std::size_t kKeptLoops = 64;
  FaceScratch& scratch = thread_face_scratch();
  std::size_t points = scratch.tri.points.capacity() + scratch.lifted.capacity() +
                       scratch.tri.indices.capacity() / 3;
  for (const FaceLoop& loop : scratch.loops.loops) points += loop.capacity();
  for (const FaceLoop& loop : scratch.room.spare) points += loop.capacity();
  if (points > kKeptPoints || scratch.loops.loops.size() + scratch.room.spare.size() > kKeptLoops) {
    scratch = FaceScratch{};
    return;
  }
  // The loops' surface points, apart: counted with the rest, a wall's
  // faces would let go of all of it more often than they did before
  // these were kept.
  if (scratch.loops.surface_points.capacity() > kKeptPoints)
    std::vector<Vec3>().swap(scratch.loops.surface_points);
}

void refine_curved_triangulation(const BrepSurface& surface, std::vector<ParamPoint>& points,
                                 std::vector<Vec3>& surface_points,
                                 std::vector<std::uint32_t>& indices,
                                 const EdgeKeySet& outline_edges, double tolerance,
                                 RefinementSeats* seats, RefinementGate* gate) {
  const RefinementGate::Place place(gate);
  // The passes stop once a face has 4096 triangles, and the last one at
  // most doubles them, each split adding one point at most.
  constexpr std::size_t kMostAddedPoints = 2 * (kMaxRefinementIndices / 3 + 1);
  // With every vertex number in 16 bits the midpoint table's slots are half
  // the size: it is held to the end of the refinement, at its peak.
  if (points.size() + kMostAddedPoints < 0xffff) {
    refine_with<std::uint32_t>(surface, points, surface_points, indices, outline_edges, tolerance,
                               seats);
  } else {
    refine_with<std::uint64_t>(surface, points, surface_points, indices, outline_edges, tolerance,
                               seats);
  }
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> face_outline_edges(
    const std::vector<std::uint32_t>& indices, const EdgeKeySet& outline_edges,
    std::uint32_t offset) {
  // Each edge's uses counted with the edges bucketed by their smaller
  // vertex, so that the buckets come out in key order. Sorting the keys of
  // every triangle at once cost a tenth of a whole open, and a hash map of
  // counts allocated a node per edge.
  const std::size_t edge_count = indices.size() / 3 * 3;
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < edge_count; ++i) top = std::max(top, indices[i]);
  // The tables below share one block: each its own, a curved face's
  // outline took four heap blocks beside the list it gives, and the
  // neighbours kept of a bucket a few more as they grew.
  const std::size_t vertex_room = edge_count == 0 ? 1 : std::size_t{top} + 2;
  std::vector<std::uint32_t> tables(3 * vertex_room + edge_count, 0);
  // starts[a + 1] counts, then (as prefix sums) starts[a] begins, the
  // bucket of vertex a.
  const std::span<std::uint32_t> starts(tables.data(), vertex_room);
  const std::span<std::uint32_t> cursor(starts.data() + vertex_room, vertex_room - 1);
  const std::span<std::uint32_t> uses(cursor.data() + vertex_room, vertex_room);
  const std::span<std::uint32_t> highs(uses.data() + vertex_room, edge_count);
  const auto for_each_edge = [&](auto&& visit) {
    for (std::size_t t = 0; t < edge_count; t += 3)
      for (int e = 0; e < 3; ++e) {
        const std::uint32_t a = indices[t + e], b = indices[t + (e + 1) % 3];
        visit(std::min(a, b), std::max(a, b));
      }
  };
  for_each_edge([&](std::uint32_t low, std::uint32_t) { ++starts[low + 1]; });
  for (std::size_t v = 1; v < starts.size(); ++v) starts[v] += starts[v - 1];
  std::copy(starts.begin(), starts.end() - 1, cursor.begin());
  for_each_edge([&](std::uint32_t low, std::uint32_t high) { highs[cursor[low]++] = high; });
  // Within a bucket the uses of each neighbour are counted in a table by
  // vertex, cleared as they are read; only the edges kept are sorted, a
  // few per bucket on the outline and none inside. They are kept where the
  // cursors were, done with: a bucket keeps each neighbour once, and a
  // vertex has fewer neighbours than there are vertices.
  const std::span<std::uint32_t> kept_room = cursor;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::size_t low = 0; low + 1 < starts.size(); ++low) {
    const auto first = highs.begin() + starts[low], last = highs.begin() + starts[low + 1];
    for (auto i = first; i != last; ++i) ++uses[*i];
    std::size_t kept = 0;
    for (auto i = first; i != last; ++i) {
      if (uses[*i] == 0) continue;  // counted at its first use
      if (uses[*i] == 1 || outline_edges.contains((std::uint64_t{low} << 32) | *i))
        kept_room[kept++] = *i;
      uses[*i] = 0;
    }
    std::sort(kept_room.begin(), kept_room.begin() + static_cast<std::ptrdiff_t>(kept));
    for (std::size_t k = 0; k < kept; ++k)
      out.emplace_back(static_cast<std::uint32_t>(low) + offset, kept_room[k] + offset);
  }
  // In key order already, unless the offset carried a vertex number past
  // the top of its range.
  if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
  return out;
}

void draw_face_triangles(const BrepSurface& surface, bool curved, double orientation,
                         std::int64_t material_id, const std::vector<ParamPoint>& points,
                         const std::vector<Vec3>& lifted, const std::vector<std::uint32_t>& indices,
                         const EdgeKeySet& outline_edges, GeometryMesh& mesh) {
  mesh.start_material_run(material_id);
  const std::uint32_t base = mesh.vertex_count();
  std::vector<Vec3> normals;
  Vec3 side{};
  if (!curved) {
    const auto* plane = std::get_if<surface::Plane>(&surface);
    side = scale(plane ? plane_normal(*plane) : surface_normal(surface, 0, 0), orientation);
    mesh.push_vertices(lifted, side);
  } else {
    surface_normals(surface, points, normals);
    for (std::size_t i = 0; i < lifted.size(); ++i) normals[i] = scale(normals[i], orientation);
    mesh.push_vertices(lifted, std::span<const Vec3>(normals).first(lifted.size()));
    mesh.push_analytic_face(
        {face_outline_edges(indices, outline_edges, base), base, mesh.vertex_count()});
  }
  // The index list made the mesh's own once, just before it is written
  // (held across the steps above, a step that copied the mesh or its lists
  // would leave it writing a list another mesh shares): each step that grew
  // or wrote it asked its block's owners again, three calls a wall's face.
  // It grows by one insert of the face's own indices, which grows as a
  // resize would but copies them instead of filling zeros first; they are
  // then written over through a cursor, moved past the mesh's vertices and
  // wound, not grown by each triangle.
  std::vector<std::uint32_t>& mesh_indices = mesh.indices.edit();
  const std::size_t written = mesh_indices.size();
  mesh_indices.insert(mesh_indices.end(), indices.begin(),
                      indices.begin() + static_cast<std::ptrdiff_t>(indices.size() / 3 * 3));
  std::uint32_t* out = mesh_indices.data() + written;
  // Each triangle turned to the side `side_of` gives for its corners: one
  // copy of the loop for a plane's one normal and one for a curved face's
  // own, so that a plane's triangles, most of them, test nothing else.
  const auto wind = [&](auto&& side_of) {
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3, out += 3) {
      const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
      const Vec3 g = cross(sub(lifted[b], lifted[a]), sub(lifted[c], lifted[a]));
      const bool flip = dot(g, side_of(a, b, c)) < 0;
      out[0] = base + a;
      out[1] = base + (flip ? c : b);
      out[2] = base + (flip ? b : c);
    }
  };
  if (!curved) {
    wind([&](std::uint32_t, std::uint32_t, std::uint32_t) -> const Vec3& { return side; });
  } else {
    wind([&](std::uint32_t a, std::uint32_t b, std::uint32_t c) -> Vec3 {
      return {normals[a][0] + normals[b][0] + normals[c][0],
              normals[a][1] + normals[b][1] + normals[c][1],
              normals[a][2] + normals[b][2] + normals[c][2]};
    });
  }
}

std::uint64_t draw_held_curved_face(const HeldCurvedFace& face, double tolerance,
                                    RefinementSeats* seats, RefinementGate* gate,
                                    GeometryMesh& mesh) {
  if (!face.surface) return 0;
  const BrepSurface& surface = face.surface->surface;
  std::vector<ParamPoint> points = face.points;
  std::vector<std::uint32_t> indices = face.indices;
  std::vector<Vec3> lifted;
  surface_points(surface, points, lifted);
  EdgeKeySet outline;
  for (const std::uint64_t key : face.outline_edges) outline.insert(key);
  refine_curved_triangulation(surface, points, lifted, indices, outline, tolerance, seats, gate);
  draw_face_triangles(surface, true, face.orientation, face.material_id, points, lifted, indices,
                      outline, mesh);
  return indices.size() / 3;
}

namespace {

// `face` the face's object with its values (`object_with_values`).
std::expected<void, std::string> triangulate_face_with_values(FaceContext& cx,
                                                              std::uint64_t face_position,
                                                              const Object& face,
                                                              GeometryMesh& mesh) {
  const ObjectEntry& entry = cx.record.objects[face_position];
  // The record's bytes, where it holds the face without values.
  const RecordBytes* bytes = cx.bytes ? cx.bytes : cx.edge_bytes;
  const std::optional<FaceOwnValues> own =
      face_own_values(cx.grep, cx.record, face_position, face, bytes);
  if (!own) return std::unexpected(std::string("unreadable face"));
  // 1. Hidden by its graphics info: drawn by nobody, counted nowhere.
  const GraphicsInfoTest& info = own->info;
  if (!info.visible) return {};
  // 2. Only faces with the face flag are drawn as faces.
  const std::optional<std::int64_t>& flags = info.flags;
  if (!own->any_fields || !flags || (static_cast<std::uint64_t>(*flags) & 0x80000) == 0) {
    ++cx.build.diagnostics.faces_skipped_for_flag;
    return {};
  }
  if (!entry.index) return std::unexpected(std::string("unindexed face"));
  const FirstTargets targets =
      own->links ? *own->links
                 : first_pointer_targets_of(cx.record, face_position, face, "m_pSurf"_field,
                                            "m_pFirstLoop"_field);
  const std::optional<std::uint64_t>& surface_target = targets.a;
  if (!surface_target) return std::unexpected(std::string("no surface"));
  const std::uint64_t surface_position = *surface_target;
  auto surface = read_surface_definition(cx.grep, cx.record, surface_position, bytes);
  if (!surface) {
    ++cx.build.diagnostics.note().unsupported_surfaces[surface.error()];
    return std::unexpected(std::string("unsupported surface"));
  }
  const ArchiveValue* orient = last_field_named(face, "m_orientFlag"_field);
  const auto* orient_bool = orient ? orient->get_if<av::Bool>() : nullptr;
  const double s = orient_bool && !orient_bool->value ? -1.0 : 1.0;

  Stopwatch watch(cx.build);
  FaceScratch& scratch = thread_face_scratch();
  FaceLoops& loops = scratch.loops;
  auto collected = collect_face_loops_into(
      cx.record, targets.b, *entry.index, *surface, cx.node_position, cx.edges, cx.work_budget,
      cx.bytes, loops, scratch.room, cx.edge_readings,
      EdgeBytes{cx.edge_bytes, cx.grep.edge_layout.get(), cx.grep.loop_layout.get()});
  if (!collected) return std::unexpected(std::move(collected.error()));
  if (loops.loops.empty()) {
    if (trace_no_loop()) {
      const Object* root = cx.record.root();
      const ArchiveValue* element = root ? last_field_named(*root, "m_elementId"_field) : nullptr;
      // No envelope: the graphics pass decodes none (no reader takes one).
      std::fprintf(stderr, "noedges root=%s face #%u flags=0x%llx surf=%s\n",
                   element ? fmt::format("{}", element->collect_numbers()).c_str() : "none",
                   *entry.index, static_cast<unsigned long long>(flags.value_or(-1)),
                   class_name_of_tag(*cx.grep.table, cx.record.objects[surface_position].object.tag)
                       .c_str());
    }
    return std::unexpected(
        std::string(loops.loop_objects == 0 ? "face without edges" : "degenerate loops"));
  }
  // NaN or infinite parameters would reach ear clipping, whose comparisons
  // then mean nothing: the loops refuse them, traced or chained, as they
  // read each edge's points.
  std::size_t point_count = 0;
  for (const FaceLoop& loop : loops.loops) point_count += loop.size();
  if (point_count > kMaxFaceLoopPoints) return std::unexpected(std::string("face too large"));

  // What the surface is, told once: asked at each use, a plane's face
  // called out for it three times.
  const bool curved = !surface_is_plane(*surface);
  // 9. Unwrap angular parameters so a loop across the seam is one band.
  if (curved && surface_has_angular_u(*surface)) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    for (FaceLoop& loop : loops.loops)
      for (std::size_t i = 1; i < loop.size(); ++i) {
        const double d = loop[i][0] - loop[i - 1][0];
        if (d > std::numbers::pi) {
          loop[i][0] -= std::round(d / kTwoPi) * kTwoPi;
        } else if (d < -std::numbers::pi) {
          loop[i][0] += std::round(-d / kTwoPi) * kTwoPi;
        }
      }
  }
  const auto [su, sv] = face_parameter_scale(*surface, curved, loops.loops);
  watch.end_phase(0);

  ParameterTriangulation& tri = scratch.tri;
  triangulate_parameter_loops_into(loops.loops, su, sv, curved, cx.workspace, tri);
  if (tri.indices.empty()) return std::unexpected(std::string("triangulation failed"));
  watch.end_phase(1);

  std::vector<Vec3>& lifted = scratch.lifted;
  lifted.clear();
  // A plane's single loop is drawn with the points it was traced with,
  // as they lie on the plane already: the same points, lifted alike.
  if (!curved && loops.loops.size() == 1 && loops.surface_points.size() == tri.points.size()) {
    lifted.swap(loops.surface_points);
  } else {
    surface_points(*surface, tri.points, lifted);
  }
  const bool hold = curved && cx.held != nullptr;
  if (curved && !hold)
    refine_curved_triangulation(*surface, tri.points, lifted, tri.indices, tri.outline_edges,
                                cx.grep.tolerance, cx.refinement_seats,
                                cx.grep.refinement_gate.get());
  // A held face's points are those it starts its refinement from, and the
  // refinement only adds points the surface places: the same test.
  if (!all_finite(lifted)) return std::unexpected(std::string("non-finite surface point"));
  const std::uint16_t surface_tag = cx.record.objects[surface_position].object.tag;
  const std::uint64_t triangles = tri.indices.size() / 3;
  // Found by a plain walk: a body's faces lie on surfaces of a class or
  // two (most on planes alone), where the search unrolled for long lists
  // made a dozen tests of each face for the one count.
  SurfaceClassCount* stat = nullptr;
  for (SurfaceClassCount& count : cx.statistics)
    if (count.tag == surface_tag) {
      stat = &count;
      break;
    }
  if (stat) {
    ++stat->faces;
    stat->triangles += triangles;
  } else {
    cx.statistics.push_back({1, surface_tag, triangles});
  }
  watch.end_phase(2);

  const std::int64_t material = own->style ? number_to_id(*own->style) : kNoMaterial;
  if (hold) {
    HeldCurvedFace& held = cx.held->emplace();
    held.surface = std::make_shared<const HeldCurvedFaceSurface>(std::move(*surface));
    held.points = std::move(tri.points);
    held.indices = std::move(tri.indices);
    held.outline_edges = tri.outline_edges.sorted_keys();
    held.orientation = s;
    held.material_id = material;
    held.surface_tag = surface_tag;
    return {};
  }
  draw_face_triangles(*surface, curved, s, material, tri.points, lifted, tri.indices,
                      tri.outline_edges, mesh);
  watch.end_phase(3);
  return {};
}

// The face read again from the record's bytes, held while it is
// triangulated: apart, because the room it is read into was set up for
// every face of a walk that reads none again.
[[gnu::noinline]] std::expected<void, std::string> triangulate_face_read_again(
    FaceContext& cx, std::uint64_t face_position, GeometryMesh& mesh) {
  std::optional<ArenaDecodedObject> read_again;
  const Object* read = object_with_values(cx.record, face_position, cx.bytes, read_again);
  if (!read) return std::unexpected(std::string("unreadable face"));
  return triangulate_face_with_values(cx, face_position, *read, mesh);
}

}  // namespace

std::expected<void, std::string> triangulate_brep_face(FaceContext& cx, std::uint64_t face_position,
                                                       GeometryMesh& mesh) {
  const Object& kept = cx.record.objects[face_position].object;
  // A face of a bare class (`GrepClasses::is_bare`) is read from its bytes
  // as it is triangulated, and again whole only where they do not hold it.
  if (cx.bytes && kept.fields.empty() && !cx.grep.is_bare(kept.tag))
    return triangulate_face_read_again(cx, face_position, mesh);
  return triangulate_face_with_values(cx, face_position, kept, mesh);
}

}  // namespace quelmar
