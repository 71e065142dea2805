/*
 * Empties a copied wall's own list of end joins and switches off its joint cleanup steps, refusing
 * the copy when another tie remains. The field checks come before the first change, so a wall they
 * refuse is left as it was. The last check asks for join partners on the edited record and
 * therefore has to stay after both changes.
 */
#include "quelmar/wall_brep/copied_wall_joins.hpp"

#include <string_view>

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/wall_join_partners.hpp"

namespace quelmar {

namespace {

// Missing, `Null` or an empty `List`.
bool empty_field(const Object& object, std::string_view name) {
  // A value of any other kind counts as filled, so a field that holds a plain number or object
  // stops the copy too.
  const ArchiveValue* value = object.field(name);
  if (!value || value->is<av::Null>()) return true;
  const auto* list = value->get_if<av::List>();
  return list && list->items.empty();
}

}  // namespace

NumbersOrRefusal detach_copied_wall_joins(const ClassTable& table, DecodedRecord& record) {
  const Object* root = record.root();
  if (!root) return std::unexpected("missing element root");
  const auto driver = record.single_field_pointer_target(0, "m_pCurveDriver");
  if (!driver) return std::unexpected("missing wall curve driver");
  for (const std::string_view name : {"m_embeddedTo", "m_oDefiningFaceRefs", "m_hostObjMiscData"})
    if (!empty_field(*root, name))
      return std::unexpected(fmt::format("the copied wall is tied to other elements ({})", name));
  Object& curve_driver = record.objects[*driver].object;
  for (const std::string_view name : {"m_sideJoins", "m_sideAlignments", "m_midParams"})
    if (!empty_field(curve_driver, name))
      return std::unexpected(fmt::format("the copied wall is joined along its length ({})", name));
  std::vector<std::uint64_t> changed;
  ArchiveValue* joins = curve_driver.field("m_controlJoinsSet");
  if (auto* list = joins ? joins->get_if<av::List>() : nullptr; list && !list->items.empty()) {
    // The driver is reported as changed only when there was something to clear; an absent or
    // already empty list leaves it out of the result.
    list->items.clear();
    changed.push_back(*driver);
  }
  // The cleanup of the joined faces, one step per neighbour: the copy meets
  // none, so each becomes a step that does nothing, as Revit itself leaves
  // a step whose join went away.
  if (const auto clean_pair = table.tag_of("CleanPairGStep")) {
    for (std::uint64_t pos = 0; pos < record.objects.size(); ++pos) {
      Object& step = record.objects[pos].object;
      if (step.tag != *clean_pair) continue;
      ArchiveValue* nothing = step.field("m_doNothing");
      auto* flag = nothing ? nothing->get_if<av::Bool>() : nullptr;
      // Steps that lack the flag or already have it set are passed over, so the result names just
      // the objects whose values differ.
      if (!flag || flag->value) continue;
      flag->value = true;
      changed.push_back(pos);
    }
  }
  const auto own = field_element_id(*root, "m_id");
  if (!own) return std::unexpected("missing wall id");
  if (const auto partners = wall_join_partners(table, record, *own); partners && !partners->empty())
    return std::unexpected(
        fmt::format("the copied wall would still be joined to wall {}", *partners->begin()));
  return changed;
}

}  // namespace quelmar
