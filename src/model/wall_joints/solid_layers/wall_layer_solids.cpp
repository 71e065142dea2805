#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <span>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "src/model/wall_joints/join_resolution.hpp"
#include "src/model/wall_joints/wall_outline.hpp"

namespace dorvek {
namespace {

using P2 = JoinPoint;
using P3 = std::array<double, 3>;
using Piece = std::array<P2, 4>;  // start-right, end-right, end-left, start-left

// Positions along the wall or across it closer than this are one.
constexpr double kSame = 1e-7;
constexpr double kQuantum = 1e-7;  // ft, for meeting edges of the boundary faces

bool same_geometry(const JoinedWall& a, const JoinedWall& b) {
  return a.corners == b.corners && a.side_gaps == b.side_gaps && a.crossings == b.crossings &&
         a.end_cut == b.end_cut && a.end_straight == b.end_straight;
}

bool changed_by_join(const JoinedWall& e) {
  if (e.end_cut[0] || e.end_cut[1]) return true;
  for (const auto& gaps : e.side_gaps)
    if (!gaps.empty()) return true;
  return false;
}

bool changed_by_join(const std::vector<JoinedWall>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const JoinedWall& e) { return changed_by_join(e); });
}

// What building the solids of one cluster needs beside its walls. A thread
// keeps one for the many small clusters it builds, so that once warm they
// allocate nothing but the solids themselves.
struct ClusterScratch {
  std::vector<double> heights;
  std::vector<std::size_t> spanning;
  std::vector<JoinedWall> band;
  std::vector<Piece> pieces;
  std::vector<Piece> crossings;
  std::vector<OutlineSegment> outline;
  std::vector<JoinInterval> gaps;
};

class SolidBuilder {
 public:
  SolidBuilder(WallSolid& solid, P3 origin) : solid_(solid), origin_(origin) {
    solid_.translation = origin;
  }

  // Room for this many more vertices at once. The vertices are written in
  // place, three floats each into the positions and the normals, rather
  // than pushed float by float: they are most of a solid's work.
  void make_room(std::size_t vertices) { grow(used_ + 3 * vertices); }

  std::uint32_t vertex(P3 p, P3 n) {
    if (used_ + 3 > solid_.positions.size()) grow(std::max(used_ + 3, 2 * used_));
    float* position = solid_.positions.data() + used_;
    float* normal = solid_.normals.data() + used_;
    for (int k = 0; k < 3; ++k) {
      position[k] = static_cast<float>(p[k] - origin_[k]);
      normal[k] = static_cast<float>(n[k]);
    }
    const auto index = static_cast<std::uint32_t>(used_ / 3);
    used_ += 3;
    return index;
  }

  // Cuts the positions and normals to the vertices written; the solid is
  // whole only after this.
  void finish() {
    solid_.positions.resize(used_);
    solid_.normals.resize(used_);
  }

  // A face of four corners sharing one normal: (0, 1, 2) and (0, 2, 3).
  void face(const std::array<P3, 4>& q, P3 n) {
    std::array<std::uint32_t, 4> v{};
    for (int k = 0; k < 4; ++k) v[k] = vertex(q[k], n);
    for (std::uint32_t i : {v[0], v[1], v[2], v[0], v[2], v[3]}) solid_.indices.push_back(i);
  }

  // Two triangles, each with vertices of its own and its own normal; a
  // triangle of no area is left out.
  void quad(const std::array<P3, 4>& q) {
    triangle(q[0], q[1], q[2]);
    triangle(q[0], q[2], q[3]);
  }

  void edge(P3 a, P3 b) {
    const std::uint32_t i = vertex(a, {0, 0, 0});
    const std::uint32_t j = vertex(b, {0, 0, 0});
    solid_.edges.push_back({i, j});
  }

  void widen(P3 p) {
    for (int k = 0; k < 3; ++k) {
      solid_.bounds_min[k] = std::min(solid_.bounds_min[k], p[k]);
      solid_.bounds_max[k] = std::max(solid_.bounds_max[k], p[k]);
    }
  }

