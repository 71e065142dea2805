/*
 * Picks temporary ids by stepping a descending counter past those the model's levels hold; peeking
 * leaves the caller's counter alone, taking moves it.
 */
#include "src/model/temp_element_ids.hpp"

#include <algorithm>
#include <limits>

namespace dorvek {

ElementId next_free_temp_id(const Model& model, ElementId counter) {
  const auto held = [&](ElementId id) {
    return std::any_of(model.levels.begin(), model.levels.end(),
                       [&](const Level& level) { return level.id == id; });
  };
  // At most one step per level: the loop ends.
  while (held(counter) && counter > std::numeric_limits<ElementId>::min()) --counter;
  return counter;
}

ElementId take_temp_id(const Model& model, ElementId& counter) {
  const ElementId id = next_free_temp_id(model, counter);
  // With -5001 held by a level, a counter there yields -5002 and moves to -5003.
  counter = id - 1;
  return id;
}

}  // namespace dorvek
