/*
 * Checks that the two nested components of a hosted window are linked with the window and its
 * wall, and returns the geometry symbol and family type of each. verify_nested_components works
 * only on records already decoded into the map. It first compares the window's component table and
 * the dependency lists of wall and window, then takes each component through its links, its empty
 * fields, its placement and its graphics. The first failure ends the run with a refusal text, so a
 * summary means that both components passed.
 */
#include "quelmar/native_openings/nested_component_links.hpp"

#include <array>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/free_standing_record.hpp"
#include "quelmar/native_openings/nested_components.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// A tag without a class definition matches no name.
bool class_is(const ClassTable& classes, std::uint16_t tag, std::string_view name) {
  const ClassDef* c = classes.class_def(tag);
  return c && c->name == name;
}

// Absent, Null or an empty list.
bool field_is_empty(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  if (!v || v->is<av::Null>()) return true;
  // A value of any other type counts as not empty, so a field holding a real reference fails the
  // test.
  const auto* list = v->get_if<av::List>();
  return list && list->items.empty();
}

// An instance graphics record: a `GElement` root and at least one more
// object, each of class `InstanceInfo` or `GInstance`.
bool is_instance_graphics(const ClassTable& classes, const DecodedRecord& graphics) {
  // The size is tested first because objects[0] is read right after it.
  if (graphics.objects.size() < 2 || !class_is(classes, graphics.objects[0].object.tag, "GElement"))
    return false;
  for (std::size_t i = 1; i < graphics.objects.size(); ++i) {
    const std::uint16_t tag = graphics.objects[i].object.tag;
    if (!class_is(classes, tag, "InstanceInfo") && !class_is(classes, tag, "GInstance"))
      return false;
  }
  return true;
}

}  // namespace

