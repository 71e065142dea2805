#pragma once

// Whether a floor or roof bounds rooms. Revit keeps the state twice: as the
// element's "m_roomBounding" and as "m_isSpaceBounding" of its one
// "AnalyticalSpaceBoundingCell". Both must agree and belong to a plain
// system element, or the state is not trusted by the reader (the model) nor
// changed by the writer (a parameter edit).

#include <cstdint>
#include <optional>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

inline constexpr std::int64_t kRoomBoundingParameter = -1001007;  // WALL_ATTR_ROOM_BOUNDING

struct RoomBoundingState {
  bool bounding = false;
  std::uint64_t cell = 0;  // position of the bounding cell in the record

  friend bool operator==(const RoomBoundingState&, const RoomBoundingState&) = default;
};

// The state of a decoded element record whose root is a "Floor", "Roof" or
// "ProfileRoof" of the project's own family (-1), not moribund, with no
// Room Bounding entry in its integer parameter set, a Bool "m_roomBounding"
// and exactly one bounding cell in "m_cellList" -> "m_cells" that agrees
// with it. None otherwise.
std::optional<RoomBoundingState> read_room_bounding(const ClassTable& table,
                                                    const DecodedRecord& record);

}  // namespace quelmar
