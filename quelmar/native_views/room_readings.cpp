#include "quelmar/native_views/room_readings.hpp"

#include <string_view>

namespace quelmar::native_sheet {

namespace {

constexpr std::string_view kTopologyFields[] = {
    "m_rooms",      "m_circuits",         "m_segments",    "m_area",
    "m_components", "m_enclosingCircuit", "m_outerCircuit"};

std::optional<RoomPlanReadings> read_plan(const Object& topology) {
  const auto level = field_element_id(topology, "m_levelId");
  if (!level || !topology.field("m_rooms")) return std::nullopt;
  RoomPlanReading reading;
  for (const quelmar::ObjectField& field : topology.fields)
    for (const std::string_view name : kTopologyFields)
      if (field.name_text() == name) reading.fields.push_back(field);
  RoomPlanReadings out;
  out.emplace(*level, std::move(reading));
  return out;
}

}  // namespace

std::optional<RoomPlanReadings> read_room_plan_topology(const Object& topology,
                                                        const IdSet& rooms) {
  if (rooms.empty()) return std::nullopt;
  return read_plan(topology);
}

std::optional<RoomPlanReadings> read_room_fill_boundaries(const Object& topology,
                                                          const IdSet& rooms) {
  if (rooms.empty()) return std::nullopt;
  return read_plan(topology);
}

UnitsSettings read_units_settings(const Object& units_root) { return UnitsSettings{units_root}; }

std::optional<RoomFillData> read_room_fill_data(const DecodedRecord& record, const Object& root) {
  RoomFillData room;
  if (const quelmar::ArchiveValue* flag = root.field("m_bIsLocationless"))
    if (const auto* value = flag->get_if<quelmar::av::Bool>()) room.locationless = value->value;
  room.circuit_id = field_element_id(root, "m_cachedCircuitId");
  room.area_scheme_id = field_element_id(root, "m_areaSchemeId");
  room.zone_scheme_id = field_element_id(root, "m_zoneSchemeId");
  room.level_id = field_element_id(root, "m_levelId");
  room.phase_id = field_element_id(root, "m_phaseId");
  room.design_option_id = field_element_id(root, "m_designOptionId");
  room.texts = read_element_texts(record, root).texts;
  // A room that names no level cannot be placed on any plan.
  if (!room.level_id) return std::nullopt;
  return room;
}

}  // namespace quelmar::native_sheet
