/*
 * Works out room areas and boundaries from what the file stores, by joining two kinds of record. A
 * room record names its level and its circuit; a level's plan topology lists rooms, circuits with
 * areas, and the components that cut holes in them. One walk over all partitions fills a
 * RoomAreaContext, and the join runs only afterwards, because a room and its topology may come in
 * any order. The collect functions at the end choose what the walk gathers and return an empty
 * result when it fails.
 */
#include "quelmar/visitors/room_areas.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// Gives null both for a missing field and for one that is no list, so callers need one test. The
// pointer refers into the object and lives no longer than it does.
const ListItems* list_field(const Object& o, std::string_view name) {
  const ArchiveValue* v = o.field(name);
  const auto* list = v ? v->get_if<av::List>() : nullptr;
  return list ? &list->items : nullptr;
}

// Accepts the integer and both float forms and widens them to double. NaN and infinity are refused
// here, so later sums and comparisons see finite input.
std::optional<double> finite_number(const ArchiveValue* v) {
  if (!v) return std::nullopt;
  std::optional<double> n;
  if (const auto* i = v->get_if<av::Int>()) n = static_cast<double>(i->value);
  if (const auto* f = v->get_if<av::F32>()) n = static_cast<double>(f->value);
  if (const auto* d = v->get_if<av::F64>()) n = d->value;
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

// Holds what the walk looks for and what it has found so far. It is filled by position in
// walk_room_records, so a new or moved member needs the same change there.
struct RoomAreaContext {
  const ClassTable& classes;
  unsigned id_width;
  const std::set<std::int64_t>& rooms;
  const ElementIdSet& element_ids;
  std::optional<std::uint16_t> room_tag, plan_tag, units_tag;
  // Only when the stored rooms are collected: the boundary segments of the
  // level topologies and the curves that are room separation lines.
  std::optional<std::uint16_t> curve_tag;
  bool with_segments = false;
  std::map<std::int64_t, RoomPlacement> placements;
  std::vector<PlanTopologyAreas> topologies;
  std::optional<AreaFormat> area_format;
  std::map<std::int64_t, StoredRoomPoint> points;
  std::vector<StoredBoundarySegment> segments;
  std::set<std::int64_t> separation_lines;
  // Of a record stored in more than one partition only the current copy
  // counts: a level's topology read twice would list each room twice.
  std::shared_ptr<const LiveCopies> copies;
  // The partition stream being scanned, set before each scan because telling an older copy of a
  // record depends on it.
  std::string_view stream;

  // Sorts one batch of records into the containers. The tests go from the record head to the
  // decoded content, so most unrelated records are dropped before they are decoded.
  void visit(RunBytes run) {
    for (const RecordSpan& span : batch_records(run, id_width)) {
      const auto tag = span_class_tag(run, span);
      if (!tag || *tag < kFirstClassTag) continue;
      // The tag holds a value here, so it never equals an empty one. Leaving units_tag or
      // curve_tag empty is therefore what switches those records off.
      const bool room = tag == room_tag, plan = tag == plan_tag, units = tag == units_tag;
      const bool curve = tag == curve_tag;
      if (!room && !plan && !units && !curve) continue;
      const std::int64_t id = span_id(span);
      if (!element_ids.contains(id) || (room && !rooms.contains(id))) continue;
      if (copies && copies->older_copy(span.id, kElementFrameKind, stream)) continue;
      const DecodedRecord record = decode_span(classes, run, span);
      // A record that was not decoded to its end is skipped on its own and does not fail the walk.
      if (!decoded_whole(record, span)) continue;
      const Object* root = identified_root(record, id);
      if (!root || !is_project_level(*root)) continue;
      if (curve) {
        const ArchiveValue* separation = root->field("m_areaSeparation");
        const auto* flag = separation ? separation->get_if<av::Bool>() : nullptr;
        if (flag && flag->value) separation_lines.insert(id);
      } else if (room) {
        const ArchiveValue* level = root->field("m_levelId");
        const ArchiveValue* circuit = root->field("m_cachedCircuitId");
        const auto l = level ? element_id_of_value(*level) : std::nullopt;
        // Without a level the room gets neither a point nor a placement. Without a circuit it
        // still gets its point, so every id in placements is also in points.
        if (!l) continue;
        const std::int64_t level_id = l.value();
        if (const auto c = circuit ? element_id_of_value(*circuit) : std::nullopt)
          placements[id] = {level_id, *c};
        points[id] = read_stored_room_point(*root, level_id);
      } else if (plan) {
        // Segments are taken only from a topology whose areas could be read, so one that lists no
        // wanted room adds neither.
        if (const Object* topology = single_pointed_object(record, 0, "m_planTopology"))
          if (auto areas = read_plan_topology_areas(*topology, rooms)) {
            if (with_segments)
              for (StoredBoundarySegment& segment :
                   read_topology_segments(*topology, areas->level_id))
                segments.push_back(std::move(segment));
            topologies.push_back(std::move(*areas));
          }
      } else {
        // If more than one units record gets this far, the last one visited wins.
        area_format = read_area_format(*root);
      }
    }
  }
};

}  // namespace

