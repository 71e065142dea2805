#include "src/model/element_extents.hpp"

#include <algorithm>
#include <compare>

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

std::optional<Model::Box> element_extents(const Model& model) {
  const std::size_t n = model.elements.size();
  if (n < 200) return std::nullopt;
  std::vector<const Element*> refs;
  refs.reserve(n);
  for (const auto& [id, e] : model.elements) refs.push_back(&e);
  Model::Box box;
  for (int axis = 0; axis < 3; ++axis) {
    box.min[axis] = select_by_low_corner(refs, n / 200, axis)->lo[axis];
    box.max[axis] = select_by_high_corner(refs, n - 1 - n / 200, axis)->hi[axis];
  }
  return box;
}

}  // namespace dorvek