 private:
  void triangle(P3 a, P3 b, P3 c) {
    const P3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const P3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    P3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length)) return;
    for (double& x : n) x /= length;
    for (const P3& p : {a, b, c}) {
      solid_.indices.push_back(vertex(p, n));
      widen(p);
    }
  }

  void grow(std::size_t floats) {
    if (floats <= solid_.positions.size()) return;
    solid_.positions.resize(floats);
    solid_.normals.resize(floats);
  }

  WallSolid& solid_;
  P3 origin_;
  std::size_t used_ = 0;  // floats written
};

P3 at(P2 p, double z) { return {p[0], p[1], z}; }

// Vertical seams at the corners of each piece, but not where the wall runs
// straight on into a collinear wall.
void corner_edges(SolidBuilder& b, const JoinedWall& entry, const std::vector<Piece>& pieces,
                  double top) {
  for (std::size_t k = 0; k < pieces.size(); ++k)
    for (int c = 0; c < 4; ++c) {
      const bool at_start = c == 0 || c == 3;
      if (at_start && k == 0 && entry.end_straight[0]) continue;
      if (!at_start && k + 1 == pieces.size() && entry.end_straight[1]) continue;
      b.edge(at(pieces[k][c], entry.base), at(pieces[k][c], top));
    }
}

WallSolid prism_solid(const JoinedWall& e, ClusterScratch& scratch) {
  WallSolid solid;
  solid.material = e.material;
  std::vector<Piece>& pieces = scratch.pieces;
  wall_footprint_pieces(e, pieces, scratch.crossings);
  // The outline depends on the footprint only: one for both levels.
  std::vector<OutlineSegment>& outline = scratch.outline;
  wall_plan_outline(e, outline, scratch.gaps);
  // Room for all of it at once: six faces of four vertices per piece, and
  // two vertices per edge (the outline at both levels, four corners per
  // piece); at least what a plain box takes.
  const std::size_t edges = 2 * outline.size() + 4 * pieces.size();
  const std::size_t vertices = 24 * pieces.size() + 2 * edges;
  solid.indices.reserve(std::max<std::size_t>(36, 36 * pieces.size()));
  solid.edges.reserve(std::max<std::size_t>(12, edges));
  SolidBuilder b(solid, {e.start[0], e.start[1], e.base});
  b.make_room(std::max<std::size_t>(40, vertices));
  const double height = static_cast<float>(e.top - e.base);
  const double top = e.base + height;
  for (const Piece& p : pieces) {
    b.face({at(p[0], top), at(p[1], top), at(p[2], top), at(p[3], top)}, {0, 0, 1});
    b.face({at(p[3], e.base), at(p[2], e.base), at(p[1], e.base), at(p[0], e.base)}, {0, 0, -1});
    for (int i = 0; i < 4; ++i) {
      const P2 a = p[i], c = p[(i + 1) % 4];
      const double dx = c[0] - a[0], dy = c[1] - a[1];
      const double length = std::hypot(dx, dy);
      // A side of no length has no direction: it is a seam, not a face.
      if (!(length > 0)) continue;
      b.face({at(a, e.base), at(c, e.base), at(c, top), at(a, top)},
             {dy / length, -dx / length, 0});
    }
  }
  for (double z : {e.base, top})
    for (const OutlineSegment& s : outline) b.edge(at(s[0], z), at(s[1], z));
  corner_edges(b, e, pieces, top);
  b.finish();
  solid.bounds_min = {std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity(), e.base};
  solid.bounds_max = {-std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), e.top};
  for (const P2& c : e.corners) {
    solid.bounds_min[0] = std::min(solid.bounds_min[0], c[0]);
    solid.bounds_min[1] = std::min(solid.bounds_min[1], c[1]);
    solid.bounds_max[0] = std::max(solid.bounds_max[0], c[0]);
    solid.bounds_max[1] = std::max(solid.bounds_max[1], c[1]);
  }
  return solid;
}

// A line across the wall: where it meets the right face (a) and the left
// face (b), along the wall from its start.
struct CrossLine {
  double a = 0, b = 0;
  double at(double w) const { return a + (b - a) * w; }
};

