/*
 * Reads a wall and its hosted instance out of already decoded records and returns their ids, or
 * the text of the first check that fails. read_hosted_opening fetches the records by element id
 * and frame kind, then checks in a fixed order: wall axis, cut, independence and level, family
 * class and category, placement, and last the graphics against the placement. That order decides
 * which text a caller sees when several things are wrong. The records are used through pointers
 * into the caller's map, which has to stay unchanged during the call. wall_driving_line also
 * serves alone, to find the axis objects of a wall.
 */
#include "quelmar/native_openings/hosted_opening.hpp"

#include <string_view>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/free_standing_record.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// A tag without a class definition gives false, so an unknown class fails a check instead of
// matching.
bool class_is(const ClassTable& classes, std::uint16_t tag, std::string_view name) {
  const ClassDef* c = classes.class_def(tag);
  return c && c->name == name;
}

// Absent, Null or an empty list.
bool field_is_empty(const Object& object, std::string_view name) {
  // A value that is neither Null nor a list counts as not empty, so an unexpected type makes the
  // callers refuse.
  const ArchiveValue* v = object.field(name);
  if (!v || v->is<av::Null>()) return true;
  const auto* list = v->get_if<av::List>();
  return list && list->items.empty();
}

bool holds_true(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  return v && v->eq(av::Bool{true});
}

// Gives nullopt both for no target and for two or more, so callers can index objects with the
// result without choosing between candidates.
std::optional<std::uint64_t> single_target(const DecodedRecord& record, std::uint64_t at,
                                           std::string_view name) {
  const auto targets = record.field_pointer_targets(at, name);
  if (targets.size() != 1) return std::nullopt;
  return targets.front();
}

// The one plain reciprocal cut of the instance in the wall record.
std::expected<void, std::string> check_cut(const ClassTable& classes, const DecodedRecord& wall,
                                           std::int64_t instance_id) {
  // When the schema has no such class, the loop does not run and the wall is refused as having no
  // cut.
  const auto cutout = classes.tag_of("WallCutoutGStep");
  std::optional<std::size_t> found;
  for (std::size_t i = 0; cutout && i < wall.objects.size(); ++i) {
    if (wall.objects[i].object.tag != *cutout) continue;
    // A second cut is refused whichever instance it belongs to, so a wall with two openings does
    // not pass.
    if (found) return refuse("expected exactly one supported reciprocal wall cut");
    found = i;
  }
  if (!found) return refuse("missing reciprocal native wall cut");
  const Object& cut = wall.objects[*found].object;
  const ArchiveValue* arr = cut.field("m_bIsTrueBooleanArr");
  const auto* arr_list = arr ? arr->get_if<av::List>() : nullptr;
  const bool empty_arr = arr_list && arr_list->items.empty();
  // The flag is tolerated only beside an array that is present and empty. Flag true with no array
  // gives true_boolean = true and a refusal; flag true with [] gives false and passes.
  const bool true_boolean = holds_true(cut, "m_bIsTrueBoolean") && !empty_arr;
  const ArchiveValue* cut_something = cut.field("m_bCutSomething");
  // An absent infill id and -1 both mean no infill here. 0 is refused like a real id.
  const auto infill_ok = [&](std::string_view name) {
    const auto id = field_element_id(cut, name);
    return !id || *id == -1;
  };
  // field_element_id gives an optional, so a cut without m_instId compares unequal to the instance
  // and is refused. m_bCutSomething has no such default: it must be present and equal to Int 1.
  if (field_element_id(cut, "m_instId") != instance_id || !cut_something ||
      !cut_something->eq(av::Int{1}) || !infill_ok("m_infillIdBefore") ||
      !infill_ok("m_infillIdAfter") || holds_true(cut, "m_bUseUnattachedVoids") ||
      holds_true(cut, "m_removedWholeGeometry") || true_boolean)
    return refuse("expected exactly one supported reciprocal wall cut");
  return {};
}

}  // namespace

std::expected<WallDrivingLine, std::string> wall_driving_line(const ClassTable& classes,
                                                              const DecodedRecord& wall) {
  // Asked first so that a wall without exactly one driver gets its own text, before
  // independent_straight_wall looks at the rest.
  if (!wall.root() || !single_target(wall, 0, "m_pCurveDriver"))
    return refuse("missing wall driver");
  auto parts = independent_straight_wall(classes, wall);
  if (!parts) return std::unexpected(std::string(parts.error()));
  return WallDrivingLine{parts->driver, parts->line};
}

