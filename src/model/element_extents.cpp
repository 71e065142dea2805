#include "src/model/element_extents.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <iterator>
#include <limits>
#include <string_view>

#include "quelmar/base/check.hpp"

namespace dorvek {

const Element* select_by_low_corner(std::vector<const Element*>& refs, std::size_t k, int axis) {
  QUELMAR_CHECK(k < refs.size() && axis >= 0 && axis < 3, "rank or axis outside the elements");
  std::nth_element(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(k), refs.end(),
                   [axis](const Element* a, const Element* b) {
                     return std::strong_order(a->lo[axis], b->lo[axis]) < 0;
                   });
  return refs[k];
}

const Element* select_by_high_corner(std::vector<const Element*>& refs, std::size_t k, int axis) {
  QUELMAR_CHECK(k < refs.size() && axis >= 0 && axis < 3, "rank or axis outside the elements");
  std::nth_element(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(k), refs.end(),
                   [axis](const Element* a, const Element* b) {
                     return std::strong_order(a->hi[axis], b->hi[axis]) < 0;
                   });
  return refs[k];
}

namespace {

// The categories whose extent a view is fitted to when the model has far
// outliers: the building itself, not furniture, terrain or generic shapes.
bool shapes_the_building(const Element& e) {
  static constexpr std::string_view kCategories[] = {
      "Стены", "Витражи", "Перекрытия", "Крыши", "Двери", "Окна", "Колонны", "Лестницы", "Потолки"};
  const std::string_view label = category_label_for_ifc_class(e.ifc);
  return std::find(std::begin(kCategories), std::end(kCategories), label) != std::end(kCategories);
}

bool finite_box(const Element& e) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(e.lo[k]) || !std::isfinite(e.hi[k])) return false;
  return true;
}

}  // namespace

std::optional<Model::Box> element_extents(const Model& model) {
  const double inf = std::numeric_limits<double>::infinity();
  Model::Box box{{inf, inf, inf}, {-inf, -inf, -inf}};
  std::vector<const Element*> building;
  for (const auto& [id, e] : model.elements) {
    // A component that is no number never takes a number's place.
    for (int k = 0; k < 3; ++k) {
      if (e.lo[k] < box.min[k]) box.min[k] = e.lo[k];
      if (e.hi[k] > box.max[k]) box.max[k] = e.hi[k];
    }
    if (finite_box(e) && shapes_the_building(e)) building.push_back(&e);
  }
  if (!std::isfinite(box.min[0])) return std::nullopt;
  const std::size_t n = building.size();
  if (n < kTrimmedFrom) return box;
  const std::size_t k = n / kTrimmedFrom, j = n - 1 - k;
  for (int axis = 0; axis < 3; ++axis) {
    const double lo = select_by_low_corner(building, k, axis)->lo[axis];
    const double hi = select_by_high_corner(building, j, axis)->hi[axis];
    // Only an axis that far outliers stretch to nearly twice the
    // building's own extent is trimmed, and then with a margin, so that
    // the building's outermost walls stay in the view.
    if (!(hi - lo > 1) || !(box.max[axis] - box.min[axis] > 1.8 * (hi - lo))) continue;
    const double margin = 0.04 * (hi - lo);
    box.min[axis] = std::max(box.min[axis], lo - margin);
    box.max[axis] = std::min(box.max[axis], hi + margin);
  }
  return box;
}

}  // namespace dorvek
