#pragma once

// Room areas for the room tags of native sheets: each room's area is taken
// from the room plan topology of its own level, the circuit the room record
// names, with the areas of its holes already counted in. A room that its
// level's topologies list twice gets no area rather than a guess.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "quelmar/access/area_format.hpp"
#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

class RvtFile;

// One room plan topology (the object a "LevelRoomPlan" record's
// "m_planTopology" points to), read for a set of rooms.
struct PlanTopologyAreas {
  std::vector<std::int64_t> rooms;  // of "m_rooms", in the set, list order
  std::int64_t level_id = 0;
  std::map<std::int64_t, double> circuit_areas;  // holes added to their enclosing circuits
};

// None when "m_rooms" names no room of the set, and for any shape it cannot
// read: lists that are not lists, a circuit without a finite area or id, a
// circuit id twice, a hole whose area is positive or whose circuits are
// missing, a "m_levelId" that names no element.
std::optional<PlanTopologyAreas> read_plan_topology_areas(const Object& topology,
                                                          const std::set<std::int64_t>& rooms);

// Where a room record says the room lies: its level and its circuit.
struct RoomPlacement {
  std::int64_t level_id = 0;
  std::int64_t circuit_id = 0;
};

// Each room's area from the topologies of its own level, in their order; a
// room listed twice there gets none, and areas that are not positive and
// finite are left out (the room still counts as listed).
std::map<std::int64_t, double> join_room_areas(
    const std::vector<PlanTopologyAreas>& topologies,
    const std::map<std::int64_t, RoomPlacement>& placements);

// The rooms' placements and the plan topologies that list them, for a
// caller that joins them itself (the room fills of a sheet's secondary
// layers). Empty, like the areas below, when anything fails.
struct RoomCircuits {
  std::map<std::int64_t, RoomPlacement> placements;
  std::vector<PlanTopologyAreas> topologies;  // in the order read
};
RoomCircuits collect_room_circuits(const RvtFile& file, const std::set<std::int64_t>& rooms);

struct RoomAreas {
  std::map<std::int64_t, double> areas;
  std::optional<AreaFormat> area_format;
};

// The areas of the given rooms and the project's area format. Never fails:
// no class table, no element-id set or a partition that does not read
// gives the empty value.
RoomAreas collect_room_areas(const RvtFile& file, const std::set<std::int64_t>& rooms);

// Where a room record says a user placed the room: its level and its
// location point in plan (feet). An unplaced ("locationless") room keeps
// the flag and no point, as does a point that is not two finite numbers.
struct StoredRoomPoint {
  std::int64_t level_id = 0;
  std::optional<std::array<double, 2>> point_ft;  // "m_point"
  bool locationless = false;
};
StoredRoomPoint read_stored_room_point(const Object& room_root, std::int64_t level_id);

// A project's rooms as stored: each room with a readable level, its
// location point and, when its level's topology encloses it, the area the
// file keeps for it (square feet, holes counted in), the area its tags show.
struct StoredRoom {
  std::int64_t id = 0;
  StoredRoomPoint placement;
  std::optional<double> area_sq_ft;
  // "m_cachedCircuitId": negative for a room Revit found not enclosed.
  std::optional<std::int64_t> circuit_id;
};
// One boundary segment of a level's room topology: the element that bounds
// the rooms there (a wall, a room separation line, a column ...) and its
// polyline in plan (feet).
struct StoredBoundarySegment {
  std::int64_t host_id = 0;  // "m_linkInstOrHostId"
  bool linked = false;       // the host lies in a linked file ("m_linkRef" set)
  std::int64_t level_id = 0;
  std::vector<std::array<double, 2>> points_ft;  // two or more
  bool separation_line = false;                  // the host is a room separation line of this file
};
// The readable segments of a topology's "m_segments", in list order; a
// segment without its host, a point that is not two finite numbers or
// fewer than two points is left out.
std::vector<StoredBoundarySegment> read_topology_segments(const Object& topology,
                                                          std::int64_t level_id);

struct StoredRooms {
  std::vector<StoredRoom> rooms;  // in room id order
  // Of the topologies that list a room, in the order read.
  std::vector<StoredBoundarySegment> segments;
};
// Never fails: a file whose records cannot be walked gives none.
StoredRooms collect_stored_rooms(const RvtFile& file);

}  // namespace quelmar