// Follows the root's m_parents pointer to the object holding the list. Order and extra entries do
// not matter: a list of 7, 3, 9 contains 3 and 7 but not 3 and 4. A missing root, pointer or list
// gives false, even for no ids.
bool dependency_list_contains_all(const DecodedRecord& record, std::string_view list_name,
                                  std::span<const std::int64_t> ids) {
  if (!record.root()) return false;
  const auto parents = record.single_field_pointer_target(0, "m_parents");
  if (!parents) return false;
  const ArchiveValue* value = record.objects[*parents].object.field(list_name);
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  if (!list) return false;
  for (const std::int64_t id : ids) {
    bool found = false;
    for (const ArchiveValue& item : list->items)
      if (element_id_of_value(item) == id) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

std::expected<std::optional<NestedComponentSummary>, std::string> verify_nested_components(
    const ClassTable& classes, const NativeRecordMap& records, const HostedOpening& opening) {
  // An opening without a pair is a success with an empty optional, not a refusal.
  if (!opening.nested_components) return std::nullopt;
  // A record without a root is treated as missing, so the code below can dereference root() once
  // the pointer is known to be set.
  const auto record = [&](std::int64_t id, std::uint32_t kind) -> const DecodedRecord* {
    const auto it = records.find({id, kind});
    return it == records.end() || !it->second.root() ? nullptr : &it->second;
  };
  const std::int64_t wall = opening.wall_id;
  const std::int64_t window = opening.instance_id;
  const auto [c1, c2] = *opening.nested_components;
  const DecodedRecord* window_element = record(window, kElementFrameKind);
  const DecodedRecord* window_header = record(window, kPlainFrameKind);
  const DecodedRecord* wall_header = record(wall, kPlainFrameKind);
  if (!window_element || !window_header || !wall_header)
    return refuse("missing hosted opening record");
  const auto window_level = field_element_id(*window_element->root(), "m_assocLevelId");
  // The pair is read again from the window's own record, to be compared with the one the opening
  // carries.
  auto table = direct_component_pair(*window_element, wall, window);
  if (!table) return std::unexpected(table.error());
  const std::array<std::int64_t, 2> wall_and_window{wall, window};
  const std::array<std::int64_t, 2> components{c1, c2};
  const std::array<std::int64_t, 4> all{wall, window, c1, c2};
  // An empty table fails here too, since the opening has a pair by now. The lists differ by role:
  // the wall's m_deletion must name the wall itself and the window, its m_regenOnly the
  // components, while the window's m_deletion must name all four ids.
  if (*table != opening.nested_components ||
      !dependency_list_contains_all(*wall_header, "m_deletion", wall_and_window) ||
      !dependency_list_contains_all(*wall_header, "m_regenOnly", components) ||
      !dependency_list_contains_all(*window_header, "m_deletion", all) ||
      !dependency_list_contains_all(*window_header, "m_appearanceParents", components))
    return refuse("host and window lack reciprocal native component links");

  std::array<ComponentIds, 2> ids{};
  for (std::size_t k = 0; k < 2; ++k) {
    const std::int64_t c = components[k];
    const DecodedRecord* element = record(c, kElementFrameKind);
    const DecodedRecord* header = record(c, kPlainFrameKind);
    const DecodedRecord* graphics = record(c, kGraphicsFrameKind);
    if (!element || !header || !graphics) return refuse("missing hosted opening record");
    const Object& root = *element->root();
    // A component's m_deletion must name the wall, the window and the component itself; its
    // sibling is not required.
    const std::array<std::int64_t, 3> owners{wall, window, c};
    // The level is compared with the window's as it was read, so a component on another level is
    // refused.
    bool independent = record_category_id(*header) == kWindowsCategory &&
                       class_is(classes, root.tag, "FamilyInstance") &&
                       field_element_id(root, "m_hostId") == wall &&
                       field_element_id(root, "m_assocLevelId") == window_level &&
                       is_free_standing_record(classes, *element, /*nested=*/true, window) &&
                       dependency_list_contains_all(*header, "m_deletion", owners);
    // These fields must hold nothing, or the component would carry hosts, references or
    // subcomponents of its own. One failure keeps the flag false through the rest of the loop.
    for (const std::string_view name :
         {"m_extraHostIds", "m_explicitHostIds", "m_refs", "m_subInstTable", "m_pCurveDriver"})
      independent = independent && field_is_empty(root, name);
    if (!independent)
      return refuse(fmt::format("component {} is not an independent shared window component", c));
    const auto spec = element->single_field_pointer_target(0, "m_oFamInstSpec");
    if (!spec) return refuse("missing component specification");
    const auto placement = element->single_field_pointer_target(0, "m_pInstanceInfo");
    if (!placement) return refuse("missing component placement");
    const Object& placed = element->objects[*placement].object;
    // The graphics must hold exactly three objects, the last an InstanceInfo whose fields match
    // the placement in the element record. The count is tested before objects[2] is read.
    const bool drawn_as_placed =
        class_is(classes, element->objects[*spec].object.tag, "FamInstWindow") &&
        class_is(classes, placed.tag, "InstanceInfo") && is_instance_graphics(classes, *graphics) &&
        graphics->objects.size() == 3 &&
        class_is(classes, graphics->objects[2].object.tag, "InstanceInfo") &&
        instance_info_fields_match(placed.fields, graphics->objects[2].object.fields);
    if (!drawn_as_placed)
      return refuse(fmt::format("component {} graphics and placement differ", c));
    // The symbol comes from the placement object, the type from the element's root; a component
    // lacking either is refused.
    const auto symbol = positive_field_element_id(placed, "m_symbolId");
    if (!symbol) return refuse("missing component geometry symbol");
    const auto type = positive_field_element_id(root, "m_masterSymbolId");
    if (!type) return refuse("missing component family type");
    ids[k] = {*symbol, *type};
  }
  // The summary keeps the order of the opening's pair.
  return NestedComponentSummary{ids[0], ids[1]};
}

}  // namespace quelmar
