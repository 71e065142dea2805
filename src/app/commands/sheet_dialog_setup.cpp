/*
 * Derives the starting values of the dialog from the model without changing it. Sheet numbers are
 * judged by their current titles, so journal edits count in the search for a free one. The crop
 * area and the level list signal that they have nothing to offer through four zeros and an empty
 * vector, not through an error.
 */
#include "src/app/commands/sheet_dialog_setup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"
#include "src/model/element_queries.hpp"

namespace dorvek::commands {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr double kCropMarginMm = 2000;

// Bytes outside A-Z pass through unchanged, so UTF-8 Cyrillic letters are never folded and the
// result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The size test also keeps std::equal from reading past the end of `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Widens [lo, hi] by the extent [a, b] (feet) when both ends are finite.
void widen(double& lo, double& hi, double a, double b) {
  // One bad end drops both, since half an extent could not bound the box on this axis.
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  lo = std::min(lo, a * kMillimetresPerFoot);
  hi = std::max(hi, b * kMillimetresPerFoot);
}

}  // namespace

std::array<double, 4> sheet_crop_area_mm(const Model& model, const std::set<ElementId>& selection) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The inverted infinities let the first finite extent replace both ends; an axis that gets none
  // stays infinite and is caught after the loop.
  double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  for (const ElementId id : selection) {
    const auto found = model.elements.find(id);
    if (found == model.elements.end()) continue;
    const Element& e = found->second;
    widen(min_x, max_x, e.lo[0], e.hi[0]);
    widen(min_y, max_y, e.lo[1], e.hi[1]);
  }
  if (!std::isfinite(min_x) || !std::isfinite(min_y) || !std::isfinite(max_x) ||
      !std::isfinite(max_y))
    return {0, 0, 0, 0};
  // For one element spanning 0 to 10 feet in x, the box is 0 to 3048 mm and the result runs from
  // -2000 to 5048.
  return {min_x - kCropMarginMm, min_y - kCropMarginMm, max_x + kCropMarginMm,
          max_y + kCropMarginMm};
}

SheetTitle current_sheet_title(const Model& model, const NativeSheet& sheet) {
  if (const auto texts = sheet_texts(model, sheet.id))
    return {std::string(texts->number), std::string(texts->name)};
  return {sheet.number, sheet.name};
}

std::string current_sheet_number(const Model& model, const NativeSheet& sheet) {
  return current_sheet_title(model, sheet).number;
}

std::string first_free_sheet_number(const Model& model) {
  std::vector<std::string> taken;
  taken.reserve(model.native_sheets.size());
  for (const auto& [id, sheet] : model.native_sheets)
    taken.push_back(current_sheet_number(model, sheet));
  // There are fewer sheets than candidates, so one of the first
  // (sheets + 1) is free.
  for (std::size_t n = 1;; ++n) {
    // The width of 3 is a minimum: 7 gives A-007 and 1000 gives A-1000.
    std::string candidate = fmt::format("A-{:03}", n);
    if (std::none_of(taken.begin(), taken.end(), [&](const std::string& number) {
          return same_ignoring_ascii_case(number, candidate);
        }))
      return candidate;
  }
}

std::vector<SheetPlanChoice> sheet_plan_levels(ElementId title_block_type,
                                               const std::vector<Level>& levels,
                                               const quelmar::SheetCalibration& calibration) {
  std::vector<SheetPlanChoice> out;
  if (title_block_type == 0 ||
      std::ranges::none_of(calibration.sets, [&](const quelmar::SheetPrototypeSet& set) {
        return set.title_block_type_id == title_block_type;
      }))
    return out;
  // Looping over the levels rather than the closures keeps the model's order and lists a level
  // once even if several closures name it.
  for (const Level& level : levels)
    if (std::ranges::any_of(calibration.plan.closures, [&](const quelmar::PlanViewClosure& c) {
          return c.level_id == level.id;
        }))
      out.push_back({level.id, level.name});
  return out;
}

}  // namespace dorvek::commands
