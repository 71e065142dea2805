#include "src/plan_view/plan_compound_layers.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <variant>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/units.hpp"
#include "src/model/edits/compound_wall_bands.hpp"
#include "src/model/wall_joints/wall_outline.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// Lines and overlaps this short (mm) are not drawn and do not count.
constexpr double kShortMm = 0.1;

double dot(const PlanPoint& a, const PlanPoint& b) { return a[0] * b[0] + a[1] * b[1]; }
double cross(const PlanPoint& a, const PlanPoint& b) { return a[0] * b[1] - a[1] * b[0]; }

// One layered wall: its bands, and the closed outline its layer lines run
// inside, in its own frame (along, across).
struct LayerPlan {
  CompoundWallBands bands;
  std::vector<WallSegment> outline;
};

WallPoint to_local(const CompoundWallBands& w, const PlanPoint& p) {
  const PlanPoint d{p[0] - w.start[0], p[1] - w.start[1]};
  return {dot(d, w.direction), dot(d, w.normal)};
}

PlanPoint to_world(const CompoundWallBands& w, double x, double y) {
  return {w.start[0] + x * w.direction[0] + y * w.normal[0],
          w.start[1] + x * w.direction[1] + y * w.normal[1]};
}

// Whether a point of the wall's frame lies inside its outline: an odd count
// of the outline's crossings of the line y to the right of it.
bool inside(const std::vector<WallSegment>& outline, const WallPoint& p) {
  bool in = false;
  for (const WallSegment& s : outline) {
    const auto [x0, y0] = s[0];
    const auto [x1, y1] = s[1];
    if ((p[1] < y0) == (p[1] < y1)) continue;
    if (x0 + (p[1] - y0) * (x1 - x0) / (y1 - y0) > p[0]) in = !in;
  }
  return in;
}

bool inside_world(const LayerPlan& plan, const PlanPoint& p) {
  return inside(plan.outline, to_local(plan.bands, p));
}

using Interval = std::array<double, 2>;

// What is left of [from, to] once the gaps are taken away, pieces longer
// than 0.1 mm, into `kept`. The gaps are sorted in place: a wall's many
// calls reuse their lists instead of copying them.
void remainder(double from, double to, std::vector<Interval>& gaps, std::vector<Interval>& kept) {
  std::sort(gaps.begin(), gaps.end(),
            [](const auto& a, const auto& b) { return std::strong_order(a[0], b[0]) < 0; });
  kept.clear();
  double cursor = from;
  for (const auto& [lo, hi] : gaps) {
    if (!(lo < to)) continue;
    if (hi > cursor) {
      if (lo - cursor > kShortMm) kept.push_back({cursor, lo});
      cursor = std::max(cursor, hi);
    }
  }
  if (to - cursor > kShortMm) kept.push_back({cursor, to});
}

// The lists one thread reuses for wall after wall.
struct LayerScratch {
  std::vector<double> xs;
  std::vector<Interval> intervals, gaps, kept;
  std::vector<PlanSegment> lines;
};

