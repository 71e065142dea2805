#include "quelmar/grep_mesh/ear_clipping.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {

using Node = EarClipWorkspace::Node;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Twice the signed area of the ring of points start..end, positive when it
// runs counter-clockwise: the one sum both the walk and the closed form of
// the smallest rings take the ring's turn from.
double ring_area2(std::span<const std::array<double, 2>> pts, std::uint32_t start,
                  std::uint32_t end) {
  double area2 = 0;
  for (std::uint32_t i = start, j = end - 1; i < end; j = i++)
    area2 += (pts[j][0] - pts[i][0]) * (pts[i][1] + pts[j][1]);
  return area2;
}

// The turn at q of p -> q -> r, as the walk's `area` computes it.
double turn(const std::array<double, 2>& p, const std::array<double, 2>& q,
            const std::array<double, 2>& r) {
  return (q[1] - p[1]) * (r[0] - q[0]) - (q[0] - p[0]) * (r[1] - q[1]);
}

// What the walk does to a ring of three to six points without holes when
// every ear it meets is cut at its first test. The walk links the ring as
// given when it runs counter-clockwise (else reversed) and starts from the
// last point; it cuts the ear (p, q, r) at q when p -> q -> r turns left
// and no other corner still in the ring blocks it, and a corner that turns
// left (with the neighbours it has then) blocks nothing. So when every turn
// listed here is left, the triangles are those listed, in that order: each
// turn is that of an ear the walk cuts or of a corner it tests against one,
// as the ring stands at the time. The first turn is always at the last
// point towards the first: a last point equal to the first, which the walk
// drops, makes it zero. Most faces of a building are such rings (a wall's
// sides, with a joint or two on their edges), and even over nodes held in
// place the walk cost several times what this does.
struct SmallRingRule {
  std::uint8_t turn_count;
  std::array<std::array<std::uint8_t, 3>, 6> turns;
  std::uint8_t triangle_count;
  std::array<std::array<std::uint8_t, 3>, 4> triangles;
};

constexpr SmallRingRule kSmallRingRules[] = {
    {1, {{{1, 2, 0}}}, 1, {{{1, 2, 0}}}},
    // The ear at 3, then at 1 (the next but one): corner 1 is the one
    // tested against the first.
    {2, {{{2, 3, 0}, {0, 1, 2}}}, 2, {{{2, 3, 0}, {0, 1, 2}}}},
    // Ears at 4, 1 and 3; corners 1 and 2 are tested against the first,
    // 3 (its neighbour 4 gone) against the second.
    {4, {{{3, 4, 0}, {0, 1, 2}, {1, 2, 3}, {2, 3, 0}}}, 3, {{{3, 4, 0}, {0, 1, 2}, {2, 3, 0}}}},
    // Ears at 5, 1, 3 and 0; corners 1, 2 and 3 against the first, 3 and 4
    // (5 gone) against the second, 0 (1 and 5 gone) against the third.
    {6,
     {{{4, 5, 0}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 0}, {4, 0, 2}}},
     4,
     {{{4, 5, 0}, {0, 1, 2}, {2, 3, 4}, {4, 0, 2}}}},
};

// Appends the triangles of `kSmallRingRules` for a ring of `N` points, or
// nothing (false) when one of its turns is not left: the ring goes to the
// walk. One copy per size, so that the rule's loops unroll.
template <std::uint32_t N>
bool cut_by_rule(std::span<const std::array<double, 2>> pts, std::vector<std::uint32_t>& out) {
  constexpr const SmallRingRule& rule = kSmallRingRules[N - 3];
  const bool forward = ring_area2(pts, 0, N) > 0;
  const auto at = [&](std::uint32_t k) { return forward ? k : N - 1 - k; };
  for (std::size_t i = 0; i < rule.turn_count; ++i) {
    const auto& [p, q, r] = rule.turns[i];
    if (!(turn(pts[at(p)], pts[at(q)], pts[at(r)]) < 0)) return false;
  }
  // The corners appended in one step, with one test of the list's room.
  std::uint32_t cut[3 * rule.triangle_count];
  for (std::size_t t = 0; t < rule.triangle_count; ++t)
    for (std::size_t k = 0; k < 3; ++k) cut[3 * t + k] = at(rule.triangles[t][k]);
  out.insert(out.end(), std::begin(cut), std::end(cut));
  return true;
}

bool cut_small_convex_ring(std::span<const std::array<double, 2>> pts,
                           std::vector<std::uint32_t>& out) {
  switch (pts.size()) {
    case 3: return cut_by_rule<3>(pts, out);
    case 4: return cut_by_rule<4>(pts, out);
    case 5: return cut_by_rule<5>(pts, out);
    case 6: return cut_by_rule<6>(pts, out);
    default: return false;
  }
}

