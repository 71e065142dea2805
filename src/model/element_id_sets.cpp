#include "src/model/element_id_sets.hpp"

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
                        const std::map<ElementId, quelmar::ElementInfo>& infos,
                        ElementIdSet& out) {
  if (infos.empty()) return;
  for (const auto& [id, element] : elements) {
    const auto info = infos.find(id);
    if (info != infos.end() && info->second.pinned.value_or(false)) out.insert(id);
  }
}

}  // namespace dorvek
