/*
 * Finds drawn edges that are only cuts inside a flat face and removes them from the list. Edges
 * become segments keyed by the infinite line they lie on, and sorting brings those of one line
 * together. Lines with overlapping segments then have the triangles behind them looked up, and
 * each segment is tested for being covered by coplanar triangles across the line. An edge that
 * fails a step on the way, being too short, out of range or without a triangle, is kept.
 */
#include "src/view3d/coplanar_seams.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {
namespace {

using V = std::array<double, 3>;

V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V scaled(const V& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// Lengths in feet: the edge pass welds corners at 1/2000 ft; a seam's
// pieces must meet within twice that.
constexpr double kGap = 1.0 / 1000.0;
// Directions are told apart at 1e-4 (a tenth of a millimetre over a metre);
// normals are one plane's when they agree to 1e-4 in cosine.
constexpr double kDirectionQuantum = 1e4;
constexpr double kPointQuantum = 2000.0;
constexpr double kSamePlane = 0.9999;

struct Segment {
  // Three direction numbers, then three for the foot point; two segments count as lying on one
  // line only when all six are equal.
  std::array<std::int64_t, 6> line{};  // quantised direction and foot point
  // segment_of() leaves t0 <= t1, which the sort and the sweeps below rely on.
  double t0 = 0, t1 = 0;               // along the direction
  V start{}, direction{};
  std::size_t edge = 0;
};

// What is known of the triangle behind one drawn edge; the vectors mean nothing until `known` is
// true.
struct Side {
  V normal{};
  V toward{};  // in the plane, from the line towards the triangle's third corner
  bool known = false;
};

V position(const quelmar::GeometryMesh& mesh, std::uint32_t v) {
  const float* p = mesh.positions.data() + std::size_t{v} * 3;
  return {p[0], p[1], p[2]};
}

std::optional<Segment> segment_of(const quelmar::GeometryMesh& mesh, std::size_t edge,
                                  std::pair<std::uint32_t, std::uint32_t> ends) {
  const V p = position(mesh, ends.first), q = position(mesh, ends.second);
  V d = sub(q, p);
  const double length = std::sqrt(dot(d, d));
  // Written as a negation so that a NaN length is refused as well.
  if (!(length > kGap) || !std::isfinite(length)) return std::nullopt;
  d = scaled(d, 1.0 / length);
  // One direction for both ways along a line.
  for (int k = 0; k < 3; ++k) {
    // Components this small are rounding noise and must not decide the sign. The first real one is
    // made positive, so (-1, 0, 0) and (1, 0, 0) both become (1, 0, 0).
    if (std::abs(d[k]) < 1e-9) continue;
    if (d[k] < 0) d = scaled(d, -1.0);
    break;
  }
  // The line's nearest point to the origin, the same whichever point of the line it is computed
  // from: p = (3, 2, 0) along (1, 0, 0) gives (0, 2, 0).
  const V foot = sub(p, scaled(d, dot(p, d)));
  Segment s;
  for (int k = 0; k < 3; ++k) {
    s.line[k] = std::llround(d[k] * kDirectionQuantum);
    s.line[3 + k] = std::llround(foot[k] * kPointQuantum);
  }
  s.t0 = dot(p, d);
  s.t1 = dot(q, d);
  // Turning the direction round above may have put the second end first.
  if (s.t0 > s.t1) std::swap(s.t0, s.t1);
  s.start = p;
  s.direction = d;
  s.edge = edge;
  return s;
}

struct PairHash {
  std::size_t operator()(std::pair<std::uint32_t, std::uint32_t> p) const {
    return std::hash<std::uint64_t>{}(std::uint64_t{p.first} << 32 | p.second);
  }
};

}  // namespace

void drop_coplanar_seams(const quelmar::GeometryMesh& mesh, MeshEdgeList& edges) {
  // The basic seam, one long side and the two pieces across it, already takes three edges.
  if (edges.size() < 3) return;
  const std::uint32_t vertices = mesh.vertex_count();
  std::vector<Segment> segments;
  segments.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].first >= vertices || edges[i].second >= vertices) continue;
    if (auto s = segment_of(mesh, i, edges[i])) segments.push_back(*s);
  }
  // Groups the segments by line and, within a line, orders them by start, so one forward pass
  // finds every run.
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    return std::tie(a.line, a.t0, a.t1) < std::tie(b.line, b.t0, b.t1);
  });
  // The runs of sides on one line that overlap: only those can be seams.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t begin = 0; begin < segments.size();) {
    std::size_t end = begin + 1;
    bool overlap = false;
    double reach = segments[begin].t1;
    while (end < segments.size() && segments[end].line == segments[begin].line) {
      // Ends that only touch, within kGap, are no overlap: 0 to 4 and 4 to 9 make no run, 0 to 4
      // and 0 to 9 do.
      overlap = overlap || segments[end].t0 < reach - kGap;
      reach = std::max(reach, segments[end].t1);
      ++end;
    }
    if (overlap) runs.emplace_back(begin, end);
    begin = end;
  }
  if (runs.empty()) return;

  // The triangle each overlapping side was drawn from: the first whose side
  // has its two vertex numbers, as the edge pass met it.
  std::unordered_map<std::pair<std::uint32_t, std::uint32_t>, Side, PairHash> sides;
  // Enters each vertex pair once, still unknown. The search below looks pairs up with the smaller
  // number first, so the edges must be stored that way round to be found.
  for (const auto& [begin, end] : runs)
    for (std::size_t k = begin; k < end; ++k) sides.try_emplace(edges[segments[k].edge]);
  const std::size_t triangles = mesh.indices.size() / 3;
  std::size_t unknown = sides.size();
  for (std::size_t t = 0; t < triangles && unknown > 0; ++t) {
    const std::uint32_t* i = mesh.indices.data() + 3 * t;
    if (i[0] >= vertices || i[1] >= vertices || i[2] >= vertices) continue;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = i[k], b = i[(k + 1) % 3], c = i[(k + 2) % 3];
      const auto found = sides.find({std::min(a, b), std::max(a, b)});
      if (found == sides.end() || found->second.known) continue;
      const V pa = position(mesh, a), pb = position(mesh, b), pc = position(mesh, c);
      V n = cross(sub(pb, pa), sub(pc, pa));
      const double area = std::sqrt(dot(n, n));
      // A triangle without area has no normal; the side stays unknown, and a later triangle with
      // the same side may still supply it.
      if (!(area > 0) || !std::isfinite(area)) continue;
      const V along = sub(pb, pa);
      const V unit = scaled(along, 1.0 / std::sqrt(dot(along, along)));
      const V off = sub(pc, pa);
      // Removing the part of `off` along the side leaves the perpendicular. With pa = (0, 0, 0),
      // pb = (4, 0, 0), pc = (1, 3, 0), the normal is (0, 0, 1) and `toward` is (0, 3, 0).
      found->second = {scaled(n, 1.0 / area), sub(off, scaled(unit, dot(off, unit))), true};
      --unknown;
    }
  }

  // Edges are only marked here and removed at the end: segments hold indices into `edges`, and a
  // seam must still count as cover for the pieces opposite it.
  std::vector<bool> seam(edges.size(), false);
  std::vector<std::pair<double, double>> cover;
  for (const auto& [begin, end] : runs) {
    for (std::size_t k = begin; k < end; ++k) {
      const Segment& s = segments[k];
      const Side& own = sides.at(edges[s.edge]);
      if (!own.known) continue;
      cover.clear();
      for (std::size_t j = begin; j < end; ++j) {
        const Segment& o = segments[j];
        if (j == k || o.t1 <= s.t0 + kGap || o.t0 >= s.t1 - kGap) continue;
        const Side& other = sides.at(edges[o.edge]);
        // The absolute value accepts triangles wound the opposite way. Opposed `toward` vectors
        // put the two triangles on different sides of the line; two on the same side do not cover
        // each other.
        if (!other.known || !(std::abs(dot(own.normal, other.normal)) >= kSamePlane) ||
            !(dot(own.toward, other.toward) < 0))
          continue;
        cover.emplace_back(o.t0, o.t1);
      }
      std::sort(cover.begin(), cover.end());
      // Chains the covers from the start of the side. For a side from 0 to 10, covers 0 to 4 and 4
      // to 10 reach the end and mark it; 0 to 4 and 5 to 10 stop at 4, and it is kept.
      double reached = s.t0;
      for (const auto& [t0, t1] : cover) {
        if (t0 > reached + kGap) break;
        reached = std::max(reached, t1);
      }
      if (reached >= s.t1 - kGap) seam[s.edge] = true;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (!seam[i]) edges[kept++] = edges[i];
  edges.resize(kept);
}

}  // namespace dorvek
