/*
 * Both lookups walk the ids in the caller's order and try the two maps for each id, so an earlier
 * id outranks the choice of map.
 */
#include "src/app/lookups/first_lookups.hpp"

namespace dorvek {

const Element* first_known_element(std::span<const std::int64_t> ids, const Model& model) {
  for (const std::int64_t id : ids) {
    // The pointer leads into the model's own map and is valid only while that entry exists.
    if (const auto it = model.elements.find(id); it != model.elements.end()) return &it->second;
    if (const auto it = model.extra_elements.find(id); it != model.extra_elements.end()) {
      return &it->second;
    }
  }
  return nullptr;
}

std::optional<std::int64_t> first_known_element_id(std::span<const std::int64_t> ids,
                                                   const Model& model) {
  for (const std::int64_t id : ids) {
    if (model.elements.contains(id) || model.extra_elements.contains(id)) return id;
  }
  return std::nullopt;
}

}  // namespace dorvek
