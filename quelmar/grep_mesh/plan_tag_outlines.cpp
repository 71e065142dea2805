/*
 * Walks a record's graphics tree from its root with an explicit stack and turns its visible lines,
 * arcs and ellipses into segments. Each popped node passes the guard, then the visibility and
 * category checks, before its class name decides: containers push their children, curves append
 * chords, empty geometry adds nothing. Helpers report a refusal as false, and the first one drops
 * all segments gathered so far.
 */
#include "quelmar/grep_mesh/plan_tag_outlines.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/grep_mesh/symbol_nodes.hpp"

namespace quelmar {

namespace {

// 0.16 mm in feet: the chord of a step of √(2·0.16 mm / r) deviates from
// the curve by about 0.02 mm.
constexpr double kChordConstant = 0.0005249343832020997;
// Binds only for radii under about 0.00085 ft, where the chord rule alone would allow wider steps;
// a full turn thus keeps at least 8 chords.
constexpr double kMaxStep = 0.7853981633974483;  // 45 degrees
constexpr double kOnPlane = 1e-8;

// A missing field, or one that is no list, gives false, so callers refuse it just as they refuse a
// filled list.
bool empty_list(const ArchiveValue* value) {
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  return list && list->items.empty();
}

// Pushes the targets of "m_subNodes"; false unless every item resolved.
bool push_children(const DecodedRecord& record, std::uint64_t position,
                   std::vector<std::uint64_t>& stack) {
  const ArchiveValue* sub = record.objects[position].object.field("m_subNodes");
  const auto* list = sub ? sub->get_if<av::List>() : nullptr;
  if (!list) return false;
  const auto targets = record.field_pointer_targets(position, "m_subNodes");
  if (targets.size() != list->items.size()) return false;
  stack.insert(stack.end(), targets.begin(), targets.end());
  return true;
}

bool on_plane(const Vec3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) &&
         std::abs(p[2]) < kOnPlane;
}

// May already have pushed chords when it returns false, so `out` is usable only after true.
bool append_curve(const Object& node, NodeKind kind, std::vector<PlanSegment>& out) {
  const auto curve = read_curve_definition(kind, node);
  const ArchiveValue* ends = node.field("m_endParams");
  const auto t = ends ? ends->xy() : std::nullopt;
  if (!curve || !t) return false;
  const double t0 = (*t)[0], t1 = (*t)[1];
  // A range running backwards passes: the piece count takes its absolute value and the steps keep
  // its sign.
  if (!std::isfinite(t0) || !std::isfinite(t1) || t0 == t1) return false;
  std::uint64_t pieces = 1;
  if (kind != NodeKind::Line) {
    // Stays 0 for a curve that is neither arc nor ellipse, which the radius check then refuses.
    double r = 0;
    if (const auto* arc = std::get_if<curve::Arc>(&*curve)) r = arc->radius;
    if (const auto* ellipse = std::get_if<curve::Ellipse>(&*curve))
      r = std::max(ellipse->x_radius, ellipse->y_radius);
    if (!std::isfinite(r) || r <= 0) return false;
    // A chord deviates by about r·step²/8, here 0.16 mm / 8 = 0.02 mm whatever the radius. At r =
    // 1 ft the step is 0.0229, so a full turn takes ceil(274.2) = 275 pieces.
    const double step = std::min(std::sqrt(kChordConstant / r), kMaxStep);
    const double n = std::ceil(std::abs(t1 - t0) / step);
    // Tested before the cast, since converting a double too large for the integer type is
    // undefined.
    if (!std::isfinite(n) || n > static_cast<double>(kTagOutlineCurvePieces)) return false;
    pieces = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(n));
  }
  Vec3 p0 = eval_curve_point(*curve, t0);
  for (std::uint64_t i = 1; i <= pieces; ++i) {
    const Vec3 p1 = eval_curve_point(
        *curve, t0 + static_cast<double>(i) * (t1 - t0) / static_cast<double>(pieces));
    if (!on_plane(p0) || !on_plane(p1)) return false;
    out.push_back({p0[0], p0[1], p1[0], p1[1]});
    p0 = p1;
  }
  return true;
}

}  // namespace

std::optional<std::vector<PlanSegment>> extract_plan_tag_outline(const GrepClasses& grep,
                                                                 const DecodedRecord& record,
                                                                 SymbolWalkCounts* counts,
                                                                 std::uint64_t visit_budget) {
  const Object* root = record.root();
  if (record.error || !root) return std::nullopt;
  const std::string* root_name = graphics_class_name(grep, root->tag);
  if (!root_name || *root_name != "GElement") return std::nullopt;
  const auto category = graphics_category_id(*root);
  if (!category) return std::nullopt;

  // Refusals before this point leave `counts` untouched; later ones add to it through `fail`.
  SymbolWalkGuard guard(record.objects.size(), visit_budget);
  const auto fail = [&]() -> std::optional<std::vector<PlanSegment>> {
    if (counts) *counts += guard.counts();
    return std::nullopt;
  };
  std::vector<PlanSegment> out;
  std::vector<std::uint64_t> stack{0};
  while (!stack.empty()) {
    const std::uint64_t position = stack.back();
    stack.pop_back();
    if (!guard.enter(position)) return fail();
    const Object& node = record.objects[position].object;
    // A hidden node is skipped with its subtree unchecked, so a face below it does not refuse the
    // outline.
    if (!node_visible(node)) continue;
    const auto node_category = graphics_category_id(node);
    // A node of category -1 goes with any root category.
    if (!node_category || (*node_category != -1 && *node_category != *category)) return fail();
    const std::string* name = graphics_class_name(grep, node.tag);
    if (!name) return fail();
    if (*name == "GGroup" || *name == "GElement") {
      if (!push_children(record, position, stack)) return fail();
    } else if (*name == "GFilter") {
      if (!empty_list(node.field("m_oConditions")) || !push_children(record, position, stack))
        return fail();
    } else if (*name == "Geometry") {
      if (!empty_list(node.field("m_pFaces")) || !empty_list(node.field("m_pEdges"))) return fail();
    } else if (*name == "GLine" || *name == "GArc" || *name == "GEllipse") {
      if (!append_curve(node, grep.kind_of(node.tag), out)) return fail();
    } else {
      return fail();
    }
  }
  if (counts) *counts += guard.counts();
  return out;
}

}  // namespace quelmar
