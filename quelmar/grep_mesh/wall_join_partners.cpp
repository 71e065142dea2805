#include "quelmar/grep_mesh/wall_join_partners.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/native_records/wall_joins.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

std::optional<std::int64_t> join_entry_element(const ArchiveValue& item) {
  if (auto id = element_id_of_value(item)) return id;
  const auto* entry = item.get_if<av::Obj>();
  return entry ? field_element_id(*entry, "m_elemId") : std::nullopt;
}

bool join_info_partners(std::int64_t own, const Object& join_info,
                        std::set<std::int64_t>& partners) {
  const ArchiveValue* info = join_info.field("m_info");
  std::vector<std::int64_t> ids;
  ids.reserve(list_item_count(info).value_or(0));
  bool read = true;
  const bool listed = for_each_list_item(info, [&](const ArchiveValue& item) {
    const auto id = join_entry_element(item);
    if (id) ids.push_back(*id);
    read = id.has_value();
    return read;
  });
  if (!listed || !read) return false;
  if (std::find(ids.begin(), ids.end(), own) == ids.end()) return true;
  for (const std::int64_t id : ids)
    if (id > 0 && id != own) partners.insert(id);
  return true;
}

namespace {

// The objects the items of a side-join list point at, in item order: a
// reference leads to the object of its slot; an owning pointer to the
// object it owns, found by the pointer's place among the owner's pointers,
// since Revit writes side joins as owned objects without an index of their
// own (slot lookup finds none of them). None when an item is neither, or
// its object was not decoded.
std::optional<std::vector<const Object*>> side_join_objects(const DecodedRecord& record,
                                                            std::uint64_t owner,
                                                            const ObjectField& field) {
  const auto* list = field.value.get_if<av::List>();
  if (!list || owner >= record.objects.size() || owner >= record.pointer_targets.size())
    return std::nullopt;
  const PositionList& targets = record.pointer_targets[owner];
  std::size_t next = 0;  // the owner's pointers before the field, then its own
  for (const ObjectField& f : record.objects[owner].object.fields) {
    if (&f == &field) break;
    next += f.value.count_pointers();
  }
  std::vector<const Object*> out;
  out.reserve(list->items.size());
  for (const ArchiveValue& item : list->items) {
    std::optional<std::uint64_t> position;
    if (const auto* ptr = item.get_if<av::Ptr>()) {
      if (ptr->index != 0 && next < targets.size() && targets[next] != kNoPosition)
        position = targets[next];
      next += ptr->index != 0 ? 1 : 0;
    } else if (const auto* ref = item.get_if<av::Ref>()) {
      position = record.slot_position(ref->index);
    }
    const Object* object = position ? object_at(record, *position) : nullptr;
    if (!object) return std::nullopt;
    out.push_back(object);
  }
  return out;
}

// The last field of the name, as `Object::field` reads it.
const ObjectField* last_named(const Object& object, std::string_view name) {
  const ObjectField* found = nullptr;
  for (const ObjectField& f : object.fields)
    if (f.name_text() == name) found = &f;
  return found;
}

}  // namespace

std::optional<std::set<std::int64_t>> wall_join_partners(const ClassTable& classes,
                                                         const DecodedRecord& record,
                                                         std::int64_t wall_id) {
  const Object* root = record.root();
  if (!root || !is_wall_class(classes, root->tag)) return std::nullopt;
  if (field_element_id(*root, "m_id") != wall_id) return std::nullopt;
  const auto driver = single_target(record, 0, "m_pCurveDriver");
  if (!driver) return std::nullopt;
  const Object& curve_driver = record.objects[*driver].object;
  const ArchiveValue* joins_value = curve_driver.field("m_controlJoinsSet");
  const auto* joins = joins_value ? joins_value->get_if<av::List>() : nullptr;
  // Real walls keep their side joins beside the control joins, on the
  // driver; a root that carries them itself is read as well.
  std::uint64_t sides_owner = *driver;
  const ObjectField* sides_field = last_named(curve_driver, "m_sideJoins");
  if (!sides_field) {
    sides_owner = 0;
    sides_field = last_named(*root, "m_sideJoins");
  }
  const auto sides =
      sides_field ? side_join_objects(record, sides_owner, *sides_field) : std::nullopt;
  if (!joins || !sides) return std::nullopt;

  std::set<std::int64_t> partners;
  for (const ArchiveValue& entry : joins->items) {
    const auto* join = entry.get_if<av::Obj>();
    const ArchiveValue* info_value = join ? join->field("m_JoinInfo") : nullptr;
    const auto* info = info_value ? info_value->get_if<av::Obj>() : nullptr;
    if (!info || !join_info_partners(wall_id, *info, partners)) return std::nullopt;
  }
  for (const Object* side : *sides)
    if (!join_info_partners(wall_id, *side, partners)) return std::nullopt;
  const auto clean_pair = classes.tag_of("CleanPairGStep");
  if (clean_pair) {
    for (const ObjectEntry& entry : record.objects) {
      if (entry.object.tag != *clean_pair) continue;
      const ArchiveValue* nothing = entry.object.field("m_doNothing");
      if (!nothing || !nothing->eq(av::Bool{false})) continue;
      const auto other = field_element_id(entry.object, "m_otherId");
      if (other && *other > 0 && *other != wall_id) partners.insert(*other);
    }
  }
  return partners;
}

RvtResult<std::map<std::int64_t, std::set<std::int64_t>>> collect_wall_join_partners(
    const RvtFile& file, const std::set<std::int64_t>& walls) {
  std::map<std::int64_t, std::set<std::int64_t>> joins;
  if (walls.empty()) return joins;
  auto table = class_table(file);
  if (!table) return fail(table.error());
  std::set<std::int64_t> seen;
  WallJoinContext<std::set<std::int64_t>> ctx{element_id_width(**table), walls, seen, **table,
                                              wall_join_partners,        joins};
  // Only the current copy of a wall a later save stored again is read: the
  // older one would otherwise count as a second record of the wall.
  auto scanned = scan_live_records(
      file, ctx.id_width, kElementFrameKind,
      [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) -> RvtResult<bool> {
        auto outcome = visit_wall_join_records(ctx, run, spans);
        if (outcome.is_error()) return fail(outcome.error());
        return false;
      });
  if (!scanned) return fail(scanned.error());
  return joins;
}

}  // namespace quelmar
