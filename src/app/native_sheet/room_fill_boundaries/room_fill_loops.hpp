#pragma once

// The loops a room's colour fill covers: its own circuit, then the
// circuits lying inside it (the holes the fill leaves), from the room plans
// of the levels. A room whose circuit or one of whose holes did not
// rebuild is not filled; neither is a room two plans of its level claim.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "src/app/native_sheet/room_fill_boundaries/room_fill_boundaries.hpp"

namespace quelmar {
class RvtFile;
}

namespace dorvek::native_sheet {

// Room id → (its level, the circuit it occupies), as the room records give them.
using RoomCircuits = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;
// Room id → its loops, the room's circuit first.
using RoomFillLoops = std::map<std::int64_t, std::vector<FillPolygon>>;

// From the plans in the order the file gives them.
RoomFillLoops assemble_room_fill_loops(std::span<const RoomFillBoundaries> plans,
                                       const RoomCircuits& rooms);

// The loops of the wanted rooms, read from the file's partitions; empty
// when nothing is wanted or the file's classes do not read.
RoomFillLoops collect_room_fill_loops(const quelmar::RvtFile& file,
                                      const std::set<std::int64_t>& wanted);

}  // namespace dorvek::native_sheet
