/*
 * Compares the wall's records from before and after an opening was placed, and checks the new
 * opening and its symbol in the after records. The checks run in groups: categories from the plain
 * frames, then the wall's element records, the instance and symbol, and last the graphics. A group
 * decodes its records first and returns at the first failure, so a missing or incomplete record is
 * reported with the decoder's text rather than the group's. Nothing is changed in either map, and
 * the before map is asked for the wall alone.
 */
#include "quelmar/native_openings/witness_record_validation.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

// Compares by position, so the same fields in another order count as different. The tags are
// compared as well, which lets a caller check the class of one object and know it for both.
bool fields_equal(const Object& a, const Object& b) {
  if (a.tag != b.tag || a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].name_text() != b.fields[i].name_text() ||
        !a.fields[i].value.eq(b.fields[i].value))
      return false;
  return true;
}

bool has_object_of_class(const ClassTable& classes, const DecodedRecord& record,
                         std::string_view name) {
  for (const ObjectEntry& e : record.objects)
    if (object_class_is(classes, e.object, name)) return true;
  return false;
}

bool root_is(const ClassTable& classes, const DecodedRecord& record, std::string_view name) {
  // The root may be absent, so it is tested before it is dereferenced.
  return record.root() && object_class_is(classes, *record.root(), name);
}

}  // namespace

bool instance_info_symbol_is(const ClassTable& classes, const DecodedRecord& record,
                             std::uint64_t at, std::string_view field, std::int64_t symbol) {
  // The target is an index into the record's objects. There is none unless the field points to
  // exactly one object, so the result is false for several targets as well as for none.
  const auto info = record.single_field_pointer_target(at, field);
  if (!info) return false;
  const Object& object = record.objects[*info].object;
  return object_class_is(classes, object, "InstanceInfo") &&
         field_element_id(object, "m_symbolId") == symbol;
}

bool wall_record_cut_by(const ClassTable& classes, const DecodedRecord& wall,
                        std::int64_t opening) {
  // The loop goes on after the first cut because a second one must be noticed: a wall with two
  // cuts is refused even when the first belongs to the opening.
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < wall.objects.size(); ++i) {
    if (!object_class_is(classes, wall.objects[i].object, "WallCutoutGStep")) continue;
    if (first) return false;
    first = i;
  }
  if (!first) return false;
  const Object& cut = wall.objects[*first].object;
  // Null when the cut has no such field, so the pointer is tested before its kind and value.
  // Another Int, such as 2, does not pass.
  const ArchiveValue* cut_something = cut.field("m_bCutSomething");
  return field_element_id(cut, "m_instId") == opening && cut_something &&
         cut_something->is<av::Int>() && cut_something->eq(av::Int{1});
}