namespace {

// Exactly two finite coordinates make a point; a list of three is refused, not shortened.
std::optional<std::array<double, 2>> read_plan_point(const ArchiveValue& value) {
  const auto* pair = value.get_if<av::List>();
  if (!pair || pair->items.size() != 2) return std::nullopt;
  const auto x = finite_number(&pair->items[0]);
  const auto y = finite_number(&pair->items[1]);
  if (!x || !y) return std::nullopt;
  return std::array{*x, *y};
}

// Takes a null object, so that lookups through nested fields can be chained without a test at each
// step.
std::optional<std::int64_t> id_field(const Object* o, std::string_view name) {
  const ArchiveValue* v = o ? o->field(name) : nullptr;
  return v ? element_id_of_value(*v) : std::nullopt;
}

}  // namespace

// A flag that is missing or no boolean counts as false, so such a room is treated as having a
// location.
StoredRoomPoint read_stored_room_point(const Object& room_root, std::int64_t level_id) {
  StoredRoomPoint out;
  out.level_id = level_id;
  const ArchiveValue* locationless = room_root.field("m_bIsLocationless");
  const auto* flag = locationless ? locationless->get_if<av::Bool>() : nullptr;
  out.locationless = flag && flag->value;
  // Leaving here keeps point_ft empty, so a stored point is never reported for a locationless
  // room.
  if (out.locationless) return out;
  if (const ArchiveValue* point = room_root.field("m_point"))
    out.point_ft = read_plan_point(*point);
  return out;
}

// Reads each segment on its own: one that lacks an id or a usable line is left out and the others
// are kept. This differs from read_plan_topology_areas, where one bad entry rejects the whole
// topology.
std::vector<StoredBoundarySegment> read_topology_segments(const Object& topology,
                                                          std::int64_t level_id) {
  std::vector<StoredBoundarySegment> out;
  const auto* items = list_field(topology, "m_segments");
  if (!items) return out;
  for (const ArchiveValue& item : *items) {
    const auto* segment = item.get_if<av::Obj>();
    const ArchiveValue* key_value = segment ? segment->field("m_key") : nullptr;
    const ArchiveValue* info_value = segment ? segment->field("m_info") : nullptr;
    const auto* key = key_value ? key_value->get_if<av::Obj>() : nullptr;
    const auto* info = info_value ? info_value->get_if<av::Obj>() : nullptr;
    const ArchiveValue* item_value = key ? key->field("m_item") : nullptr;
    const auto* host = item_value ? item_value->get_if<av::Obj>() : nullptr;
    const auto host_id = id_field(host, "m_linkInstOrHostId");
    const auto link = id_field(host, "m_linkRef");
    const auto* points = info ? list_field(*info, "m_points") : nullptr;
    if (!host_id || !link || !points || points->size() < 2) continue;
    // A link id of 0 or more marks a segment that comes from a linked model; a negative one marks
    // an element of this file.
    StoredBoundarySegment read{*host_id, *link >= 0, level_id, {}};
    for (const ArchiveValue& p : *points)
      if (const auto point = read_plan_point(p)) read.points_ft.push_back(*point);
    // Every point must have been readable. If one of three is lost, the two left would draw a
    // different line, so the segment is dropped.
    if (read.points_ft.size() == points->size()) out.push_back(std::move(read));
  }
  return out;
}