std::int64_t quantised(double v) {
  const double q = std::round(v / kQuantum);
  if (std::isnan(q)) return 0;
  if (q >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (q < -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);
}

struct EdgeKey {
  std::uint64_t boundary = 0;
  std::uint8_t side = 0;
  std::array<std::int64_t, 4> ends{};
  auto operator<=>(const EdgeKey&) const = default;
};

WallSolid cell_solid(const std::vector<JoinedWall>& entries) {
  WallSolid solid;
  const JoinedWall& first = entries.front();
  solid.material = first.material;
  solid.bounds_min = {std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity()};
  solid.bounds_max = {-std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
  const P3 origin{first.start[0], first.start[1], first.base};
  SolidBuilder b(solid, origin);
  const P2 dir = first.dir;
  const P2 n{-dir[1], dir[0]};
  const double h = first.half_thickness;
  const auto along = [&](P2 p) {
    return (p[0] - first.start[0]) * dir[0] + (p[1] - first.start[1]) * dir[1];
  };

  std::vector<std::vector<Piece>> pieces;
  std::vector<CrossLine> lines;
  for (const JoinedWall& e : entries) {
    pieces.push_back(wall_footprint_pieces(e));
    for (const Piece& p : pieces.back()) {
      lines.push_back({along(p[0]), along(p[3])});
      lines.push_back({along(p[1]), along(p[2])});
    }
  }
  std::sort(lines.begin(), lines.end(), [](const CrossLine& x, const CrossLine& y) {
    if (const auto c = std::strong_order(x.a, y.a); c != 0) return c < 0;
    return std::strong_order(x.b, y.b) < 0;
  });
  std::vector<CrossLine> kept;
  for (const CrossLine& l : lines)
    if (kept.empty() ||
        !(std::abs(l.a - kept.back().a) <= kSame && std::abs(l.b - kept.back().b) <= kSame))
      kept.push_back(l);

  // Two lines cross inside the thickness where their order along the right
  // face (a) and along the left face (b) differ. The lines come in order of
  // a, so the earlier lines a line crosses are those after it in order of
  // b: taken from the end of the earlier lines kept in order of b, the work
  // grows with the crossings, not with the square of the lines (a wall
  // crossed by thousands of others). A line of no finite place crosses
  // nothing inside the thickness.
  std::vector<double> stations{0, 1};
  std::vector<CrossLine> by_b;
  by_b.reserve(kept.size());
  for (const CrossLine& line : kept) {
    if (!std::isfinite(line.a) || !std::isfinite(line.b)) continue;
    std::size_t at = by_b.size();
    for (; at > 0 && by_b[at - 1].b > line.b; --at) {
      const double d0 = line.a - by_b[at - 1].a, d1 = line.b - by_b[at - 1].b;
      if (!(d0 * d1 < 0)) continue;
      const double w = d0 / (d0 - d1);
      if (w > kSame && w < 1 - kSame) stations.push_back(w);
    }
    by_b.insert(by_b.begin() + std::ptrdiff_t(at), line);
  }
  std::sort(stations.begin(), stations.end(),
            [](double x, double y) { return std::strong_order(x, y) < 0; });
  std::vector<double> w_at;
  for (double w : stations)
    if (w_at.empty() || !(std::abs(w - w_at.back()) <= kSame)) w_at.push_back(w);

  const auto point = [&](const CrossLine& l, double w) {
    const double s = l.at(w), off = (2 * w - 1) * h;
    return P2{first.start[0] + s * dir[0] + off * n[0], first.start[1] + s * dir[1] + off * n[1]};
  };
  // Every edge a cell's cap lays on a band boundary, in the order laid. An
  // edge laid an even number of times lies between two caps and is no
  // boundary; one laid an odd number of times is, as last laid. Sorted
  // once at the end rather than kept in a tree: a wall crossed by
  // thousands of others lays tens of thousands of them.
  std::vector<std::pair<EdgeKey, std::array<P3, 2>>> laid;
  const auto toggle = [&](std::uint64_t index, std::uint8_t side, P2 p, P2 q) {
    std::array<std::int64_t, 2> u{quantised(p[0] - origin[0]), quantised(p[1] - origin[1])};
    std::array<std::int64_t, 2> v{quantised(q[0] - origin[0]), quantised(q[1] - origin[1])};
    if (u == v) return;
    if (v < u) std::swap(u, v);
    const double z = entries[index].base;
    laid.emplace_back(EdgeKey{index, side, {u[0], u[1], v[0], v[1]}},
                      std::array<P3, 2>{at(p, z), at(q, z)});
  };

  for (std::size_t j = 0; j + 1 < w_at.size(); ++j) {
    const double w0 = w_at[j], w1 = w_at[j + 1], m = (w0 + w1) / 2;
    std::vector<CrossLine> sorted = kept;
    std::sort(sorted.begin(), sorted.end(), [&](const CrossLine& x, const CrossLine& y) {
      return std::strong_order(x.at(m), y.at(m)) < 0;
    });
    if (sorted.size() < 2) continue;
    const std::size_t cells = sorted.size() - 1;
    // A cell is occupied in an entry where one of the entry's pieces spans
    // its middle. The middles rise from cell to cell (a middle of no number
    // is in no piece), so one sweep over the pieces in order of their
    // starts tells every cell: spanned when a piece starting below the
    // middle ends above it, that is when the furthest end of those does.
    std::vector<std::vector<bool>> occupied(entries.size(), std::vector<bool>(cells, false));
    std::vector<std::array<double, 2>> spans;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      spans.clear();
      for (const Piece& p : pieces[e]) {
        const CrossLine from{along(p[0]), along(p[3])}, to{along(p[1]), along(p[2])};
        const double lo = from.at(m), hi = to.at(m);
        if (!std::isnan(lo) && !std::isnan(hi)) spans.push_back({lo, hi});
      }
      std::sort(spans.begin(), spans.end(),
                [](const auto& x, const auto& y) { return x[0] < y[0]; });
      std::size_t next = 0;
      double furthest = -std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < cells; ++k) {
        const double v = (sorted[k].at(m) + sorted[k + 1].at(m)) / 2;
        if (std::isnan(v)) continue;
        for (; next < spans.size() && spans[next][0] < v; ++next)
          furthest = std::max(furthest, spans[next][1]);
        occupied[e][k] = v < furthest;
      }
    }
    for (std::size_t k = 0; k < cells; ++k) {
      const std::array<P2, 4> c{point(sorted[k], w0), point(sorted[k + 1], w0),
                                point(sorted[k + 1], w1), point(sorted[k], w1)};
      for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!occupied[e][k]) continue;
        const double z0 = entries[e].base, z1 = entries[e].top;
        const auto side = [&](int i) {
          const P2 p = c[i], q = c[(i + 1) % 4];
          b.quad({at(p, z0), at(q, z0), at(q, z1), at(p, z1)});
        };
        if (w0 == 0) side(0);
        if (k + 1 == cells || !occupied[e][k + 1]) side(1);
        if (w1 == 1) side(2);
        if (k == 0 || !occupied[e][k - 1]) side(3);
        if (e == 0 || !occupied[e - 1][k]) {
          b.quad({at(c[3], z0), at(c[2], z0), at(c[1], z0), at(c[0], z0)});
          if (e != 0)
            for (int i = 0; i < 4; ++i) toggle(e, 0, c[i], c[(i + 1) % 4]);
        }
        if (e + 1 == entries.size() || !occupied[e + 1][k]) {
          b.quad({at(c[0], z1), at(c[1], z1), at(c[2], z1), at(c[3], z1)});
          if (e + 1 != entries.size())
            for (int i = 0; i < 4; ++i) toggle(e + 1, 1, c[i], c[(i + 1) % 4]);
        }
      }
    }
  }

  const auto long_enough = [](const P3& p, const P3& q) {
    const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    return dx * dx + dy * dy + dz * dz >= 1e-14;
  };
  std::stable_sort(laid.begin(), laid.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t k = 0; k < laid.size();) {
    std::size_t end = k + 1;
    while (end < laid.size() && laid[end].first == laid[k].first) ++end;
    const std::array<P3, 2>& segment = laid[end - 1].second;
    if ((end - k) % 2 == 1 && long_enough(segment[0], segment[1])) b.edge(segment[0], segment[1]);
    k = end;
  }
  for (const OutlineSegment& s : wall_plan_outline(entries.front()))
    if (long_enough(at(s[0], 0), at(s[1], 0)))
      b.edge(at(s[0], entries.front().base), at(s[1], entries.front().base));
  for (const OutlineSegment& s : wall_plan_outline(entries.back()))
    if (long_enough(at(s[0], 0), at(s[1], 0)))
      b.edge(at(s[0], entries.back().top), at(s[1], entries.back().top));
  for (std::size_t e = 0; e < entries.size(); ++e)
    corner_edges(b, entries[e], pieces[e], entries[e].top);
  b.finish();
  return solid;
}