// The outline lines of `wall` lying on the seam with the wall joined at its
// start or end are taken away.
void clean_seams(const LayerPlan& wall, std::array<const LayerPlan*, 2> partners,
                 std::vector<PlanSegment>& lines, LayerScratch& scratch) {
  const double r = 4 * wall.bands.thickness;
  std::vector<PlanSegment>& out = scratch.lines;
  out.clear();
  std::vector<Interval>& removed = scratch.gaps;
  for (const PlanSegment& s : lines) {
    const PlanPoint a = s.a, b = s.b;
    const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (!(length > kShortMm)) {
      out.push_back(s);
      continue;
    }
    const PlanPoint u{(b[0] - a[0]) / length, (b[1] - a[1]) / length};
    const PlanPoint probe{-u[1] * 0.25, u[0] * 0.25};
    removed.clear();
    for (int end = 0; end < 2; ++end) {
      const LayerPlan* partner = partners[end];
      if (partner == nullptr) continue;
      const PlanPoint& e = end == 0 ? wall.bands.start : wall.bands.end;
      const PlanPoint ea{e[0] - a[0], e[1] - a[1]};
      const double d = std::abs(cross(u, ea));
      if (!(d < r)) continue;
      const double c = dot(ea, u), h = std::sqrt(r * r - d * d);
      const double t0 = std::max(c - h, 0.0), t1 = std::min(c + h, length);
      if (!(t1 - t0 > kShortMm)) continue;
      for (const WallSegment& q : partner->outline) {
        const PlanPoint q0 = to_world(partner->bands, q[0][0], q[0][1]);
        const PlanPoint q1 = to_world(partner->bands, q[1][0], q[1][1]);
        const PlanPoint d0{q0[0] - a[0], q0[1] - a[1]}, d1{q1[0] - a[0], q1[1] - a[1]};
        if (!(std::abs(cross(u, d0)) <= kShortMm && std::abs(cross(u, d1)) <= kShortMm)) continue;
        const double p0 = dot(d0, u), p1 = dot(d1, u);
        const double lo = std::max(std::min(p0, p1), t0), hi = std::min(std::max(p0, p1), t1);
        if (!(hi - lo > kShortMm)) continue;
        const double mid = (lo + hi) / 2;
        const PlanPoint m{a[0] + mid * u[0], a[1] + mid * u[1]};
        const PlanPoint plus{m[0] + probe[0], m[1] + probe[1]};
        const PlanPoint minus{m[0] - probe[0], m[1] - probe[1]};
        const bool w_plus = inside_world(wall, plus), w_minus = inside_world(wall, minus);
        // On the seam: this wall on one side of the line, the partner on
        // the other.
        if (w_plus != w_minus && w_plus == inside_world(*partner, minus) &&
            w_minus == inside_world(*partner, plus))
          removed.push_back({lo, hi});
      }
    }
    if (removed.empty()) {
      out.push_back(s);
      continue;
    }
    remainder(0, length, removed, scratch.kept);
    for (const auto& [p0, p1] : scratch.kept)
      out.push_back({{a[0] + p0 * u[0], a[1] + p0 * u[1]},
                     {a[0] + p1 * u[0], a[1] + p1 * u[1]},
                     s.element,
                     s.cut});
  }
  lines.assign(out.begin(), out.end());
}

// Where the line of `w` at offset o across it meets the line of `v` at the
// same offset, measured along `w` from its start.
std::optional<double> offset_lines_meet(const CompoundWallBands& w, const CompoundWallBands& v,
                                        double o) {
  const double det = cross(w.direction, v.direction);
  if (std::abs(det) < 1e-6) return std::nullopt;
  const PlanPoint r{v.start[0] + o * v.normal[0] - w.start[0] - o * w.normal[0],
                    v.start[1] + o * v.normal[1] - w.start[1] - o * w.normal[1]};
  const double t = cross(r, v.direction) / det;
  return std::isfinite(t) ? std::optional(t) : std::nullopt;
}

