/*
 * Finds the types a whole selection can share and switches the selection to one of them. The list
 * is the intersection of what each instance's family offers, and the switch asks for that same
 * list first, so a type outside it never reaches an edit. A single instance is edited on the model
 * directly. Several are edited on a copy, which replaces the model once every edit has succeeded
 * and the steps are grouped.
 */
#include "src/model/edits/type_change.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/element_queries.hpp"

namespace dorvek {

std::expected<std::vector<std::pair<ElementId, std::string>>, std::string> compatible_types(
    const Model& model, std::span<const ElementId> ids) {
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  // Unset means no instance has been looked at yet, while an empty list means the instances so far
  // share nothing; the two must stay apart, or a later instance would refill an emptied list.
  std::optional<std::vector<FamilyMember>> common;
  for (ElementId id : ids) {
    const Element* element = model.element(id);
    if (!element) return std::unexpected(std::string(tr("нет такого элемента")));
    if (element->ifc.starts_with("IFCWALL")) {
      return std::unexpected(std::string(
          tr("Смена типа существующей стены требует перестроения её слоёв и примыканий.")));
    }
    // Without catalog geometry no family can be looked up, so every instance is refused here and
    // the dereference below is never reached with null.
    if (!element->insert || !element->type_id || !geometry) {
      return std::unexpected(
          std::string(tr("Смена типа доступна для свободно размещаемых экземпляров Revit.")));
    }
    // The types of the instance's family, by name; an instance of a type
    // the document places in no family is offered its own type.
    std::vector<FamilyMember> same_family;
    if (const auto family = quelmar::find_type_family(*geometry, *element->type_id))
      same_family = family_member_types(model, *family);
    else if (auto name = model.name_of(*element->type_id))
      same_family.push_back({*element->type_id, std::move(*name)});
    if (!common) {
      common = std::move(same_family);
    } else {
      // Members are matched by type id alone, and the first instance's order and names are kept.
      // If the first offers 100 and 101 and the next only 102, nothing is left.
      std::erase_if(*common, [&](const FamilyMember& member) {
        return std::none_of(same_family.begin(), same_family.end(),
                            [&](const FamilyMember& m) { return m.type == member.type; });
      });
    }
  }
  std::vector<std::pair<ElementId, std::string>> types;
  if (common)
    for (FamilyMember& member : *common) types.emplace_back(member.type, std::move(member.name));
  // An empty selection ends here too, because `common` was never set; a successful result
  // therefore holds at least one type.
  if (types.empty()) {
    return std::unexpected(std::string(tr("Для выбранных элементов нет общего доступного типа.")));
  }
  return types;
}

std::expected<void, std::string> change_instance_types(Model& model, std::span<const ElementId> ids,
                                                       ElementId type) {
  const auto offered = compatible_types(model, ids);
  if (!offered) return std::unexpected(offered.error());
  if (std::none_of(offered->begin(), offered->end(),
                   [&](const auto& entry) { return entry.first == type; }))
    return std::unexpected(
        std::string(tr("Выбранный тип несовместим с одним или несколькими экземплярами.")));
  if (ids.size() == 1) return model.apply_edit(edit::ChangeType{ids.front(), type});
  // Several instances change on a copy, so a refusal of any leaves the model
  // (and its undo history) as it was.
  Model staged = model;
  // The height is taken before the first edit, so that exactly the steps pushed by this loop are
  // folded into one and a single undo reverts all the instances.
  const std::uint64_t height = staged.history->undo.size();
  for (const ElementId id : ids)
    if (auto done = staged.apply_edit(edit::ChangeType{id, type}); !done)
      return std::unexpected(std::move(done.error()));
  staged.group_steps_since(height);
  model = std::move(staged);
  return {};
}

}  // namespace dorvek