using BuiltSolids = std::vector<std::pair<ElementId, WallSolid>>;
using Index = std::uint32_t;

// Elevations this many units in the last place apart are one: the same
// level reached by two sums (a level's elevation plus an offset, or a base
// plus a height) differs by a few, and as two bands it made a band too
// thin for a solid's single-precision places, its faces lying on those of
// the bands beside it. Elevations truly apart, even by 1e-12 ft, stay two.
constexpr double kSameElevationUlps = 16;

bool same_elevation(double low, double high) {
  const double scale = std::max({std::abs(low), std::abs(high), 1.0});
  return high - low <= kSameElevationUlps * std::numeric_limits<double>::epsilon() * scale;
}

// The elevation of the cluster's sorted `heights` that stands for z (one
// of the elevations they were made from): the first of its run.
double cluster_elevation(const std::vector<double>& heights, double z) {
  const auto above = std::upper_bound(heights.begin(), heights.end(), z, [](double v, double h) {
    return std::strong_order(v, h) < 0;
  });
  return above == heights.begin() ? z : *(above - 1);
}

void solids_of_cluster(const std::vector<JoinedWall>& walls, std::span<const Index> cluster,
                       ClusterScratch& scratch, BuiltSolids& out) {
  std::vector<double>& heights = scratch.heights;
  heights.clear();
  for (const Index w : cluster) {
    heights.push_back(walls[w].base);
    heights.push_back(walls[w].top);
  }
  std::sort(heights.begin(), heights.end(),
            [](double x, double y) { return std::strong_order(x, y) < 0; });
  // Each run of elevations one apart from the next is kept as its first.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < heights.size(); ++k)
    if (kept == 0 ||
        !(heights[k] == heights[kept - 1] || same_elevation(heights[kept - 1], heights[k])))
      heights[kept++] = heights[k];
  heights.resize(kept);
  std::vector<JoinedWall>& band = scratch.band;
  if (heights.size() == 2) {
    // Every wall spans the one band: joined once, each changed wall a prism.
    band.resize(cluster.size());
    for (std::size_t j = 0; j < cluster.size(); ++j) band[j] = walls[cluster[j]];
    resolve_wall_joins(band);
    for (JoinedWall& w : band) {
      w.base = heights[0];
      w.top = heights[1];
      if (changed_by_join(w)) out.emplace_back(w.id, prism_solid(w, scratch));
    }
    return;
  }
  // Each wall's band entries, lowest first, by its place in the cluster.
  std::vector<std::vector<JoinedWall>> entries(cluster.size());
  std::vector<std::size_t>& spanning = scratch.spanning;
  for (std::size_t k = 0; k + 1 < heights.size(); ++k) {
    // The walls spanning the band, in cluster order.
    spanning.clear();
    band.clear();
    for (std::size_t w = 0; w < cluster.size(); ++w) {
      const JoinedWall& wall = walls[cluster[w]];
      if (cluster_elevation(heights, wall.base) <= heights[k] &&
          cluster_elevation(heights, wall.top) >= heights[k + 1]) {
        spanning.push_back(w);
        band.push_back(wall);
      }
    }
    resolve_wall_joins(band);
    for (std::size_t j = 0; j < band.size(); ++j) {
      JoinedWall& w = band[j];
      w.base = heights[k];
      w.top = heights[k + 1];
      std::vector<JoinedWall>& list = entries[spanning[j]];
      if (!list.empty() && same_geometry(list.back(), w))
        list.back().top = w.top;
      else
        list.push_back(std::move(w));
    }
  }
  for (const std::vector<JoinedWall>& list : entries) {
    if (list.empty() || !changed_by_join(list)) continue;
    out.emplace_back(list.front().id,
                     list.size() == 1 ? prism_solid(list.front(), scratch) : cell_solid(list));
  }
}