// All or nothing: a missing list, a bad entry or an unknown circuit gives none, because an area
// with a hole left out would be too large and look valid. Circuits must be read before components,
// which look them up by id.
std::optional<PlanTopologyAreas> read_plan_topology_areas(const Object& topology,
                                                          const std::set<std::int64_t>& rooms) {
  const auto* room_list = list_field(topology, "m_rooms");
  if (!room_list) return std::nullopt;
  PlanTopologyAreas out;
  for (const ArchiveValue& item : *room_list)
    if (const auto id = element_id_of_value(item); id && rooms.contains(*id))
      out.rooms.push_back(*id);
  if (out.rooms.empty()) return std::nullopt;
  const auto* circuits = list_field(topology, "m_circuits");
  if (!circuits) return std::nullopt;
  for (const ArchiveValue& item : *circuits) {
    const auto* circuit = item.get_if<av::Obj>();
    if (!circuit) return std::nullopt;
    const auto area = finite_number(circuit->field("m_area"));
    const ArchiveValue* id_value = circuit->field("m_id");
    const auto id = id_value ? element_id_of_value(*id_value) : std::nullopt;
    // The emplace fails on a circuit id that is already there, so two circuits with one id reject
    // the topology instead of one area being picked.
    if (!area || !id || !out.circuit_areas.emplace(*id, *area).second) return std::nullopt;
  }
  const auto* components = list_field(topology, "m_components");
  if (!components) return std::nullopt;
  for (const ArchiveValue& item : *components) {
    const auto* component = item.get_if<av::Obj>();
    if (!component) return std::nullopt;
    const ArchiveValue* enclosing_value = component->field("m_enclosingCircuit");
    const ArchiveValue* outer_value = component->field("m_outerCircuit");
    const auto enclosing = enclosing_value ? element_id_of_value(*enclosing_value) : std::nullopt;
    // A negative enclosing id means that no circuit surrounds this component, so there is nothing
    // to subtract and its outer circuit is not needed. An enclosing id that cannot be read is
    // different and rejects the topology below.
    if (enclosing && *enclosing < 0) continue;
    const auto outer = outer_value ? element_id_of_value(*outer_value) : std::nullopt;
    if (!enclosing || !outer) return std::nullopt;
    const auto hole = out.circuit_areas.find(*outer);
    const auto into = out.circuit_areas.find(*enclosing);
    // A hole is stored with an area of 0 or less; it reduces its enclosing circuit.
    if (hole == out.circuit_areas.end() || hole->second > 0 || into == out.circuit_areas.end())
      return std::nullopt;
    // The hole's area is negative, so adding it subtracts: a circuit of 200 around a hole of -30
    // ends at 170. Several holes in one circuit add up.
    into->second += hole->second;
  }
  const ArchiveValue* level = topology.field("m_levelId");
  const auto level_id = level ? element_id_of_value(*level) : std::nullopt;
  if (!level_id) return std::nullopt;
  out.level_id = *level_id;
  return out;
}

// Gives each room the area of its circuit, looked up in the topology of the room's own level,
// since a circuit id is only resolved within one topology. Rooms that cannot be matched are absent
// from the result, not listed with 0.
std::map<std::int64_t, double> join_room_areas(
    const std::vector<PlanTopologyAreas>& topologies,
    const std::map<std::int64_t, RoomPlacement>& placements) {
  std::map<std::int64_t, double> areas;
  std::set<std::int64_t> seen;
  for (const PlanTopologyAreas& topology : topologies) {
    for (const std::int64_t room : topology.rooms) {
      const auto placement = placements.find(room);
      if (placement == placements.end() || placement->second.level_id != topology.level_id)
        continue;
      // A room listed twice for its level is ambiguous, so its area is taken back. It stays in
      // seen, so a third listing cannot bring the area in again.
      if (!seen.insert(room).second) {
        areas.erase(room);
        continue;
      }
      const auto area = topology.circuit_areas.find(placement->second.circuit_id);
      // Holes may have brought the area to 0 or below, and such a room gets no area.
      if (area != topology.circuit_areas.end() && area->second > 0 && std::isfinite(area->second))
        areas[room] = area->second;
    }
  }
  return areas;
}

