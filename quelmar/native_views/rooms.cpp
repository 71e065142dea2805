/*
 * Two passes over the records of a batch gather what room tags and room colour fills need. Both
 * send a span through `accept`, which sorts it by class and decodes it, and then store the result
 * by room id or level id in the caller's context. The plan pass also takes the units element; the
 * fill pass leaves it out.
 */
#include "quelmar/native_views/rooms.hpp"

namespace quelmar::native_sheet {

namespace {

enum class RoomClass { Room, LevelRoomPlan, Units };

// The record's class when the pass wants it, decoded and tested: complete,
// the root naming the span's id, and project level.
struct AcceptedRecord {
  RoomClass kind;
  DecodedRecord record;
};

// Class and id are checked on the span first, so that decoding is spent on few records. Rooms must
// be in `rooms`, whereas level plans and units are chosen by class alone.
std::optional<AcceptedRecord> accept(const ClassTable& classes, const IdSet& rooms,
                                     const FileIdSet& file_ids, bool with_units, RunBytes batch,
                                     const RecordSpan& span) {
  const auto tag = span_class_tag(batch, span);
  const std::string* name = tag ? class_name_of(classes, *tag) : nullptr;
  if (!name) return std::nullopt;
  const std::int64_t id = span_id(span);
  RoomClass kind;
  if (*name == "RoomElem" && rooms.contains(id)) {
    kind = RoomClass::Room;
  } else if (*name == "LevelRoomPlan") {
    kind = RoomClass::LevelRoomPlan;
  } else if (with_units && *name == "UnitsElem") {
    kind = RoomClass::Units;
  } else {
    return std::nullopt;
  }
  // This applies to all three kinds, so a plan or units record whose id is not in the file's id
  // set is dropped too.
  if (!file_ids.contains(id)) return std::nullopt;
  DecodedRecord record = decode_span(classes, batch, span);
  if (!record.complete()) return std::nullopt;
  const Object* root = identified_root(record, id);
  if (!root || !is_project_level(*root)) return std::nullopt;
  // `root` points into the local record and is not handed out; callers ask the moved record for
  // its root again.
  return AcceptedRecord{kind, std::move(record)};
}

void store_room_level(RoomLevels& room_levels, std::int64_t id, const Object& root) {
  const auto level = field_element_id(root, "m_levelId");
  const auto circuit = field_element_id(root, "m_cachedCircuitId");
  // Both ids are needed for the pair, so a room lacking either one gets no entry, and an entry
  // from an earlier copy stays as it was.
  if (level && circuit) room_levels.insert_or_assign(id, std::pair{*level, *circuit});
}

// The one object "m_planTopology" points to; null for none or several.
const Object* plan_topology(const DecodedRecord& record) {
  const auto targets = record.field_pointer_targets(0, "m_planTopology");
  return targets.size() == 1 ? object_at(record, targets.front()) : nullptr;
}

void add_readings(RoomPlanReadings& into, std::optional<RoomPlanReadings> readings) {
  if (!readings) return;
  // A level that is read again has its whole reading replaced; fields of the two are not merged.
  for (auto& [key, reading] : *readings) into.insert_or_assign(key, std::move(reading));
}

}  // namespace

void visit_room_plan_records(RoomPlanContext& context, RunBytes batch) {
  visit_room_plan_records(context, batch, batch_records(batch, context.id_width));
}

void visit_room_plan_records(RoomPlanContext& context, RunBytes batch,
                             std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    auto accepted = accept(context.classes, context.rooms, context.file_ids, true, batch, span);
    if (!accepted) continue;
    // The reference points into `accepted`, so it is valid for this turn of the loop and must not
    // be stored.
    const Object& root = *accepted->record.root();
    switch (accepted->kind) {
      case RoomClass::Room: store_room_level(context.room_levels, span_id(span), root); break;
      case RoomClass::LevelRoomPlan:
        if (const Object* topology = plan_topology(accepted->record))
          add_readings(context.topology, read_room_plan_topology(*topology, context.rooms));
        break;
      // With several units records, the last one accepted stays in the context.
      case RoomClass::Units: context.units = read_units_settings(root); break;
    }
  }
}

void visit_room_fill_records(RoomFillContext& context, RunBytes batch) {
  visit_room_fill_records(context, batch, batch_records(batch, context.id_width));
}

void visit_room_fill_records(RoomFillContext& context, RunBytes batch,
                             std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    auto accepted = accept(context.classes, context.rooms, context.file_ids, false, batch, span);
    if (!accepted) continue;
    const Object& root = *accepted->record.root();
    if (accepted->kind == RoomClass::Room) {
      // With units switched off, `accept` yields just rooms and level plans, so the branch below
      // can take the record for a plan without testing its kind.
      store_room_level(context.room_levels, span_id(span), root);
    } else if (const Object* topology = plan_topology(accepted->record)) {
      add_readings(context.boundaries, read_room_fill_boundaries(*topology, context.rooms));
    }
  }
}

}  // namespace quelmar::native_sheet