// Clusters of up to this many walls never reach the pool while they are
// built, so a thread's scratch serves them without being reentered.
constexpr std::size_t kSmallCluster = 64;

}  // namespace

namespace {

// The solids of every cluster of two walls or more.
WallSolids solids_of_clusters(const std::vector<JoinedWall>& walls, const WallGroups& clusters) {
  // Clusters share nothing: each is built on its own, on the pool, into
  // the list of the thread that builds it.
  tbb::enumerable_thread_specific<BuiltSolids> built;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, clusters.size()), [&](const auto& r) {
    BuiltSolids& mine = built.local();
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      const std::span<const Index> cluster = clusters.group(k);
      if (cluster.size() < 2) continue;
      if (cluster.size() <= kSmallCluster) {
        thread_local ClusterScratch scratch;
        solids_of_cluster(walls, cluster, scratch, mine);
      } else {
        ClusterScratch scratch;
        solids_of_cluster(walls, cluster, scratch, mine);
      }
    }
  });
  std::size_t total = 0;
  for (const BuiltSolids& part : built) total += part.size();
  WallSolids out;
  out.reserve(total);
  for (BuiltSolids& part : built)
    for (auto& [id, solid] : part) out.insert_or_assign(id, std::move(solid));
  return out;
}

// The clusters of the plain walls among `walls`, from the clusters of all
// of them: each cluster without the walls that are not plain, in the walls'
// order. Taking a wall away may part its cluster, yet its parts touch
// nowhere, so they join and build as they would apart.
WallGroups plain_clusters(const WallGroups& clusters, const std::vector<char>& plain) {
  WallGroups out;
  out.first.push_back(0);
  for (std::size_t g = 0; g < clusters.size(); ++g) {
    const std::size_t from = out.members.size();
    for (const Index w : clusters.group(g))
      if (plain[w]) out.members.push_back(w);
    if (out.members.size() - from < 2)
      out.members.resize(from);
    else
      out.first.push_back(out.members.size());
  }
  return out;
}

}  // namespace

