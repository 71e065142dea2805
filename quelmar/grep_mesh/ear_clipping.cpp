#include "quelmar/grep_mesh/ear_clipping.hpp"

#include <algorithm>
#include <cmath>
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

// The first lap of the walk over a ring of three to six points without
// holes, worked out once for each way its corners turn, so that most rings
// are cut by a rule instead of walked. The walk links the ring as given when
// it runs counter-clockwise (else reversed), starts from the last point and
// tests each corner in turn: a corner that does not turn left (a wall side's
// joint on an edge, where the corner is flat) is no ear; one that turns left
// is cut unless a corner still in the ring that does not turn left lies in
// its triangle. So which corners turn left at the start decides the path the
// lap takes, up to two kinds of test a rule repeats as the walk makes them:
// a corner whose neighbours changed must turn left, and a corner that does
// not turn left must lie outside the ear it is tested against. When every
// test holds, the rule's triangles are the walk's, in its order; when one
// fails, or the lap would not finish the ring, the ring is walked.
constexpr std::uint32_t kMostRulePoints = 6;
constexpr std::size_t kMostRuleChecks = 24;

struct RingCheck {
  enum Kind : std::uint8_t { TurnsLeft, OutsideEar };
  Kind kind = TurnsLeft;
  // TurnsLeft: a -> b -> c turns left. OutsideEar: corner p does not keep
  // (a, b, c) from being an ear.
  std::uint8_t a = 0, b = 0, c = 0, p = 0;
};

struct RingRule {
  bool finishes = false;  // the lap finishes the ring
  std::uint8_t check_count = 0;
  std::array<RingCheck, kMostRuleChecks> checks{};
  std::uint8_t triangle_count = 0;
  // The triangles' corners one after another, as numbers of the ring's
  // points given counter-clockwise (as the walk links them) and given the
  // other way round (which it links reversed): told once here, not for
  // every corner of every face.
  std::array<std::uint8_t, 3 * (kMostRulePoints - 2)> forward_corners{}, reversed_corners{};
};

// The lap's path over a ring of `n` corners, of which those in `left` (a
// bit per corner, in the order the walk links them) turn left, followed as
// the walk's `cut_ears` and `is_ear` follow it. Run only at compile time,
// where a rule that outgrew its arrays would not compile.
constexpr RingRule ring_rule(std::uint32_t n, std::uint32_t left) {
  RingRule rule;
  std::uint8_t prev[kMostRulePoints]{}, next[kMostRulePoints]{};
  bool as_linked[kMostRulePoints]{};  // still between the neighbours it was linked with
  for (std::uint32_t k = 0; k < n; ++k) {
    prev[k] = static_cast<std::uint8_t>((k + n - 1) % n);
    next[k] = static_cast<std::uint8_t>((k + 1) % n);
    as_linked[k] = true;
  }
  const auto check = [&](RingCheck c) {
    for (std::size_t i = 0; i < rule.check_count; ++i) {
      const RingCheck& known = rule.checks[i];
      if (known.kind == c.kind && known.a == c.a && known.b == c.b && known.c == c.c &&
          known.p == c.p)
        return;
    }
    rule.checks[rule.check_count++] = c;
  };
  // Whether corner k turns left as the ring stands: known from `left` while
  // it has its first neighbours, else a check that it does.
  const auto turns_left = [&](std::uint8_t k) {
    if (as_linked[k]) return ((left >> k) & 1) != 0;
    check({RingCheck::TurnsLeft, prev[k], k, next[k], 0});
    return true;
  };
  std::uint8_t ear = static_cast<std::uint8_t>(n - 1), stop = ear;
  while (prev[ear] != next[ear]) {
    const std::uint8_t a = prev[ear], c = next[ear];
    bool is_ear = turns_left(ear);
    if (is_ear)
      for (std::uint8_t p = next[c]; p != a; p = next[p])
        if (!turns_left(p)) check({RingCheck::OutsideEar, a, ear, c, p});
    if (is_ear) {
      const std::size_t first = 3 * std::size_t{rule.triangle_count++};
      rule.forward_corners[first] = a;
      rule.forward_corners[first + 1] = ear;
      rule.forward_corners[first + 2] = c;
      next[a] = c;
      prev[c] = a;
      as_linked[a] = as_linked[c] = false;
      ear = stop = next[c];
      continue;
    }
    ear = c;
    if (ear == stop) return rule;  // a whole lap without an ear
  }
  rule.finishes = true;
  for (std::size_t i = 0; i < 3 * std::size_t{rule.triangle_count}; ++i)
    rule.reversed_corners[i] = static_cast<std::uint8_t>(n - 1 - rule.forward_corners[i]);
  return rule;
}

template <std::uint32_t N>
constexpr std::array<RingRule, std::size_t{1} << N> ring_rules() {
  std::array<RingRule, std::size_t{1} << N> rules{};
  for (std::uint32_t left = 0; left < rules.size(); ++left) rules[left] = ring_rule(N, left);
  return rules;
}

// Whether corner s, which does not turn left, keeps the ear (a, b, c) from
// being cut, as `is_ear` tests it: within the ear's box, not at a, and in
// its triangle, edges included.
bool blocks_ear(const std::array<double, 2>& a, const std::array<double, 2>& b,
                const std::array<double, 2>& c, const std::array<double, 2>& s) {
  const double x0 = std::min({a[0], b[0], c[0]}), x1 = std::max({a[0], b[0], c[0]});
  const double y0 = std::min({a[1], b[1], c[1]}), y1 = std::max({a[1], b[1], c[1]});
  const double px = s[0], py = s[1];
  return px >= x0 && px <= x1 && py >= y0 && py <= y1 && !(px == a[0] && py == a[1]) &&
         (c[0] - px) * (a[1] - py) >= (a[0] - px) * (c[1] - py) &&
         (a[0] - px) * (b[1] - py) >= (b[0] - px) * (a[1] - py) &&
         (b[0] - px) * (c[1] - py) >= (c[0] - px) * (b[1] - py);
}

