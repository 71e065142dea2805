/*
 * Turns review issues into coloured screen strokes for one view. For each issue, comment_markers
 * gathers the anchored element ids, chooses between drawn edges and box edges, drops elements
 * outside a plan's band or screen, and passes the remaining segments to its stroke lambda. That
 * lambda clips against the section box in model metres, projects to the screen and sets the style.
 * Lengths arrive in feet and become metres before clipping and projection.
 */
#include "src/app/comments/comment_markers.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "quelmar/base/units.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;
// The band of a plan's level, in feet: 20 mm below to 1.2 m above.
constexpr double kBandBelowFt = 0.0656168;
constexpr double kBandAboveFt = 3.9370079;

// The elements an issue marks: an element anchor's contexts, an area's
// elements; a linked element belongs to its link, not to this model.
std::set<std::int64_t> anchored_elements(const Anchor& anchor) {
  // A set, so an element listed twice in one anchor is counted and drawn once.
  std::set<std::int64_t> ids;
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor))
    for (const ElementContext& context : elements->elements) ids.insert(context.id);
  else if (const auto* area = std::get_if<AreaAnchor>(&anchor))
    ids.insert(area->element_ids.begin(), area->element_ids.end());
  return ids;
}

// Strict comparisons keep a rectangle that just touches the canvas border.
bool off_canvas(const CanvasRect& canvas, const glm::vec2& lo, const glm::vec2& hi) {
  return hi.x < canvas.left || lo.x > canvas.left + canvas.width || hi.y < canvas.top ||
         lo.y > canvas.top + canvas.height;
}

}  // namespace

std::optional<std::array<PointM, 2>> clip_marker_segment(const glm::mat4& clip,
                                                         const std::array<double, 3>& scene_origin,
                                                         const PointM& a, const PointM& b) {
  const auto clipped = [&](const PointM& p) {
    // The origin is subtracted in double before narrowing to float, so a model far from zero keeps
    // its small differences.
    return clip * glm::vec4(static_cast<float>(p[0] / kMetresPerFoot - scene_origin[0]),
                            static_cast<float>(p[1] / kMetresPerFoot - scene_origin[1]),
                            static_cast<float>(p[2] / kMetresPerFoot - scene_origin[2]), 1.0f);
  };
  const glm::vec4 ca = clipped(a), cb = clipped(b);
  // The kept part is the parameter range lo to hi, narrowed axis by axis. A coordinate going from
  // -1 to 2 has d = 3 and is inside from t = 1/3 to t = 2/3.
  double lo = 0, hi = 1;
  for (int k = 0; k < 3; ++k) {
    const double from = ca[k], d = static_cast<double>(cb[k]) - ca[k];
    // Without this a NaN would pass unnoticed: its comparisons are false, so std::max and std::min
    // would leave lo and hi as they were.
    if (!std::isfinite(from) || !std::isfinite(d)) return std::nullopt;
    if (std::abs(d) <= 1e-8) {
      if (from < 0 || from > 1) return std::nullopt;
      continue;
    }
    double t0 = -from / d, t1 = (1 - from) / d;
    // A segment running towards lower values meets face 1 first, so its two parameters come out
    // reversed.
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
  }
  // Equal values pass: a segment touching the cube at one point yields two coinciding ends.
  if (lo > hi) return std::nullopt;
  std::array<PointM, 2> out{};
  for (int k = 0; k < 3; ++k) {
    // Interpolates the original double metres, not the float clip coordinates, so an uncut start
    // stays exactly `a`.
    out[0][k] = a[k] + lo * (b[k] - a[k]);
    out[1][k] = a[k] + hi * (b[k] - a[k]);
  }
  return out;
}

std::uint8_t marker_state(IssueStatus status) {
  switch (status) {
    case IssueStatus::Applied: return 0;
    case IssueStatus::Processing: return 1;
    case IssueStatus::Rejected: return 3;
    case IssueStatus::Draft:
    case IssueStatus::Queued: break;
  }
  return 2;
}

std::uint32_t marker_rgb(std::uint8_t state) {
  switch (state) {
    case 0: return 0x288F4B;   // (40, 143, 75)
    case 1: return 0xD2741A;   // (210, 116, 26)
    case 3: return 0xA544A0;   // (165, 68, 160)
    default: return 0x2A4E64;  // (42, 78, 100)
  }
}