RvtResult<void> validate_opening_witness_records(const ClassTable& classes,
                                                 const RawRecordMap& before,
                                                 const RawRecordMap& after,
                                                 const WitnessOpeningIds& ids) {
  const auto decode = [&](const RawRecordMap& map, std::uint32_t kind, std::int64_t id) {
    return decode_keyed_opening_record(classes, map, {kind, id});
  };
  // The instance and its symbol must share this category, so asking for a window with a door's
  // records fails in the first group.
  const std::int64_t opening_category = ids.is_window ? kWindowsCategory : kDoorsCategory;
  const struct {
    const RawRecordMap& map;
    std::int64_t id;
    std::int64_t category;
  } headers[] = {{before, ids.wall, kWallsCategory},
                 {after, ids.wall, kWallsCategory},
                 {after, ids.opening, opening_category},
                 {after, ids.symbol, opening_category}};
  // Rows are checked in order, and the text names the id of the first that fails, so a wrong wall
  // is reported before a wrong opening.
  for (const auto& h : headers) {
    auto header = decode(h.map, kPlainFrameKind, h.id);
    if (!header) return fail(header.error());
    if (record_category_id(*header) != h.category)
      return fail(refused(fmt::format("unexpected native opening category for element {}", h.id)));
  }

  auto wall_before = decode(before, kElementFrameKind, ids.wall);
  if (!wall_before) return fail(wall_before.error());
  auto wall_after = decode(after, kElementFrameKind, ids.wall);
  if (!wall_after) return fail(wall_after.error());
  // Checking the class before the change is enough, since equal roots have equal tags. Only the
  // roots must match: the cut is a separate object of the wall's record, so it can appear without
  // making them differ. It must be absent before and the single one after.
  if (!class_derives_from(classes, wall_before->root()->tag, "VWall") ||
      !fields_equal(*wall_before->root(), *wall_after->root()) ||
      has_object_of_class(classes, *wall_before, "WallCutoutGStep") ||
      !wall_record_cut_by(classes, *wall_after, ids.opening))
    return fail(refused("expected an uncut native wall and its single reciprocal cut"));

  auto instance = decode(after, kElementFrameKind, ids.opening);
  if (!instance) return fail(instance.error());
  auto symbol = decode(after, kElementFrameKind, ids.symbol);
  if (!symbol) return fail(symbol.error());
  {
    const Object& root = *instance->root();
    const auto spec = instance->single_field_pointer_target(0, "m_oFamInstSpec");
    // The ids are read from the objects themselves as well, because a map key doesn't show what
    // its record says. The spec pointer is tested before it is used as an index, so the order of
    // these conditions matters.
    const bool ok = object_class_is(classes, root, "FamilyInstance") &&
                    field_element_id(root, "m_id") == ids.opening &&
                    field_element_id(root, "m_hostId") == ids.wall &&
                    instance_info_symbol_is(classes, *instance, 0, "m_pInstanceInfo", ids.symbol) &&
                    spec &&
                    object_class_is(classes, instance->objects[*spec].object,
                                    ids.is_window ? "FamInstWindow" : "FamInstDoor") &&
                    root_is(classes, *symbol, "FamilySymbol") &&
                    field_element_id(*symbol->root(), "m_id") == ids.symbol;
    if (!ok) return fail(refused("native opening instance, host or family symbol differ"));
  }

  auto drawn = decode(after, kGraphicsFrameKind, ids.opening);
  if (!drawn) return fail(drawn.error());
  auto symbol_drawn = decode(after, kGraphicsFrameKind, ids.symbol);
  if (!symbol_drawn) return fail(symbol_drawn.error());
  auto wall_drawn_before = decode(before, kGraphicsFrameKind, ids.wall);
  if (!wall_drawn_before) return fail(wall_drawn_before.error());
  auto wall_drawn_after = decode(after, kGraphicsFrameKind, ids.wall);
  if (!wall_drawn_after) return fail(wall_drawn_after.error());
  // The opening's drawing must have exactly one node below its root, and the symbol is then looked
  // up from that node, not from the root as in the element record.
  const auto instance_node = drawn->single_field_pointer_target(0, "m_subNodes");
  // The symbol's own drawing may have several nodes but not none. The wall's drawing must hold
  // more objects than before, so an equal count is refused, and an edge loop must be among them
  // afterwards; whether one was there before is not asked.
  const bool drawn_ok =
      root_is(classes, *drawn, "GElement") && instance_node &&
      object_class_is(classes, drawn->objects[*instance_node].object, "GInstance") &&
      instance_info_symbol_is(classes, *drawn, *instance_node, "m_instanceInfo", ids.symbol) &&
      root_is(classes, *symbol_drawn, "GElement") &&
      !symbol_drawn->field_pointer_targets(0, "m_subNodes").empty() &&
      root_is(classes, *wall_drawn_after, "GElement") &&
      root_is(classes, *wall_drawn_before, "GElement") &&
      wall_drawn_before->objects.size() < wall_drawn_after->objects.size() &&
      has_object_of_class(classes, *wall_drawn_after, "EdgeLoop");
  if (!drawn_ok) return fail(refused("expected native family and cut wall graphics"));
  return {};
}

}  // namespace quelmar
