#include "src/model/element_queries.hpp"

#include <algorithm>
#include <variant>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {

std::optional<std::array<double, 4>> element_insert(const Model& model, ElementId id) {
  if (id < 0) {
    const auto it = model.elements.find(id);
    return it == model.elements.end() ? std::nullopt : it->second.insert;
  }
  if (!model.base) return std::nullopt;
  const auto it = model.base->find(id);
  return it == model.base->end() ? std::nullopt : it->second.insert;
}

std::optional<SheetTexts> sheet_texts(const Model& model, ElementId sheet) {
  for (auto it = model.journal.rbegin(); it != model.journal.rend(); ++it)
    if (const auto* set = std::get_if<edit::SetSheetProperties>(&*it); set && set->element == sheet)
      return SheetTexts{set->number, set->name, set->drawn_by};
  const auto own = model.native_sheets.find(sheet);
  if (own == model.native_sheets.end()) return std::nullopt;
  return SheetTexts{own->second.number, own->second.name, own->second.drawn_by};
}

std::vector<FamilyMember> family_member_types(const Model& model, ElementId family) {
  std::vector<FamilyMember> out;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  if (!geometry) return out;
  for (const auto& [type, owner] : geometry->type_family) {
    if (owner != family || !geometry->types.contains(type)) continue;
    if (auto name = model.name_of(type)) out.push_back({type, std::move(*name)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const FamilyMember& a, const FamilyMember& b) { return a.name < b.name; });
  return out;
}

}  // namespace dorvek
