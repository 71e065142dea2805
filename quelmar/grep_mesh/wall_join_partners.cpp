#include "quelmar/grep_mesh/wall_join_partners.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/live_record_scan.hpp"
#include "quelmar/native_records/wall_joins.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

bool join_info_partners(std::int64_t own, const Object& join_info,
                        std::set<std::int64_t>& partners) {
  const ArchiveValue* info = join_info.field("m_info");
  const auto* list = info ? info->get_if<av::List>() : nullptr;
  if (!list) return false;
  std::vector<std::int64_t> ids;
  ids.reserve(list->items.size());
  for (const ArchiveValue& item : list->items) {
    // Real join infos list join entries ({m_elemId, m_joinedEnd,
    // m_bTangent}) rather than bare ids: the entry's element counts.
    const auto* entry = item.get_if<av::Obj>();
    auto id = element_id_of_value(item);
    if (!id && entry) id = field_element_id(*entry, "m_elemId");
    if (!id) return false;
    ids.push_back(*id);
  }
  if (std::find(ids.begin(), ids.end(), own) == ids.end()) return true;
  for (const std::int64_t id : ids)
    if (id > 0 && id != own) partners.insert(id);
  return true;
}

namespace {

// The object a side-join item points at, by owning pointer or reference.
const Object* pointed_by(const DecodedRecord& record, const ArchiveValue& item) {
  std::uint32_t index = 0;
  if (const auto* ptr = item.get_if<av::Ptr>()) {
    index = ptr->index;
  } else if (const auto* ref = item.get_if<av::Ref>()) {
    index = ref->index;
  } else {
    return nullptr;
  }
  const auto position = record.slot_position(index);
  return position ? object_at(record, *position) : nullptr;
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
  const ArchiveValue* sides_value = curve_driver.field("m_sideJoins");
  if (!sides_value) sides_value = root->field("m_sideJoins");
  const auto* sides = sides_value ? sides_value->get_if<av::List>() : nullptr;
  if (!joins || !sides) return std::nullopt;

  std::set<std::int64_t> partners;
  for (const ArchiveValue& entry : joins->items) {
    const auto* join = entry.get_if<av::Obj>();
    const ArchiveValue* info_value = join ? join->field("m_JoinInfo") : nullptr;
    const auto* info = info_value ? info_value->get_if<av::Obj>() : nullptr;
    if (!info || !join_info_partners(wall_id, *info, partners)) return std::nullopt;
  }
  for (const ArchiveValue& item : sides->items) {
    const Object* side = pointed_by(record, item);
    if (!side || !join_info_partners(wall_id, *side, partners)) return std::nullopt;
  }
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