namespace {

// The rooms' records and their levels' topologies, and the area format when
// `with_units`; none when the class table, the element-id set or a
// partition cannot be read.
enum class RoomWalk { Circuits, WithUnits, WithBoundaries };

// Gathers everything in a single pass over the partitions. The context keeps a reference to rooms,
// so the set must outlive it.
std::optional<RoomAreaContext> walk_room_records(const RvtFile& file,
                                                 const std::set<std::int64_t>& rooms,
                                                 RoomWalk wants) {
  const bool with_units = wants == RoomWalk::WithUnits;
  if (rooms.empty()) return std::nullopt;
  auto classes = class_table(file);
  auto ids = element_id_set(file);
  if (!classes || !ids) return std::nullopt;
  const ClassTable& table = **classes;
  RoomAreaContext context{
      table,
      element_id_width(table),
      rooms,
      **ids,
      table.tag_of("RoomElem"),
      table.tag_of("LevelRoomPlan"),
      with_units ? table.tag_of("UnitsElem") : std::nullopt,
      wants == RoomWalk::WithBoundaries ? table.tag_of("CurveElem") : std::nullopt,
      wants == RoomWalk::WithBoundaries,
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      {}};
  // If the current copies cannot be determined, copies stays null and the walk goes on without
  // leaving out older ones.
  if (auto copies = current_copies(file)) context.copies = std::move(*copies);
  const auto walked = walk_partition_streams(
      file, context.id_width,
      [&context](const RvtFile& f, std::string_view stream, unsigned width) {
        context.stream = stream;
        return scan_partitions_with<bool>(f, stream, width, [&context](RunBytes run) {
          context.visit(run);
          // Never reporting a find keeps the scan going to the end of the stream, as wanted
          // records may be anywhere.
          return ScanOutcome<bool>::not_found();
        });
      },
      WalkPolicy::StopOnError);
  // What was gathered before an error is thrown away, so callers never take part of the rooms for
  // all of them.
  if (!walked) return std::nullopt;
  return context;
}

}  // namespace

// Hands out the raw halves of the join, for callers that need circuits and not only areas. Empty
// halves can also mean that the file could not be read.
RoomCircuits collect_room_circuits(const RvtFile& file, const std::set<std::int64_t>& rooms) {
  auto context = walk_room_records(file, rooms, RoomWalk::Circuits);
  if (!context) return {};
  return {std::move(context->placements), std::move(context->topologies)};
}

RoomAreas collect_room_areas(const RvtFile& file, const std::set<std::int64_t>& rooms) {
  auto context = walk_room_records(file, rooms, RoomWalk::WithUnits);
  if (!context) return {};
  RoomAreas out;
  out.areas = join_room_areas(context->topologies, context->placements);
  out.area_format = std::move(context->area_format);
  return out;
}

StoredRooms collect_stored_rooms(const RvtFile& file) {
  auto ids = element_id_set(file);
  if (!ids) return {};
  // Every element id is passed as a possible room; the class tag then decides which records are
  // rooms. The set is a named local because the context refers to it.
  const std::set<std::int64_t> all((*ids)->ordered.begin(), (*ids)->ordered.end());
  auto context = walk_room_records(file, all, RoomWalk::WithBoundaries);
  if (!context) return {};
  const auto areas = join_room_areas(context->topologies, context->placements);
  StoredRooms out;
  out.rooms.reserve(context->points.size());
  // Going through points and not areas keeps rooms without a circuit or an area in the result,
  // with those fields empty. The map also puts the rooms in ascending id order.
  for (const auto& [id, point] : context->points) {
    StoredRoom room{id, point, std::nullopt, std::nullopt};
    if (const auto area = areas.find(id); area != areas.end()) room.area_sq_ft = area->second;
    if (const auto placed = context->placements.find(id); placed != context->placements.end())
      room.circuit_id = placed->second.circuit_id;
    out.rooms.push_back(room);
  }
  out.segments = std::move(context->segments);
  // Separation lines can only be marked now, since a curve's record may come after the topology
  // that uses it. For a linked segment the id is not compared with this file's curves.
  for (StoredBoundarySegment& segment : out.segments)
    segment.separation_line =
        !segment.linked && context->separation_lines.contains(segment.host_id);
  return out;
}

}  // namespace quelmar
