#include "src/model/element_id_sets.hpp"

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {

void collect_category_hidden_ids(const std::map<ElementId, Element>& elements,
                                 const std::set<std::string, std::less<>>& hidden_labels,
                                 ElementIdSet& out) {
  if (hidden_labels.empty()) return;
  for (const auto& [id, element] : elements)
    if (hidden_labels.contains(category_label_for_ifc_class(element.ifc))) out.insert(id);
}

void collect_ids_outside_pair(const std::map<ElementId, Element>& elements,
                              const std::set<ElementId>& pair, ElementIdSet& out) {
  for (const auto& [id, element] : elements)
    if (!pair.contains(id)) out.insert(id);
}

void collect_pinned_ids(const std::map<ElementId, Element>& elements,
                        const std::map<ElementId, quelmar::ElementInfo>& infos, ElementIdSet& out) {
  // Both maps are ordered by id: walked in step, not searched per element
  // (every regeneration of a large model walks all of them).
  auto info = infos.begin();
  for (const auto& [id, element] : elements) {
    while (info != infos.end() && info->first < id) ++info;
    if (info == infos.end()) return;
    if (info->first == id && info->second.pinned.value_or(false)) out.insert(id);
  }
}

void collect_pinned_ids_of_catalogue(const std::map<ElementId, Element>& elements,
                                     const quelmar::ModelGeometry& catalogue, ElementIdSet& out) {
  // The facts come in id order, as the elements do: walked in step.
  auto element = elements.begin();
  quelmar::for_each_info(
      catalogue, [](std::int64_t) { return true; },
      [&](std::int64_t id, const quelmar::ElementInfo& info) {
        while (element != elements.end() && element->first < id) ++element;
        if (element != elements.end() && element->first == id && info.pinned.value_or(false))
          out.insert(id);
      });
}

}  // namespace dorvek
