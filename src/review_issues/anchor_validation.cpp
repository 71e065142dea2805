/*
 * Checks the view first, then the one variant the anchor holds, and returns at the first failure.
 * Arguments are only read, so a refused anchor is left as it was. Boxes and points go through the
 * small helpers below, and repeated ids are found with a set.
 */
#include "src/review_issues/anchor_validation.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace {

bool finite(const PointM& point) {
  return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

// Both corners finite and the box not turned inside out on any axis.
bool sound_box(const PointM& min, const PointM& max) {
  // Equal corners pass, so a flat box with z from 0 to 0 is accepted. The finite tests are needed
  // for infinities: a box from -inf to +inf would satisfy the comparisons alone.
  return finite(min) && finite(max) && min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2];
}

template <class Ids>
bool no_repeats(const Ids& ids) {
  std::set<std::int64_t> seen;
  // The second member of insert's answer is false for an id already in the set, so {5, 6, 5} stops
  // at the third id.
  for (std::int64_t id : ids)
    if (!seen.insert(id).second) return false;
  return true;
}

std::expected<void, std::string> fail(const char* text) {
  return std::unexpected(std::string(text));
}

}  // namespace

std::expected<void, std::string> validate_issue_anchor(const Anchor& anchor,
                                                       const ViewContext& view) {
  // An absent level elevation passes; one that is given must be finite.
  if (trim_unicode_whitespace(view.kind).empty() ||
      (view.level_elevation_m && !std::isfinite(*view.level_elevation_m)))
    return fail("Invalid review view context.");
  if (const auto* linked = std::get_if<LinkedElementAnchor>(&anchor)) {
    if (linked->link_id.empty() || linked->source_model.empty() || linked->identity.empty() ||
        linked->source_element_id <= 0 || !sound_box(linked->min_m, linked->max_m))
      return fail("Invalid linked-document anchor.");
    return {};
  }
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor)) {
    if (elements->elements.empty()) return fail("Select at least one element or mark an area.");
    std::set<std::int64_t> seen;
    for (const ElementContext& context : elements->elements) {
      // Both corners or neither. Once the two has_value() results agree, testing min_m alone is
      // enough before both are dereferenced.
      const bool box_ok = context.min_m.has_value() == context.max_m.has_value() &&
                          (!context.min_m || sound_box(*context.min_m, *context.max_m));
      if (!box_ok || !seen.insert(context.id).second)
        return fail("Invalid element bounds or duplicate element ID.");
    }
    return {};
  }
  const auto& area = std::get<AreaAnchor>(anchor);
  const bool polygon_ok =
      (area.polygon_m.empty() || area.polygon_m.size() >= 3) &&
      std::ranges::all_of(area.polygon_m, [](const PointM& point) { return finite(point); });
  if (!sound_box(area.min_m, area.max_m) || !polygon_ok || !no_repeats(area.element_ids))
    return fail("Invalid review area coordinates or duplicate element ID.");
  return {};
}

}  // namespace dorvek
