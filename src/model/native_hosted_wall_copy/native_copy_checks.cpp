/*
 * Checks a written copy by comparing the document's elements and catalogue fields before and
 * after. The opening check confirms the host link and the element count, then the symbols, then
 * the nested instances, and ends with the element check that is also usable alone for a wall. That
 * last check compares boxes, level, type and class with the donor's. An empty result means the
 * copy passed; otherwise the first failed check supplies the translated text.
 */
#include "src/model/native_hosted_wall_copy/native_copy_checks.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/element_list_rows.hpp"

namespace dorvek {
namespace {

std::string refuse(std::string_view text) { return std::string(tr(text)); }

// Returns a reference, so the empty fallback is static and outlives the call.
const std::map<ElementId, Element>& document_elements(const Model& model) {
  static const std::map<ElementId, Element> kNone;
  return model.base ? *model.base : kNone;
}

bool hosts_openings(const Model& model, ElementId wall) {
  const quelmar::ElementInfo* info = catalogue_info(model, wall);
  return info != nullptr && info->native_wall_has_cutout;
}

bool in_catalogue(const Model& model, ElementId id) { return catalogue_info(model, id) != nullptr; }

// The nested instances' symbols and types, sorted: which copy came from
// which donor is not asked.
std::vector<std::tuple<std::optional<ElementId>, std::optional<ElementId>>> sorted_symbols(
    const Model& model, std::span<const ElementId> ids) {
  std::vector<std::tuple<std::optional<ElementId>, std::optional<ElementId>>> out;
  for (const SymbolPair& pair : element_symbol_pairs(model, ids))
    out.emplace_back(pair.symbol, pair.master_symbol);
  // Sorting makes the comparison independent of id order, while repeated pairs still count.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::optional<std::string> verify_copied_element(CopyOffset offset,
                                                 const std::map<ElementId, Element>& before,
                                                 const std::map<ElementId, Element>& after,
                                                 ElementId donor, ElementId copy) {
  const auto found = after.find(copy);
  // The id must be in the new map and absent from the old one; otherwise an existing element could
  // pass as its own copy.
  if (found == after.end() || before.contains(copy))
    return refuse("Не найден новый нативный элемент стены или проёма.");
  const auto donor_found = before.find(donor);
  if (donor_found == before.end())
    return refuse("После записи изменился тип, уровень или положение стены с проёмом.");
  const Element& original = donor_found->second;
  const Element& copied = found->second;
  // The offset is in plan only, so the copy must keep the donor's height within the tolerance.
  const double shift[3] = {offset.dx, offset.dy, 0};
  bool placed = true;
  // Each corner is checked on each axis. A donor corner at x = 2 with a shift of 12 must be found
  // at 14, give or take the tolerance.
  for (int k = 0; k < 3; ++k)
    placed = placed &&
             std::abs(original.lo[k] + shift[k] - copied.lo[k]) <= kCopyPositionToleranceFt &&
             std::abs(original.hi[k] + shift[k] - copied.hi[k]) <= kCopyPositionToleranceFt;
  if (!placed || original.level != copied.level || original.type_id != copied.type_id ||
      original.ifc != copied.ifc)
    return refuse("После записи изменился тип, уровень или положение стены с проёмом.");
  return std::nullopt;
}

std::optional<std::string> verify_hosted_opening_copy(CopyOffset offset, ElementId donor_opening,
                                                      const Model& before, const Model& after,
                                                      const HostedOpeningCopyIds& ids) {
  const auto& old_elements = document_elements(before);
  const auto& new_elements = document_elements(after);
  // Counts only the new ids that have an element, since some may exist just in the catalogue. With
  // 10 old elements and 2 of 4 new ids present, the new document must hold exactly 12.
  const auto present = static_cast<std::size_t>(
      std::count_if(ids.all_new_ids.begin(), ids.all_new_ids.end(),
                    [&](ElementId id) { return new_elements.contains(id); }));
  // Nothing but the new elements came or went.
  const bool counted = new_elements.size() == old_elements.size() + present;
  // A missing host field differs from the wall id, so it is refused along with a wrong host.
  if (after.record_field_value(ids.opening, "m_hostId") != ids.wall ||
      !in_catalogue(after, ids.wall) || !hosts_openings(after, ids.wall) || !counted)
    return refuse("После записи не подтверждена связь стены с новым проёмом.");

  const auto symbol = before.record_field_value(donor_opening, "m_symbolId");
  const auto type = before.record_field_value(donor_opening, "m_masterSymbolId");
  // The donor's fields must exist; otherwise two missing values would compare equal and pass.
  if (!symbol || !type || symbol != after.record_field_value(ids.opening, "m_symbolId") ||
      type != after.record_field_value(ids.opening, "m_masterSymbolId"))
    return refuse("После записи проём не использует родное семейство и тип.");

  const std::vector<ElementId> donor_nested = nested_instances_of(before, donor_opening);
  const std::set<ElementId> copied(ids.nested.begin(), ids.nested.end());
  const std::vector<ElementId> found = nested_instances_of(after, ids.opening);
  // The set drops duplicates, so its size exposes a repeated id. It must also equal what the
  // catalogue lists under the new opening, with nothing missing or extra.
  bool nested_ok = (ids.nested.empty() || ids.nested.size() == 2) &&
                   ids.nested.size() == donor_nested.size() && copied.size() == ids.nested.size() &&
                   std::set<ElementId>(found.begin(), found.end()) == copied;
  // Each nested copy must be new to the catalogue and hosted by the new wall itself, not by the
  // donor wall.
  for (const ElementId id : ids.nested)
    nested_ok = nested_ok && !in_catalogue(before, id) &&
                after.record_field_value(id, "m_hostId") == ids.wall;
  if (!nested_ok || sorted_symbols(before, donor_nested) != sorted_symbols(after, ids.nested))
    return refuse("Не удалось проверить вложенные экземпляры нового окна.");

  return verify_copied_element(offset, old_elements, new_elements, donor_opening, ids.opening);
}

std::vector<ElementId> collect_nested_instance_ids(const quelmar::ModelGeometry& catalog,
                                                   ElementId instance) {
  std::vector<ElementId> out;
  quelmar::for_each_info(
      catalog, [](std::int64_t) { return true; },
      [&](std::int64_t id, const quelmar::ElementInfo& info) {
        // Stops at the first matching reference, so an instance is listed once even if the field
        // repeats.
        for (const auto& [field, target] : info.refs)
          if (field == "m_superInstanceId" && target == instance) {
            out.push_back(id);
            break;
          }
      });
  return out;
}

std::vector<ElementId> nested_instances_of(const Model& model, ElementId instance) {
  if (!model.catalog.geometry) return {};
  std::vector<ElementId> out = collect_nested_instance_ids(*model.catalog.geometry, instance);
  // Gives callers ascending ids whatever order the catalogue is walked in.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace dorvek
