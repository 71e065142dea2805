#pragma once

// Sets of element ids that views and the clash review collect in one walk
// over the model: elements whose category a view hides, everything outside
// an isolated clash pair, and the elements pinned in the Revit document.

#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using ElementIdSet = std::unordered_set<ElementId>;

// Adds every element whose category label (of its IFC class) is one of the
// hidden labels, compared byte for byte.
void collect_category_hidden_ids(const std::map<ElementId, Element>& elements,
                                 const std::set<std::string, std::less<>>& hidden_labels,
                                 ElementIdSet& out);
// Adds every element id that is not one of the pair.
void collect_ids_outside_pair(const std::map<ElementId, Element>& elements,
                              const std::set<ElementId>& pair, ElementIdSet& out);
// Adds every element id whose document facts say it is pinned.
void collect_pinned_ids(const std::map<ElementId, Element>& elements,
                        const std::map<ElementId, quelmar::ElementInfo>& infos, ElementIdSet& out);
// The same over every fact of the catalogue, the held types' among them,
// without gathering them into one catalogue (a copy of every element's
// facts, kept for the model's life).
void collect_pinned_ids_of_catalogue(const std::map<ElementId, Element>& elements,
                                     const quelmar::ModelGeometry& catalogue, ElementIdSet& out);

}  // namespace dorvek
