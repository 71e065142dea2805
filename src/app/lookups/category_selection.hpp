#pragma once

// Gathering element ids by category label, for the commands that select or
// hide "everything of these categories" (or everything else). The elements
// come from the same two sources the 3D view shows: the current elements,
// then the historical elements the view takes along.

#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "src/model/model_records.hpp"

namespace dorvek {

struct CategorySources {
  const std::map<ElementId, Element>& current;
  const std::map<ElementId, Element>& historical;
  // Historical elements count only when their id is here.
  const std::set<ElementId>& historical_taken;
};

// Adds to `target` the id of every element whose category label is in
// `labels`; ids already there stay once.
void add_elements_in_categories(const CategorySources& sources, const std::set<std::string>& labels,
                                std::unordered_set<ElementId>& target);

// Adds to `target` the id of every element whose category label is not in
// `labels` (every element when `labels` is empty).
void add_elements_outside_categories(const CategorySources& sources,
                                     const std::set<std::string>& labels,
                                     std::unordered_set<ElementId>& target);

}  // namespace dorvek