void draw_layer_lines(const LayerPlan& plan, std::array<const LayerPlan*, 2> corners,
                      std::vector<PlanSegment>& out, LayerScratch& scratch) {
  const CompoundWallBands& w = plan.bands;
  std::vector<double>& xs = scratch.xs;
  std::vector<Interval>& intervals = scratch.intervals;
  std::vector<Interval>& gaps = scratch.gaps;
  for (const double o : w.boundaries) {
    xs.clear();
    for (const WallSegment& s : plan.outline) {
      const auto [x0, y0] = s[0];
      const auto [x1, y1] = s[1];
      if ((o < y0) == (o < y1)) continue;
      xs.push_back(x0 + (o - y0) * (x1 - x0) / (y1 - y0));
    }
    if (xs.empty() || xs.size() % 2 != 0) continue;
    std::sort(xs.begin(), xs.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
    intervals.clear();
    for (std::size_t k = 0; k < xs.size(); k += 2) intervals.push_back({xs[k], xs[k + 1]});
    // Where the line leaves the wall's own outline on either side.
    const double own_from = intervals.front()[0], own_to = intervals.back()[1];
    // The line turns the corner: it runs on to where it meets the same line
    // of the joined wall.
    auto& first = intervals.front();
    if (corners[0] != nullptr && std::abs(first[0]) < w.thickness) {
      const CompoundWallBands& v = corners[0]->bands;
      const auto t = offset_lines_meet(w, v, o);
      if (t && std::abs(*t) <= 4 * w.thickness && std::abs(*t) < w.length &&
          std::abs(*t) < v.length && *t < first[1])
        first[0] = *t;
    }
    auto& last = intervals.back();
    if (corners[1] != nullptr && std::abs(last[1] - w.length) < w.thickness) {
      const CompoundWallBands& v = corners[1]->bands;
      if (const auto at = offset_lines_meet(w, v, o)) {
        const double t = *at - w.length;
        if (std::abs(t) <= 4 * w.thickness && std::abs(t) < w.length && std::abs(t) < v.length &&
            w.length + t > last[0])
          last[1] = w.length + t;
      }
    }
    // A stretch already drawn by the wall's own lines is not drawn twice.
    gaps.clear();
    for (const WallSegment& s : w.all_segments)
      if (std::abs(s[0][1] - o) <= kShortMm && std::abs(s[1][1] - o) <= kShortMm)
        gaps.push_back({std::min(s[0][0], s[1][0]), std::max(s[0][0], s[1][0])});
    for (const auto& [a, b] : intervals) {
      remainder(a, b, gaps, scratch.kept);
      for (const auto& [x0, x1] : scratch.kept) {
        // What runs on past the outline into the joined wall is drawn for
        // that wall, as it lies inside it: a window around a wall then
        // holds all of its lines, and a click there picks the wall drawn
        // there.
        double from = std::clamp(own_from, x0, x1), to = std::clamp(own_to, x0, x1);
        if (!(from - x0 > kShortMm)) from = x0;
        if (!(x1 - to > kShortMm)) to = x1;
        const double cuts[4] = {x0, from, std::max(from, to), x1};
        std::array<PlanSegment, 3> pieces;
        std::size_t made = 0;
        for (int piece = 0; piece < 3; ++piece) {
          const double p0 = cuts[piece], p1 = cuts[piece + 1];
          if (!(p1 > p0)) continue;
          const LayerPlan* corner = piece == 0 ? corners[0] : piece == 2 ? corners[1] : nullptr;
          const bool runs_on =
              corner != nullptr && inside_world(*corner, to_world(w, (p0 + p1) / 2, o));
          const ElementId owner = runs_on ? corner->bands.element : w.element;
          if (made > 0 && pieces[made - 1].element == owner)
            pieces[made - 1].b = to_world(w, p1, o);
          else
            pieces[made++] = {to_world(w, p0, o), to_world(w, p1, o), owner, 0};
        }
        out.insert(out.end(), pieces.begin(), pieces.begin() + std::ptrdiff_t(made));
      }
    }
  }
}

}  // namespace

std::unordered_map<ElementId, ElementId> wall_copy_sources(const Model& model) {
  std::unordered_map<ElementId, ElementId> sources;
  std::int64_t n = 0;
  for (const EditCommand& command : model.journal) {
    std::optional<ElementId> from;
    if (const auto* c = std::get_if<edit::Copy>(&command)) from = c->element;
    if (const auto* c = std::get_if<edit::CopyWall>(&command)) from = c->element;
    if (!from) continue;
    const ElementId made = -1 - n++;
    const auto chained = sources.find(*from);
    sources[made] = chained != sources.end() ? chained->second : *from;
  }
  return sources;
}

