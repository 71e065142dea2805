/*
 * Turns decoded room, room plan and units objects into the plain structures that the room passes
 * store. Plan topologies and units are kept as raw fields, while a room is taken apart into ids,
 * texts and parameter values. Nothing is kept between calls, and a missing required field is
 * reported as an empty optional.
 */
#include "quelmar/native_views/room_readings.hpp"

#include <string_view>

namespace quelmar::native_sheet {

namespace {

constexpr std::string_view kTopologyFields[] = {
    "m_rooms",      "m_circuits",         "m_segments",    "m_area",
    "m_components", "m_enclosingCircuit", "m_outerCircuit"};

std::optional<RoomPlanReadings> read_plan(const Object& topology) {
  const auto level = field_element_id(topology, "m_levelId");
  // A level id is required because it becomes the key of the reading. For "m_rooms" the test is
  // just that the field is present; an empty list still passes.
  if (!level || !topology.field("m_rooms")) return std::nullopt;
  RoomPlanReading reading;
  // The outer loop runs over the topology, so fields keep their stored order. Names in the table
  // are distinct, so a field is copied at most once.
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
  // `rooms` acts as a switch here: with no rooms wanted nothing is read, but otherwise the plan is
  // kept whole, not cut down to those rooms.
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
  // A flag that is absent or not a Bool leaves `locationless` false.
  if (const quelmar::ArchiveValue* flag = root.field("m_bIsLocationless"))
    if (const auto* value = flag->get_if<quelmar::av::Bool>()) room.locationless = value->value;
  room.circuit_id = field_element_id(root, "m_cachedCircuitId");
  room.area_scheme_id = field_element_id(root, "m_areaSchemeId");
  room.zone_scheme_id = field_element_id(root, "m_zoneSchemeId");
  room.level_id = field_element_id(root, "m_levelId");
  room.phase_id = field_element_id(root, "m_phaseId");
  room.design_option_id = field_element_id(root, "m_designOptionId");
  room.texts = read_element_texts(record, root).texts;
  // Each set's "m_paramSet" list of (parameter id, value) objects; a value
  // of another kind than the set's is passed over.
  const auto each_entry = [&](std::string_view set_field, auto&& take) {
    const Object* set = single_pointed_object(record, 0, set_field);
    const quelmar::ArchiveValue* params = set ? set->field("m_paramSet") : nullptr;
    const auto* list = params ? params->get_if<quelmar::av::List>() : nullptr;
    if (!list) return;
    for (const quelmar::ArchiveValue& item : list->items) {
      const auto* entry = item.get_if<quelmar::av::Obj>();
      const auto param = entry ? field_element_id(*entry, "m_paramId") : std::nullopt;
      const quelmar::ArchiveValue* value = entry ? entry->field("m_value") : nullptr;
      if (param && value) take(*param, *value);
    }
  };
  each_entry("m_pParamValueSetDouble", [&](std::int64_t param, const quelmar::ArchiveValue& v) {
    // If a parameter occurs twice in a set, the later value wins.
    if (const auto number = number_of(v)) room.numbers.insert_or_assign(param, *number);
  });
  each_entry("m_pParamValueSetInt", [&](std::int64_t param, const quelmar::ArchiveValue& v) {
    if (const auto* number = v.get_if<quelmar::av::Int>())
      room.integers.insert_or_assign(param, number->value);
  });
  each_entry("m_pParamValueSetElementId", [&](std::int64_t param, const quelmar::ArchiveValue& v) {
    if (const auto id = element_id_of_value(v)) room.element_ids.insert_or_assign(param, *id);
  });
  // A room that names no level cannot be placed on any plan.
  if (!room.level_id) return std::nullopt;
  return room;
}

}  // namespace quelmar::native_sheet