// Room for every triangle at once: n points, bridged to h holes, give at
// most n + 2h - 2 (grown triangle by triangle, the list was reallocated
// several times a face). At least doubled, for callers that append many
// polygons to one list: room made exactly each time would move the whole
// list on every call.
void reserve_triangles(std::span<const std::array<double, 2>> points,
                       std::span<const std::uint32_t> hole_starts,
                       std::vector<std::uint32_t>& triangles) {
  const std::size_t room = triangles.size() + 3 * (points.size() + 2 * hole_starts.size());
  if (room > triangles.capacity()) triangles.reserve(std::max(room, 2 * triangles.capacity()));
}

// A small ring's nodes, and the corners of the triangles it cuts, held in
// place: the first lap of ears over a ring small enough adds no nodes and
// needs none of the workspace's room, and its corners reach the caller's
// list only once the lap is known to finish the ring (one that it left
// unfinished took them back from there).
template <class T, std::size_t N>
class FixedList {
 public:
  FixedList() {}  // NOLINT: the items are left unwritten until pushed
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  std::size_t size() const { return count_; }
  void push_back(const T& item) {
    QUELMAR_CHECK(count_ < N, "a ring held in place took more than it holds");
    std::construct_at(&items_[count_], item);
    ++count_;
  }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }

 private:
  union {
    T items_[N];
  };
  std::size_t count_ = 0;
};

// The walk over nodes held in `Nodes` (the workspace's list, or a
// `FixedList`), cutting triangles into `Out` (the caller's list, or a
// `FixedList`).
template <class Nodes, class Out>
class Clipper {
 public:
  Clipper(EarClipWorkspace& ws, Nodes& nodes, Out& out) : ws_(ws), n_(nodes), out_(out) {}

  std::uint32_t linked_ring(std::span<const std::array<double, 2>> pts, std::uint32_t start,
                            std::uint32_t end, bool counter_clockwise) {
    const double area2 = ring_area2(pts, start, end);
    std::uint32_t last = kNone;
    if (counter_clockwise == (area2 > 0)) {
      for (std::uint32_t i = start; i < end; ++i) last = insert(i, pts[i], last);
    } else {
      for (std::uint32_t i = end; i-- > start;) last = insert(i, pts[i], last);
    }
    if (last != kNone && equals(last, n_[last].next)) {
      const std::uint32_t next = n_[last].next;
      remove(last);
      last = next;
    }
    return last;
  }

