#pragma once

// What the room passes read from rooms, level room plans and the units
// element for drawing room tags and room colour fills. The plan topology
// (rooms, segments, circuits) and the units settings are interpreted by the
// sheet drawing and export code; until they read them themselves these
// readers keep the named fields as stored.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "quelmar/native_views/tag_symbols.hpp"
#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

// Room id -> (level id, cached circuit id).
using RoomLevels = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;

// The topology of one level's room plan, as stored.
struct RoomPlanReading {
  quelmar::FieldList fields;
};
// By level id.
using RoomPlanReadings = std::map<std::int64_t, RoomPlanReading>;

struct UnitsSettings {
  Object units;  // the "UnitsElem" root
};

// A room as a colour fill colours it.
struct RoomFillData {
  bool locationless = false;
  std::optional<std::int64_t> circuit_id;
  std::optional<std::int64_t> area_scheme_id;
  std::optional<std::int64_t> zone_scheme_id;
  std::optional<std::int64_t> level_id;
  std::optional<std::int64_t> phase_id;
  std::optional<std::int64_t> design_option_id;
  TextParameters texts;
  // The other values a colour scheme may colour by, from the room's
  // number, integer and element-id parameter sets; numbers as stored,
  // infinities and NaN included.
  std::map<std::int64_t, double> numbers;
  std::map<std::int64_t, std::int64_t> integers;
  std::map<std::int64_t, std::int64_t> element_ids;
};

// Readings of a plan topology ("m_rooms", "m_circuits", "m_segments" and the
// areas) keyed by its "m_levelId"; none when the plan names no level or
// holds no rooms.
std::optional<RoomPlanReadings> read_room_plan_topology(const Object& topology, const IdSet& rooms);
// The same readings for the boundaries of colour-filled rooms.
std::optional<RoomPlanReadings> read_room_fill_boundaries(const Object& topology,
                                                          const IdSet& rooms);
UnitsSettings read_units_settings(const Object& units_root);
std::optional<RoomFillData> read_room_fill_data(const DecodedRecord& record, const Object& root);

}  // namespace quelmar::native_sheet
