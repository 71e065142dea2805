/*
 * Builds a polygon list for each wanted room from the level plans stored in a file.
 * collect_room_fill_loops scans the partitions once, gathering a plan reading per level and each
 * room's level and circuit, then passes both to assemble_room_fill_loops. That step reads no file
 * and joins rooms to polygons by circuit id. A failure to read the file gives an empty map, while
 * a failure within one room leaves out that room alone.
 */
#include "src/app/native_sheet/room_fill_boundaries/room_fill_loops.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_views/rooms.hpp"
#include "quelmar/native_views/sheet_scan.hpp"

namespace dorvek::native_sheet {

RoomFillLoops assemble_room_fill_loops(std::span<const RoomFillBoundaries> plans,
                                       const RoomCircuits& rooms) {
  RoomFillLoops out;
  // Keeps a room's id even after its loops are erased, so a third plan naming the room cannot put
  // it back.
  std::set<std::int64_t> met;
  for (const RoomFillBoundaries& plan : plans)
    for (const std::int64_t room : plan.rooms) {
      const auto placed = rooms.find(room);
      // Tested before the room is marked as met, so a plan of another level does not count as a
      // second claim.
      if (placed == rooms.end() || placed->second.first != plan.level_id) continue;
      // Two plans of one level claiming a room leave it unfilled: neither
      // can be trusted to be the one Revit draws.
      if (!met.insert(room).second) {
        out.erase(room);
        continue;
      }
      const auto circuit = plan.circuits.find(placed->second.second);
      // The room stays met, so a later plan of its level cannot fill it either.
      if (circuit == plan.circuits.end()) continue;
      std::vector<FillPolygon> loops{circuit->second};
      bool whole = true;
      if (const auto holes = plan.holes.find(circuit->first); holes != plan.holes.end())
        for (const std::int64_t hole : holes->second) {
          const auto inner = plan.circuits.find(hole);
          if (inner == plan.circuits.end()) {
            // Without this hole the fill would cover an area it must leave open, so the whole room
            // is dropped.
            whole = false;
            break;
          }
          loops.push_back(inner->second);
        }
      if (whole) out.emplace(room, std::move(loops));
    }
  return out;
}

RoomFillLoops collect_room_fill_loops(const quelmar::RvtFile& file,
                                      const std::set<std::int64_t>& wanted) {
  if (wanted.empty()) return {};
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(file);
  const auto ids = quelmar::element_id_set(file);
  if (!scan || !ids) return {};
  quelmar::native_sheet::RoomPlanReadings plans;
  quelmar::native_sheet::RoomLevels levels;
  // The scan fills plans and levels through this context, so they are read only after it ends.
  quelmar::native_sheet::RoomFillContext context{scan->id_width,  *scan->classes, wanted,
                                                 (*ids)->members, plans,          levels};
  // A partition that does not scan would leave its rooms' plans unknown, and
  // a room's fill drawn from another plan than Revit's: nothing is filled.
  if (!quelmar::native_sheet::scan_sheet_partitions(file, *scan, [&](quelmar::RunBytes batch) {
         quelmar::native_sheet::visit_room_fill_records(context, batch);
         return false;
       }).empty())
    return {};
  std::vector<RoomFillBoundaries> read;
  for (const auto& [level, reading] : plans)
    if (auto boundaries =
            read_room_fill_boundaries(quelmar::Object{0, reading.fields}, wanted, level))
      read.push_back(std::move(*boundaries));
  RoomCircuits rooms(levels.begin(), levels.end());
  return assemble_room_fill_loops(read, rooms);
}

}  // namespace dorvek::native_sheet