  std::uint32_t eliminate_holes(std::span<const std::array<double, 2>> pts,
                                std::span<const std::uint32_t> hole_starts, std::uint32_t outer) {
    auto& queue = ws_.hole_queue;
    queue.clear();
    for (std::size_t h = 0; h < hole_starts.size(); ++h) {
      const std::uint32_t start = hole_starts[h];
      const std::uint32_t end =
          h + 1 < hole_starts.size() ? hole_starts[h + 1] : static_cast<std::uint32_t>(pts.size());
      if (start >= end) continue;
      const std::uint32_t ring = linked_ring(pts, start, end, false);
      if (ring == kNone) continue;
      if (ring == n_[ring].next) n_[ring].steiner = true;
      queue.push_back(leftmost(ring));
    }
    std::sort(queue.begin(), queue.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (n_[a].x != n_[b].x) return n_[a].x < n_[b].x;
      return n_[a].y < n_[b].y;
    });
    for (const std::uint32_t hole : queue) outer = eliminate_hole(hole, outer);
    return outer;
  }

  void run(std::uint32_t start) {
    auto& jobs = ws_.jobs;
    jobs.clear();
    jobs.push_back({start, 0});
    while (!jobs.empty()) {
      const auto job = jobs.back();
      jobs.pop_back();
      clip(job.ear, job.pass);
    }
  }

  // Cuts ears from `ear` on: true once the ring is done, false (`ear`
  // where it stopped) after a whole lap that cut none.
  bool cut_ears(std::uint32_t& ear) {
    std::uint32_t stop = ear;
    while (n_[ear].prev != n_[ear].next) {
      const std::uint32_t prev = n_[ear].prev, next = n_[ear].next;
      if (is_ear(ear)) {
        emit(prev, ear, next);
        remove(ear);
        ear = stop = n_[next].next;
        continue;
      }
      ear = next;
      if (ear == stop) return false;
    }
    return true;
  }

 private:
  std::uint32_t insert(std::uint32_t index, const std::array<double, 2>& p, std::uint32_t last) {
    const auto id = static_cast<std::uint32_t>(n_.size());
    n_.push_back({index, p[0], p[1], id, id, false});
    if (last != kNone) {
      n_[id].next = n_[last].next;
      n_[id].prev = last;
      n_[n_[last].next].prev = id;
      n_[last].next = id;
    }
    return id;
  }

  void remove(std::uint32_t p) {
    n_[n_[p].next].prev = n_[p].prev;
    n_[n_[p].prev].next = n_[p].next;
  }

  bool equals(std::uint32_t a, std::uint32_t b) const {
    return n_[a].x == n_[b].x && n_[a].y == n_[b].y;
  }

  // Negative for a left (counter-clockwise) turn p → q → r.
  double area(std::uint32_t p, std::uint32_t q, std::uint32_t r) const {
    const Node &a = n_[p], &b = n_[q], &c = n_[r];
    return (b.y - a.y) * (c.x - b.x) - (b.x - a.x) * (c.y - b.y);
  }

  static bool point_in_triangle(double ax, double ay, double bx, double by, double cx, double cy,
                                double px, double py) {
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) &&
           (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
           (bx - px) * (cy - py) >= (cx - px) * (by - py);
  }

  static int sign(double v) { return (v > 0) - (v < 0); }

  bool on_segment(std::uint32_t p, std::uint32_t q, std::uint32_t r) const {
    return n_[q].x <= std::max(n_[p].x, n_[r].x) && n_[q].x >= std::min(n_[p].x, n_[r].x) &&
           n_[q].y <= std::max(n_[p].y, n_[r].y) && n_[q].y >= std::min(n_[p].y, n_[r].y);
  }

  bool intersects(std::uint32_t p1, std::uint32_t q1, std::uint32_t p2, std::uint32_t q2) const {
    const int o1 = sign(area(p1, q1, p2)), o2 = sign(area(p1, q1, q2));
    const int o3 = sign(area(p2, q2, p1)), o4 = sign(area(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && on_segment(p1, p2, q1)) return true;
    if (o2 == 0 && on_segment(p1, q2, q1)) return true;
    if (o3 == 0 && on_segment(p2, p1, q2)) return true;
    if (o4 == 0 && on_segment(p2, q1, q2)) return true;
    return false;
  }

  bool intersects_polygon(std::uint32_t a, std::uint32_t b) const {
    std::uint32_t p = a;
    do {
      const std::uint32_t q = n_[p].next;
      if (n_[p].index != n_[a].index && n_[q].index != n_[a].index && n_[p].index != n_[b].index &&
          n_[q].index != n_[b].index && intersects(p, q, a, b))
        return true;
      p = q;
    } while (p != a);
    return false;
  }

  bool locally_inside(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t prev = n_[a].prev, next = n_[a].next;
    return area(prev, a, next) < 0 ? area(a, b, next) >= 0 && area(a, prev, b) >= 0
                                   : area(a, b, prev) < 0 || area(a, next, b) < 0;
  }

  bool middle_inside(std::uint32_t a, std::uint32_t b) const {
    std::uint32_t p = a;
    bool inside = false;
    const double px = (n_[a].x + n_[b].x) / 2, py = (n_[a].y + n_[b].y) / 2;
    do {
      const Node& s = n_[p];
      const Node& t = n_[s.next];
      if (((s.y > py) != (t.y > py)) && t.y != s.y &&
          (px < (t.x - s.x) * (py - s.y) / (t.y - s.y) + s.x))
        inside = !inside;
      p = s.next;
    } while (p != a);
    return inside;
  }

  bool valid_diagonal(std::uint32_t a, std::uint32_t b) const {
    const Node &na = n_[a], &nb = n_[b];
    if (n_[na.next].index == nb.index || n_[na.prev].index == nb.index) return false;
    if (intersects_polygon(a, b)) return false;
    if (locally_inside(a, b) && locally_inside(b, a) && middle_inside(a, b) &&
        (area(na.prev, a, nb.prev) != 0 || area(a, nb.prev, b) != 0))
      return true;
    return equals(a, b) && area(na.prev, a, na.next) > 0 && area(nb.prev, b, nb.next) > 0;
  }

  // Links a and b by a diagonal, duplicating both: a → b stays in one ring,
  // the copies form the other. Returns b's copy.
  std::uint32_t split(std::uint32_t a, std::uint32_t b) {
    const auto a2 = static_cast<std::uint32_t>(n_.size());
    n_.push_back({n_[a].index, n_[a].x, n_[a].y, 0, 0, false});
    const auto b2 = static_cast<std::uint32_t>(n_.size());
    n_.push_back({n_[b].index, n_[b].x, n_[b].y, 0, 0, false});
    const std::uint32_t an = n_[a].next, bp = n_[b].prev;
    n_[a].next = b;
    n_[b].prev = a;
    n_[a2].next = an;
    n_[an].prev = a2;
    n_[b2].next = a2;
    n_[a2].prev = b2;
    n_[bp].next = b2;
    n_[b2].prev = bp;
    return b2;
  }

  // Removes duplicate and collinear points between start and end.
  std::uint32_t filter(std::uint32_t start, std::uint32_t end = kNone) {
    if (end == kNone) end = start;
    std::uint32_t p = start;
    bool again = false;
    do {
      again = false;
      const std::uint32_t next = n_[p].next;
      if (!n_[p].steiner && (equals(p, next) || area(n_[p].prev, p, next) == 0)) {
        remove(p);
        p = end = n_[p].prev;
        if (p == n_[p].next) break;
        again = true;
      } else {
        p = next;
      }
    } while (again || p != end);
    return end;
  }

  std::uint32_t leftmost(std::uint32_t start) const {
    std::uint32_t p = start, best = start;
    do {
      if (n_[p].x < n_[best].x || (n_[p].x == n_[best].x && n_[p].y < n_[best].y)) best = p;
      p = n_[p].next;
    } while (p != start);
    return best;
  }

  bool sector_contains_sector(std::uint32_t m, std::uint32_t p) const {
    return area(n_[m].prev, m, n_[p].prev) < 0 && area(n_[p].next, m, n_[m].next) < 0;
  }

  std::uint32_t hole_bridge(std::uint32_t hole, std::uint32_t outer) const {
    const double hx = n_[hole].x, hy = n_[hole].y;
    double qx = -std::numeric_limits<double>::infinity();
    std::uint32_t m = kNone;
    std::uint32_t p = outer;
    do {
      const Node& s = n_[p];
      const Node& t = n_[s.next];
      if (hy <= s.y && hy >= t.y && t.y != s.y) {
        const double x = s.x + (hy - s.y) * (t.x - s.x) / (t.y - s.y);
        if (x <= hx && x > qx) {
          qx = x;
          m = s.x < t.x ? p : s.next;
          if (x == hx) return m;
        }
      }
      p = s.next;
    } while (p != outer);
    if (m == kNone) return kNone;
    const std::uint32_t stop = m;
    const double mx = n_[m].x, my = n_[m].y;
    double tan_min = std::numeric_limits<double>::infinity();
    p = m;
    do {
      const Node& s = n_[p];
      if (hx >= s.x && s.x >= mx && hx != s.x &&
          point_in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, s.x, s.y)) {
        const double tan = std::abs(hy - s.y) / (hx - s.x);
        if (locally_inside(p, hole) &&
            (tan < tan_min ||
             (tan == tan_min &&
              (s.x > n_[m].x || (s.x == n_[m].x && sector_contains_sector(m, p)))))) {
          m = p;
          tan_min = tan;
        }
      }
      p = s.next;
    } while (p != stop);
    return m;
  }

  std::uint32_t eliminate_hole(std::uint32_t hole, std::uint32_t outer) {
    const std::uint32_t bridge = hole_bridge(hole, outer);
    if (bridge == kNone) return outer;
    const std::uint32_t reverse = split(bridge, hole);
    filter(reverse, n_[reverse].next);
    return filter(bridge, n_[bridge].next);
  }

  bool is_ear(std::uint32_t ear) const {
    const std::uint32_t a = n_[ear].prev, b = ear, c = n_[ear].next;
    if (area(a, b, c) >= 0) return false;  // reflex or flat
    const Node &na = n_[a], &nb = n_[b], &nc = n_[c];
    const double x0 = std::min({na.x, nb.x, nc.x}), x1 = std::max({na.x, nb.x, nc.x});
    const double y0 = std::min({na.y, nb.y, nc.y}), y1 = std::max({na.y, nb.y, nc.y});
    for (std::uint32_t p = nc.next; p != a; p = n_[p].next) {
      const Node& s = n_[p];
      if (s.x >= x0 && s.x <= x1 && s.y >= y0 && s.y <= y1 && !(s.x == na.x && s.y == na.y) &&
          point_in_triangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, s.x, s.y) &&
          area(s.prev, p, s.next) >= 0)
        return false;
    }
    return true;
  }

  // Three pushes: inserting an initializer list is an out-of-line range
  // insert per triangle.
  void emit(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    out_.push_back(n_[a].index);
    out_.push_back(n_[b].index);
    out_.push_back(n_[c].index);
  }

  std::uint32_t cure_local_intersections(std::uint32_t start) {
    std::uint32_t p = start;
    do {
      const std::uint32_t a = n_[p].prev, b = n_[n_[p].next].next;
      if (!equals(a, b) && intersects(a, p, n_[p].next, b) && locally_inside(a, b) &&
          locally_inside(b, a)) {
        emit(a, p, b);
        remove(n_[p].next);
        remove(p);
        p = start = b;
      }
      p = n_[p].next;
    } while (p != start);
    return filter(p);
  }

  void split_clip(std::uint32_t start) {
    std::uint32_t a = start;
    do {
      for (std::uint32_t b = n_[n_[a].next].next; b != n_[a].prev; b = n_[b].next) {
        if (n_[a].index != n_[b].index && valid_diagonal(a, b)) {
          std::uint32_t c = split(a, b);
          a = filter(a, n_[a].next);
          c = filter(c, n_[c].next);
          ws_.jobs.push_back({c, 0});
          ws_.jobs.push_back({a, 0});
          return;
        }
      }
      a = n_[a].next;
    } while (a != start);
  }

  void clip(std::uint32_t ear, int pass) {
    if (cut_ears(ear)) return;
    if (pass == 0) {
      ws_.jobs.push_back({filter(ear), 1});
    } else if (pass == 1) {
      ws_.jobs.push_back({cure_local_intersections(filter(ear)), 2});
    } else {
      split_clip(ear);
    }
  }

  EarClipWorkspace& ws_;
  Nodes& n_;
  Out& out_;
};

