/*
 * Makes one row per input entry, in input order, with the values read from the model, which stays
 * unchanged.
 */
#include "src/model/element_list_rows.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::vector<SymbolPair> element_symbol_pairs(const Model& model, std::span<const ElementId> ids) {
  std::vector<SymbolPair> out;
  out.reserve(ids.size());
  for (const ElementId id : ids)
    out.push_back({model.record_field_value(id, "m_symbolId"),
                   model.record_field_value(id, "m_masterSymbolId")});
  return out;
}

std::vector<LabelledEntry> labelled_element_entries(
    const Model& model, std::span<const std::pair<ElementId, std::int64_t>> entries) {
  std::vector<LabelledEntry> out;
  out.reserve(entries.size());
  // An element without a name still gets its row: id 12 is labelled by the template with 12 in
  // place of {0}.
  for (const auto& [id, value] : entries)
    out.push_back({model.name_of(id).value_or(tr_format("Стена #{0}", id)), id, value});
  return out;
}

}  // namespace dorvek
