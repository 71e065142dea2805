/*
 * Sorts elements into an id set by the category label of their IFC class. Both public functions
 * hand the same walk a predicate that differs only in its negation, so for equal sources and
 * labels each counted element matches exactly one of them.
 */
#include "src/app/lookups/category_selection.hpp"

#include <string_view>

#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {
namespace {

template <class Keep>
void gather(const CategorySources& sources, std::unordered_set<ElementId>& target, Keep keep) {
  for (const auto& [id, element] : sources.current) {
    if (keep(category_label_for_ifc_class(element.ifc))) target.insert(id);
  }
  for (const auto& [id, element] : sources.historical) {
    // Only this loop has the filter: an id that is not taken along is skipped before its label is
    // looked up.
    if (!sources.historical_taken.contains(id)) continue;
    if (keep(category_label_for_ifc_class(element.ifc))) target.insert(id);
  }
}

}  // namespace

void add_elements_in_categories(const CategorySources& sources, const std::set<std::string>& labels,
                                std::unordered_set<ElementId>& target) {
  // The label set is keyed by std::string without a transparent comparator, so the view is copied
  // for the lookup.
  gather(sources, target,
         [&](std::string_view label) { return labels.contains(std::string(label)); });
}

void add_elements_outside_categories(const CategorySources& sources,
                                     const std::set<std::string>& labels,
                                     std::unordered_set<ElementId>& target) {
  gather(sources, target,
         [&](std::string_view label) { return !labels.contains(std::string(label)); });
}

}  // namespace dorvek