constexpr std::size_t kFixedRingPoints = 16;

// A ring without holes of at most kFixedRingPoints points, walked over
// nodes held in place, when the first lap of ears finishes it, as it does
// most faces of a building (a wall's sides, of four to six points): for
// them, the workspace's node list and the stack of jobs were most of what
// the walk cost. False, with nothing appended, for a ring the walk would
// take on to its later passes: it is walked again from the start, as the
// walk alone would, and comes out the same.
bool clip_small_ring(std::span<const std::array<double, 2>> points, EarClipWorkspace& workspace,
                     std::vector<std::uint32_t>& triangles) {
  FixedList<Node, kFixedRingPoints> nodes;
  // A lap cuts at most two triangles fewer than the ring has points.
  FixedList<std::uint32_t, 3 * (kFixedRingPoints - 2)> cut;
  Clipper clipper(workspace, nodes, cut);
  std::uint32_t outer =
      clipper.linked_ring(points, 0, static_cast<std::uint32_t>(points.size()), true);
  if (outer == kNone || nodes[outer].next == nodes[outer].prev) return true;
  if (!clipper.cut_ears(outer)) return false;
  triangles.insert(triangles.end(), cut.begin(), cut.end());
  return true;
}

}  // namespace

void ear_clip(std::span<const std::array<double, 2>> points,
              std::span<const std::uint32_t> hole_starts, EarClipWorkspace& workspace,
              std::vector<std::uint32_t>& triangles) {
  if (hole_starts.empty() && points.size() >= 3 && points.size() <= kFixedRingPoints) {
    reserve_triangles(points, hole_starts, triangles);
    if (cut_small_convex_ring(points, triangles)) return;
    if (clip_small_ring(points, workspace, triangles)) return;
  }
  ear_clip_walked(points, hole_starts, workspace, triangles);
}

void ear_clip_walked(std::span<const std::array<double, 2>> points,
                     std::span<const std::uint32_t> hole_starts, EarClipWorkspace& workspace,
                     std::vector<std::uint32_t>& triangles) {
  workspace.nodes.clear();
  // Every split adds two nodes; reserving keeps references stable enough
  // for the cost of one allocation per node size class.
  workspace.nodes.reserve(points.size() * 2 + 8);
  const std::uint32_t outer_end =
      hole_starts.empty() ? static_cast<std::uint32_t>(points.size()) : hole_starts.front();
  if (outer_end < 3) return;
  reserve_triangles(points, hole_starts, triangles);
  Clipper clipper(workspace, workspace.nodes, triangles);
  std::uint32_t outer = clipper.linked_ring(points, 0, outer_end, true);
  if (outer == kNone || workspace.nodes[outer].next == workspace.nodes[outer].prev) return;
  if (!hole_starts.empty()) outer = clipper.eliminate_holes(points, hole_starts, outer);
  clipper.run(outer);
}

}  // namespace quelmar
