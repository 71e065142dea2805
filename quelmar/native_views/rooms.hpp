#pragma once

// The room passes of the sheet reader: the levels and circuits of the rooms
// that tags point to, the topology of the level room plans and the project
// units (for tags), and the same rooms with their plan boundaries (for
// colour fills). Only project-level records that decoded completely count.

#include <cstdint>
#include <optional>
#include <span>

#include "quelmar/native_views/room_readings.hpp"
#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

struct RoomPlanContext {
  unsigned id_width;
  const ClassTable& classes;
  const IdSet& rooms;
  const FileIdSet& file_ids;
  std::optional<UnitsSettings>& units;
  RoomPlanReadings& topology;
  RoomLevels& room_levels;
};

struct RoomFillContext {
  unsigned id_width;
  const ClassTable& classes;
  const IdSet& rooms;
  const FileIdSet& file_ids;
  RoomPlanReadings& boundaries;
  RoomLevels& room_levels;
};

void visit_room_plan_records(RoomPlanContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_room_plan_records(RoomPlanContext& context, RunBytes batch,
                             std::span<const RecordSpan> records);
void visit_room_fill_records(RoomFillContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_room_fill_records(RoomFillContext& context, RunBytes batch,
                             std::span<const RecordSpan> records);

}  // namespace quelmar::native_sheet