std::expected<HostedOpening, std::string> read_hosted_opening(
    const ClassTable& classes, const NativeRecordMap& records, std::int64_t wall_id,
    std::int64_t instance_id, const std::optional<ComponentPair>& nested_components) {
  // A record that is in the map but has no root counts as missing, which lets the code below
  // dereference root() without another check.
  const auto record = [&](std::int64_t id, std::uint32_t kind) -> const DecodedRecord* {
    const auto it = records.find({id, kind});
    return it == records.end() || !it->second.root() ? nullptr : &it->second;
  };
  const DecodedRecord* wall = record(wall_id, kElementFrameKind);
  const DecodedRecord* instance = record(instance_id, kElementFrameKind);
  const DecodedRecord* wall_header = record(wall_id, kPlainFrameKind);
  const DecodedRecord* instance_header = record(instance_id, kPlainFrameKind);
  const DecodedRecord* graphics = record(instance_id, kGraphicsFrameKind);
  if (!wall || !instance || !wall_header || !instance_header || !graphics)
    return refuse("missing hosted opening record");

  if (auto line = wall_driving_line(classes, *wall); !line) return std::unexpected(line.error());
  if (auto cut = check_cut(classes, *wall, instance_id); !cut) return std::unexpected(cut.error());

  const Object& wall_root = *wall->root();
  const Object& root = *instance->root();
  const auto instance_level = field_element_id(root, "m_assocLevelId");
  const auto wall_level = field_element_id(wall_root, "m_assocLevelId");
  // Both levels must be present, equal and above 0, so two absent levels do not pass as the same
  // level. The host id is an optional too: an instance without one differs from wall_id.
  bool independent = record_category_id(*wall_header) == kWallsCategory &&
                     is_free_standing_record(classes, *wall) &&
                     is_free_standing_record(classes, *instance) &&
                     class_is(classes, root.tag, "FamilyInstance") &&
                     field_element_id(root, "m_hostId") == wall_id && instance_level &&
                     wall_level && *instance_level == *wall_level && *wall_level > 0;
  // Further hosts, references or a curve driver of its own would tie the instance to more than
  // this wall, so each of these fields has to be empty.
  for (const std::string_view name :
       {"m_extraHostIds", "m_explicitHostIds", "m_refs", "m_pCurveDriver"})
    independent = independent && field_is_empty(root, name);
  if (!independent)
    return refuse("expected an independent wall-hosted instance on its wall's level");

  const auto spec = single_target(*instance, 0, "m_oFamInstSpec");
  if (!spec) return refuse("missing hosted family specification");
  const std::uint16_t spec_class = instance->objects[*spec].object.tag;
  const auto category = record_category_id(*instance_header);
  // Class and category must agree. A FamInstDoor in the windows category is neither door nor
  // window and is refused below.
  const bool door = class_is(classes, spec_class, "FamInstDoor") && category == kDoorsCategory;
  const bool window =
      class_is(classes, spec_class, "FamInstWindow") && category == kWindowsCategory;
  if (!door && !window) return refuse("expected a native door or window");

  const auto placement_at = single_target(*instance, 0, "m_pInstanceInfo");
  if (!placement_at) return refuse("missing family placement");
  const Object& placement = instance->objects[*placement_at].object;
  const auto symbol = field_element_id(placement, "m_symbolId");
  if (!symbol || *symbol <= 0) return refuse("missing native geometry symbol");
  const auto type = field_element_id(root, "m_masterSymbolId");
  if (!type || *type <= 0) return refuse("missing loaded family type");

  // Comes after the symbol and type checks, so a placement of another class that also lacks its
  // symbol is refused with the symbol's text.
  if (!class_is(classes, placement.tag, "InstanceInfo"))
    return refuse("native opening graphics and placement differ");
  // The caller's pair selects the rule for the graphics. With a pair the closure check replaces
  // the plain form below, including its demand for an empty m_subInstTable.
  if (nested_components) {
    if (door) return refuse("shared components are supported for native windows");
    if (auto closure = verify_window_graphics_closure(classes, *graphics, placement.fields,
                                                      *nested_components);
        !closure)
      return std::unexpected(closure.error());
  } else {
    const auto& objects = graphics->objects;
    // The size test stands before the uses of objects[2], and && stops at the first false, so a
    // shorter record is not indexed past its end.
    const bool plain = field_is_empty(root, "m_subInstTable") &&
                       is_bare_instance_graphics(classes, *graphics) && objects.size() == 3 &&
                       class_is(classes, objects[2].object.tag, "InstanceInfo") &&
                       field_element_id(objects[2].object, "m_symbolId") == *symbol;
    // drawn stays null when the graphics are not plain, since objects[2] may not exist then.
    const ArchiveValue* drawn = plain ? objects[2].object.field("m_Trf") : nullptr;
    const ArchiveValue* placed = placement.field("m_Trf");
    // Two absent transforms agree and a single absent one does not. An opening drawn at (6, 0, 0)
    // but placed at (5, 0, 0) is refused.
    const bool same_transform = (!drawn && !placed) || (drawn && placed && drawn->eq(*placed));
    if (!plain || !same_transform) return refuse("native opening graphics and placement differ");
  }
  // Exactly one of door and window is true here, so the window flag alone tells them apart.
  return HostedOpening{nested_components, wall_id, instance_id, *symbol, *type, window};
}

}  // namespace quelmar
