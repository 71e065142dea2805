#pragma once

// What the window keeps of its floor and roof windows between frames.

#include <optional>

#include "src/app/floor_windows/floor_offset_window.hpp"
#include "src/app/floor_windows/floors_roofs_window.hpp"

namespace dorvek {

struct FloorWindows {
  // The floor offset window, while open.
  std::optional<FloorOffsetWindow> offset;
  // The list of floors and roofs, while open.
  std::optional<FloorsRoofsWindow> list;
};

}  // namespace dorvek
