// The project browser's families tree of the current elements.

#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {

FamilyTypeTree Model::family_type_tree() const {
  FamilyTypeTree tree;
  const std::string system_family(tr("Системное семейство"));
  const std::string no_type = "—";
  // Names are looked up once per type: a large project has tens of
  // thousands of elements over a few hundred types.
  struct TypeNames {
    std::string family, type;
  };
  std::unordered_map<ElementId, TypeNames> names;
  for (const auto& [id, element] : elements) {
    const std::string category(category_label_for_ifc_class(element.ifc));
    const TypeNames* shown = nullptr;
    TypeNames untyped{system_family, no_type};
    if (element.type_id) {
      auto [at, fresh] = names.try_emplace(*element.type_id);
      if (fresh) {
        std::optional<std::string> family = type_name_of(*element.type_id);
        std::optional<std::string> type = name_of(*element.type_id);
        at->second.family = family && !family->empty() ? std::move(*family) : system_family;
        at->second.type = type && !type->empty() ? std::move(*type) : no_type;
      }
      shown = &at->second;
    } else {
      shown = &untyped;
    }
    // The element map is ordered by id, so each list comes out ascending.
    tree[category][shown->family][shown->type].push_back(id);
  }
  return tree;
}

}  // namespace dorvek