namespace {

// The layer plan of one wall of the plan, or none for a wall without
// layers to draw. `edges` is the caller's scratch.
std::optional<LayerPlan> layer_plan(const Model& model, const Element& e, ElementId info_key,
                                    const std::vector<PlanSegment>& lines, const WallJoinMap& joins,
                                    double cut_ft, std::vector<PlanEdge>& edges) {
  edges.clear();
  for (const PlanSegment& s : lines) edges.push_back({s.a, s.b, s.cut != 0});
  auto b = compound_wall_bands(model, e, info_key, cut_ft, edges, {});
  if (!b) return std::nullopt;
  LayerPlan plan{std::move(*b), {}};
  // A joined wall's layers run inside its cleaned pieces, closed, with the
  // jambs of its cut openings; any other wall's inside what the cut draws.
  if (const auto joined = joins.find(e.id); joined != joins.end()) {
    const std::vector<OutlineSegment> pieces = wall_piece_outline(joined->second);
    plan.outline.reserve(pieces.size());
    for (const OutlineSegment& s : pieces)
      plan.outline.push_back(
          {to_local(plan.bands, {s[0][0] * kMillimetresPerFoot, s[0][1] * kMillimetresPerFoot}),
           to_local(plan.bands, {s[1][0] * kMillimetresPerFoot, s[1][1] * kMillimetresPerFoot})});
  } else {
    for (const PlanSegment& s : lines)
      if (s.cut != 0)
        plan.outline.push_back({to_local(plan.bands, s.a), to_local(plan.bands, s.b)});
  }
  return plan;
}

}  // namespace

std::vector<PlanSegment> plan_compound_wall_layers(const Model& model,
                                                   std::span<const Element* const> elements,
                                                   std::span<std::vector<PlanSegment>> lists,
                                                   const WallJoinMap& joins, double cut_ft) {
  const std::size_t n = std::min(elements.size(), lists.size());
  if (n == 0) return {};
  const std::unordered_map<ElementId, ElementId> sources = wall_copy_sources(model);
  // Each wall's plan is its own work and the level's walls are many: the
  // plans, and then the seams and layer lines, are made on the pool, each
  // wall's into its own slot, so the lines come out in the walls' order.
  std::vector<std::optional<LayerPlan>> plans(n);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 64), [&](const auto& r) {
    std::vector<PlanEdge> edges;
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      const Element& e = *elements[k];
      const auto source = sources.find(e.id);
      const ElementId key = source != sources.end() ? source->second : e.id;
      plans[k] = layer_plan(model, e, key, lists[k], joins, cut_ft, edges);
    }
  });
  // The layered walls by id, for the corners' partners.
  std::vector<std::pair<ElementId, const LayerPlan*>> by_id;
  for (const auto& plan : plans)
    if (plan) by_id.emplace_back(plan->bands.element, &*plan);
  if (by_id.empty()) return {};
  const auto by_element = [](const auto& a, const auto& b) { return a.first < b.first; };
  // The plan's walls come in id order; a caller's other order is sorted.
  if (!std::is_sorted(by_id.begin(), by_id.end(), by_element))
    std::sort(by_id.begin(), by_id.end(), by_element);
  const auto partner_at = [&](const LayerPlan& plan, int end) -> const LayerPlan* {
    const auto id = corner_partner(plan.bands, end);
    if (!id) return nullptr;
    const auto found =
        std::lower_bound(by_id.begin(), by_id.end(),
                         std::pair<ElementId, const LayerPlan*>{*id, nullptr}, by_element);
    if (found == by_id.end() || found->first != *id) return nullptr;
    return turns_corner(plan.bands, end, found->second->bands) ? found->second : nullptr;
  };
  std::vector<std::vector<PlanSegment>> drawn(n);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 64), [&](const auto& r) {
    LayerScratch scratch;
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      if (!plans[k]) continue;
      const LayerPlan& plan = *plans[k];
      const std::array<const LayerPlan*, 2> partners{partner_at(plan, 0), partner_at(plan, 1)};
      if (partners[0] != nullptr || partners[1] != nullptr)
        clean_seams(plan, partners, lists[k], scratch);
      draw_layer_lines(plan, partners, drawn[k], scratch);
    }
  });
  std::vector<std::size_t> at(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) at[k + 1] = at[k] + drawn[k].size();
  // Laid end to end, and the plans and lists freed, on the pool: one thread
  // freeing the lists the pool made for 10,000 walls took about as long as
  // drawing them.
  std::vector<PlanSegment> out(at.back());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 256), [&](const auto& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      std::copy(drawn[k].begin(), drawn[k].end(), out.begin() + std::ptrdiff_t(at[k]));
      std::vector<PlanSegment>{}.swap(drawn[k]);
      plans[k].reset();
    }
  });
  return out;
}

}  // namespace dorvek