// Appends the triangles of the rule for a ring of `N` points, or nothing
// (false) when the ring is to be walked. One copy per size, so that its
// loops unroll.
template <std::uint32_t N>
bool cut_by_rule(std::span<const std::array<double, 2>> pts, std::vector<std::uint32_t>& out) {
  static constexpr std::array<RingRule, std::size_t{1} << N> kRules = ring_rules<N>();
  const bool forward = ring_area2(pts, 0, N) > 0;
  // The points in the order the walk links them, held apart once: looked
  // up through the turn of the ring at each use, they took most of what the
  // rule cost.
  std::array<std::array<double, 2>, N> at;
  for (std::uint32_t k = 0; k < N; ++k) at[k] = pts[forward ? k : N - 1 - k];
  // A last point equal to the first is dropped by the walk before its lap.
  if (at[N - 1][0] == at[0][0] && at[N - 1][1] == at[0][1]) return false;
  std::uint32_t left = 0;
#pragma GCC unroll 6
  for (std::uint32_t k = 0; k < N; ++k) {
    const double t = turn(at[(k + N - 1) % N], at[k], at[(k + 1) % N]);
    if (t < 0) {
      left |= std::uint32_t{1} << k;
    } else if (!(t >= 0)) {
      return false;  // not a number: the walk's tests of it mean nothing a rule holds
    }
  }
  const RingRule& rule = kRules[left];
  if (!rule.finishes) return false;
  for (std::size_t i = 0; i < rule.check_count; ++i) {
    const RingCheck& c = rule.checks[i];
    if (c.kind == RingCheck::TurnsLeft ? !(turn(at[c.a], at[c.b], at[c.c]) < 0)
                                       : blocks_ear(at[c.a], at[c.b], at[c.c], at[c.p]))
      return false;
  }
  // Pushed one by one into the room `ear_clip` made: inserting them as a
  // range went out of line to a call that cost more than the rule.
  const std::uint8_t* corners =
      forward ? rule.forward_corners.data() : rule.reversed_corners.data();
  for (std::size_t t = 0; t < rule.triangle_count; ++t, corners += 3)
    for (std::size_t i = 0; i < 3; ++i) out.push_back(corners[i]);
  return true;
}

bool cut_small_ring_by_rule(std::span<const std::array<double, 2>> pts,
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
// list on every call. Inline: nearly every face finds the room there, and
// the call was most of what telling it cost.
[[gnu::always_inline]] inline void reserve_triangles(std::span<const std::array<double, 2>> points,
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
    n_.push_back({index, p[0], p[1], id, id, false, kUntold});
    if (last != kNone) {
      n_[id].next = n_[last].next;
      n_[id].prev = last;
      n_[n_[last].next].prev = id;
      n_[n_[last].next].turn = kUntold;
      n_[last].next = id;
      n_[last].turn = kUntold;
    }
    return id;
  }

  void remove(std::uint32_t p) {
    n_[n_[p].next].prev = n_[p].prev;
    n_[n_[p].prev].next = n_[p].next;
    n_[n_[p].next].turn = n_[n_[p].prev].turn = kUntold;
  }

  // Whether p is reflex or flat between its neighbours (`area` not
  // negative), told once for each pair of them: a ring's walk asks every
  // corner it passes on each lap, and a ring with a long run of flat
  // corners (a panel's edge with its joints) is passed over lap after lap.
  bool reflex_or_flat(std::uint32_t p) {
    Node& node = n_[p];
    if (node.turn == kUntold) node.turn = area(node.prev, p, node.next) >= 0 ? 1 : 0;
    return node.turn == 1;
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
    n_.push_back({n_[a].index, n_[a].x, n_[a].y, 0, 0, false, kUntold});
    const auto b2 = static_cast<std::uint32_t>(n_.size());
    n_.push_back({n_[b].index, n_[b].x, n_[b].y, 0, 0, false, kUntold});
    const std::uint32_t an = n_[a].next, bp = n_[b].prev;
    n_[a].next = b;
    n_[b].prev = a;
    n_[a2].next = an;
    n_[an].prev = a2;
    n_[b2].next = a2;
    n_[a2].prev = b2;
    n_[bp].next = b2;
    n_[b2].prev = bp;
    for (const std::uint32_t changed : {a, b, an, bp}) n_[changed].turn = kUntold;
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

  bool is_ear(std::uint32_t ear) {
    const std::uint32_t a = n_[ear].prev, b = ear, c = n_[ear].next;
    if (reflex_or_flat(b)) return false;
    const Node &na = n_[a], &nb = n_[b], &nc = n_[c];
    const double x0 = std::min({na.x, nb.x, nc.x}), x1 = std::max({na.x, nb.x, nc.x});
    const double y0 = std::min({na.y, nb.y, nc.y}), y1 = std::max({na.y, nb.y, nc.y});
    for (std::uint32_t p = nc.next; p != a; p = n_[p].next) {
      const Node& s = n_[p];
      if (s.x >= x0 && s.x <= x1 && s.y >= y0 && s.y <= y1 && !(s.x == na.x && s.y == na.y) &&
          point_in_triangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, s.x, s.y) && reflex_or_flat(p))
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

  static constexpr std::int8_t kUntold = EarClipWorkspace::Node::kUntold;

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
    if (cut_small_ring_by_rule(points, triangles)) return;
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