std::vector<MarkerStroke> comment_markers(std::span<const Issue> issues,
                                          std::optional<std::uint64_t> focused_issue,
                                          const ElementBoxFeet& box_of, const MarkerView& view,
                                          const ElementEdgesFeet& edges) {
  std::vector<MarkerStroke> out;
  const auto stroke = [&](PointM from, PointM to, bool highlighted, std::uint8_t state) {
    if (view.clip) {
      const auto inside = clip_marker_segment(*view.clip, view.scene_origin, from, to);
      if (!inside) return;
      std::tie(from, to) = std::pair{(*inside)[0], (*inside)[1]};
    }
    const auto a = view.project(from);
    const auto b = view.project(to);
    // One end that cannot be projected drops the whole stroke.
    if (!a || !b || !std::isfinite(a->x) || !std::isfinite(a->y) || !std::isfinite(b->x) ||
        !std::isfinite(b->y))
      return;
    MarkerStroke made;
    made.ends = {*a, *b};
    made.rgb = highlighted ? kMarkerHighlightRgb : marker_rgb(state);
    made.alpha = !highlighted && state == 2 ? 165 : 255;
    made.width = highlighted ? 2.0f : 1.0f;
    out.push_back(made);
  };
  for (const Issue& issue : issues) {
    const bool highlighted = focused_issue == issue.id;
    const std::uint8_t state = marker_state(issue.status);
    const std::set<std::int64_t> ids = anchored_elements(issue.anchor);
    // An issue over many edges shows its elements as boxes, unless it is the
    // one shown; an element whose edges are not known is a box either way.
    std::uint64_t total = 0;
    // The default `edges` has both functions empty, and calling an empty std::function throws;
    // `known` guards the calls below.
    bool known = static_cast<bool>(edges.count) && static_cast<bool>(edges.segments);
    for (std::int64_t id : ids) {
      if (!known) break;
      // An unknown count adds nothing. The sum is taken before any culling, so the choice does not
      // depend on the view: 3 + 90,000 edges give boxes, exactly 90,000 still give edges.
      if (const auto n = edges.count(id)) total += *n;
    }
    const bool boxes_only = !known || (!highlighted && total > kMarkerSegmentLimit);
    for (std::int64_t id : ids) {
      const auto box = box_of(id);
      if (!box) continue;
      const auto& [lo, hi] = *box;
      if (view.plan_level_ft && (hi[2] < *view.plan_level_ft - kBandBelowFt ||
                                 lo[2] > *view.plan_level_ft + kBandAboveFt))
        continue;
      std::array<PointM, 8> corners{};
      for (unsigned i = 0; i < 8; ++i)
        for (unsigned axis = 0; axis < 3; ++axis)
          corners[i][axis] = ((i >> axis) & 1 ? hi[axis] : lo[axis]) * kMetresPerFoot;
      if (view.plan_level_ft) {
        // Corners 0 and 3 are opposite corners of the box's lower face; min and max below order
        // them even if the projection flips an axis. If either has no projection, the element is
        // not culled here.
        const auto a = view.project(corners[0]);
        const auto b = view.project(corners[3]);
        if (a && b &&
            off_canvas(view.canvas, {std::min(a->x, b->x), std::min(a->y, b->y)},
                       {std::max(a->x, b->x), std::max(a->y, b->y)}))
          continue;
      }
      // A count of zero also falls through to the box, so an element without drawn edges still
      // gets a marker.
      if (const auto n = boxes_only ? std::nullopt : edges.count(id); n && *n > 0) {
        for (const auto& [from, to] : edges.segments(id)) {
          PointM a{}, b{};
          for (unsigned axis = 0; axis < 3; ++axis) {
            a[axis] = from[axis] * kMetresPerFoot;
            b[axis] = to[axis] * kMetresPerFoot;
          }
          stroke(a, b, highlighted, state);
        }
        continue;
      }
      for (unsigned i = 0; i < 8; ++i)
        for (unsigned bit : {1u, 2u, 4u})
          if (!(i & bit)) stroke(corners[i], corners[i | bit], highlighted, state);
    }
  }
  return out;
}

}  // namespace dorvek
