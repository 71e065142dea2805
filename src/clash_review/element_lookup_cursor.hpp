#pragma once

// The elements of a run of clash rows, looked up from where the last one
// was found: the detector lists the hits of one set A element together and
// its elements in id order, so the next id is mostly the same element or a
// few entries on, and a step along the id-ordered map beats a search from
// its root (a sixth of a CSV export of 5,000 rows). Any other id is found
// by the usual search; the answers are the model's `element` answers.

#include <cstdint>
#include <map>

#include "quelmar/base/ascending_lookup.hpp"
#include "src/model/model.hpp"

namespace dorvek {

class ElementLookupCursor {
 public:
  explicit ElementLookupCursor(const Model& model) : elements_(model.elements) {}

  const Element* find(std::int64_t id) { return elements_.find(id); }

 private:
  quelmar::AscendingLookup<std::map<ElementId, Element>> elements_;
};

}  // namespace dorvek
