#include "src/model/element_queries.hpp"

#include <variant>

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

}  // namespace dorvek
