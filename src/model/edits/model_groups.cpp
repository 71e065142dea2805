// Model groups: dissolving a placed group, placing another instance of a
// group's type, and the elements a group stands for. The native work is the
// save's; here each change is one undo step.

#include <algorithm>
#include <limits>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/project_info/model_group.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

const quelmar::ModelGroup* document_group(const Model& m, ElementId id) {
  // A hit counts only if its id matches, so an unsorted list costs time but cannot return the
  // wrong group. An id that is not there costs a full scan.
  const auto it =
      std::lower_bound(m.groups.begin(), m.groups.end(), id,
                       [](const quelmar::ModelGroup& g, ElementId v) { return g.id < v; });
  if (it != m.groups.end() && it->id == id) return &*it;
  // `groups` is kept by ascending id; a list that is not (a model built by
  // hand) is still searched.
  const auto found = std::find_if(m.groups.begin(), m.groups.end(),
                                  [&](const quelmar::ModelGroup& g) { return g.id == id; });
  return found == m.groups.end() ? nullptr : &*found;
}

const std::string* class_of(const Model& m, ElementId id) {
  if (!m.catalog.geometry) return nullptr;
  const auto it = m.catalog.geometry->classes.find(id);
  return it == m.catalog.geometry->classes.end() ? nullptr : &it->second;
}

}  // namespace

// A created group counts as soon as it is in `group_index`; one from the document must be a placed
// instance, not a definition, and not dissolved.
bool Model::group_in_force(ElementId id) const {
  if (group_index.contains(id)) return true;
  const quelmar::ModelGroup* g = document_group(*this, id);
  return g != nullptr && !g->definition && !ungrouped_ids.contains(id);
}

// Looks at direct members only. Created groups need no test against `ungrouped_ids`, since
// `ungroup` refuses their ids.
bool Model::is_group_member(ElementId element) const {
  for (const quelmar::ModelGroup& g : groups)
    if (!g.definition && !ungrouped_ids.contains(g.id) &&
        std::find(g.members.begin(), g.members.end(), element) != g.members.end())
      return true;
  for (const auto& [id, entry] : group_index)
    if (std::find(entry.group.members.begin(), entry.group.members.end(), element) !=
        entry.group.members.end())
      return true;
  return false;
}

// Dissolving leaves `groups` as it is and only records the id in `ungrouped_ids`, which the
// queries here consult. A second call for the same id is therefore refused.
std::expected<void, std::string> Model::ungroup(ElementId id) {
  if (group_index.contains(id))
    return refuse("Отмените создание ещё не сохранённой группы через Ctrl+Z.");
  const quelmar::ModelGroup* group = document_group(*this, id);
  if (group == nullptr || group->definition || ungrouped_ids.contains(id))
    return refuse("Группа уже снята или не существует.");
  // The save dissolves groups before it writes the placements made from
  // them: a donor dissolved now would leave the pending copy nothing to be
  // copied from, and the save would stop.
  if (std::any_of(group_index.begin(), group_index.end(),
                  [&](const auto& created) { return created.second.source == id; }))
    return refuse(
        "Группа — образец ещё не сохранённого экземпляра: сохраните проект или отмените "
        "создание экземпляра через Ctrl+Z, затем разгруппируйте её.");
  const bool has_definition = std::any_of(
      groups.begin(), groups.end(),
      [&](const quelmar::ModelGroup& g) { return g.definition && g.type_id == group->type_id; });
  // A member whose class is unknown fails the test, as does one of another class: two family
  // instances and a floor make the group ineligible.
  const bool plain_members =
      std::all_of(group->members.begin(), group->members.end(), [&](ElementId member) {
        const std::string* cls = class_of(*this, member);
        return cls && (*cls == "FamilyInstance" || *cls == "SWall");
      });
  if (group->parent_group || group->part_of_array || !has_definition || !plain_members)
    return refuse(
        "Разгруппирование доступно для независимых групп из стен и экземпляров "
        "семейств с сохранённым определением типа.");
  // Comes after every refusal and before the first change, so a failure here leaves neither a
  // dissolved group nor an undo step behind.
  if (auto whole = hold_document_whole(*this); !whole) return whole;
  ungrouped_ids.insert(id);
  push_undo_step(UndoStep{history::Ungroup{id}});
  return {};
}

// The selection is matched to the source's members by position: `selection[i]` must have the type
// and level of `members[i]`, so the same elements in another order can be refused. Walls are not
// accepted here, though `ungroup` takes them.
std::expected<ElementId, std::string> Model::create_group_instance(
    ElementId source_id, std::vector<ElementId> selection) {
  auto refused = [] {
    return refuse(
        "Выделение должно совпадать с родными слотами типа и состоять из свободных "
        "экземпляров семейств на том же уровне.");
  };
  // Requiring a positive id keeps a created group, whose id is negative, from serving as a source.
  const quelmar::ModelGroup* source = source_id > 0 ? document_group(*this, source_id) : nullptr;
  if (source == nullptr || !group_in_force(source_id) || source->parent_group ||
      source->part_of_array || selection.empty() || selection.size() != source->members.size())
    return refused();
  for (std::size_t i = 0; i < selection.size(); ++i) {
    const ElementId s = selection[i];
    if (s <= 0 || is_group_member(s)) return refused();
    const Element* picked = element(s);
    const Element* slot = element(source->members[i]);
    const std::string* cls = class_of(*this, s);
    if (picked == nullptr || slot == nullptr || picked->level != slot->level || !picked->type_id ||
        picked->type_id != slot->type_id || !cls || *cls != "FamilyInstance")
      return refused();
  }
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  // The lowest 64-bit value plus the revision: never a document id, a
  // working level or an authored element, and new for every change.
  const auto id = static_cast<ElementId>(revision + (std::uint64_t{1} << 63));
  // Revision 5, for example, gives the id -9223372036854775803.
  CreatedGroup entry;
  entry.group.id = id;
  entry.group.type_id = source->type_id;
  entry.group.name = source->name;
  entry.group.level_id = source->level_id;
  entry.group.definition = source->definition;
  entry.group.members = std::move(selection);
  // Kept so that `ungroup` can refuse to dissolve the source while this instance is in
  // `group_index`.
  entry.source = source_id;
  group_index.insert_or_assign(id, entry);
  // The step holds its own constant copy, so later changes to the entry in `group_index` do not
  // reach it.
  push_undo_step(UndoStep{history::GroupCreated{std::make_shared<const CreatedGroup>(entry)}});
  return id;
}

// Walks nested groups with a stack. If group 10 holds element 11 and group 12, and 12 holds
// element 13, the result is 11 and 13; once 12 is dissolved it is 11 alone. The visited set ends
// cycles and repeated visits, ids that are neither group nor element are dropped, and the id of a
// plain element returns that element.
std::set<ElementId> Model::group_member_ids(ElementId id) const {
  std::set<ElementId> result, visited;
  std::vector<ElementId> stack{id};
  while (!stack.empty()) {
    const ElementId next = stack.back();
    stack.pop_back();
    if (ungrouped_ids.contains(next) || !visited.insert(next).second) continue;
    if (const auto created = group_index.find(next); created != group_index.end()) {
      stack.insert(stack.end(), created->second.group.members.begin(),
                   created->second.group.members.end());
    } else if (const quelmar::ModelGroup* g = document_group(*this, next)) {
      stack.insert(stack.end(), g->members.begin(), g->members.end());
    } else if (elements.contains(next)) {
      result.insert(next);
    }
  }
  return result;
}

}  // namespace dorvek