WallSolids wall_layer_solids(std::vector<JoinedWall> walls) {
  return solids_of_clusters(walls, connected_wall_groups(walls));
}

WallSolids build_wall_layer_solids(const Model& model,
                                   const std::unordered_set<ElementId>& left_out) {
  std::vector<const Element*> candidates;
  for (const auto& [id, element] : model.elements)
    if (element.wall_line && (left_out.empty() || !left_out.contains(id)))
      candidates.push_back(&element);
  // Telling a plain box wall means reading its mesh, yet only a wall that
  // meets another can get a solid here: the walls are grouped by their
  // lines first, and only the meshes of walls in a group are read. Records
  // are made in place and the walls that give none closed up after, so
  // that no record is moved out of a list of optional ones.
  std::vector<JoinedWall> walls(candidates.size());
  std::vector<char> framed(candidates.size(), 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, candidates.size(), 256), [&](const auto& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (auto record = join_wall_frame(*candidates[k])) {
        walls[k] = std::move(*record);
        framed[k] = 1;
      }
  });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < walls.size(); ++k)
    if (framed[k]) {
      if (kept != k) {
        walls[kept] = std::move(walls[k]);
        candidates[kept] = candidates[k];
      }
      ++kept;
    }
  walls.resize(kept);
  candidates.resize(kept);
  const WallGroups clusters = connected_wall_groups(walls);
  std::vector<char> plain(walls.size(), 0);
  bool all_plain = true;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, clusters.size()), [&](const auto& r) {
    for (std::size_t g = r.begin(); g != r.end(); ++g) {
      const std::span<const Index> cluster = clusters.group(g);
      if (cluster.size() < 2) continue;
      for (const Index w : cluster)
        if (auto record = join_wall_from_element(model, std::nullopt, *candidates[w])) {
          walls[w].material = record->material;
          plain[w] = 1;
        }
    }
  });
  for (std::size_t g = 0; g < clusters.size() && all_plain; ++g)
    if (clusters.group(g).size() >= 2)
      for (const Index w : clusters.group(g)) all_plain = all_plain && plain[w];
  if (all_plain) return solids_of_clusters(walls, clusters);
  return solids_of_clusters(walls, plain_clusters(clusters, plain));
}

}  // namespace dorvek
