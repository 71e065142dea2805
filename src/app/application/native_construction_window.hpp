#pragma once

// The window of native element construction: what the tool options bar's
// "Нативная дверь…" / "Нативное окно…" opens, in the mode of that element.
// It holds the selection it was opened over (the wall a door or window goes
// into), the floor-and-roof set being put together in it and the operation
// from a revision that may be open in it; a mode change must not cut into
// either.

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "src/app/jobs/job_board.hpp"
#include "src/app/native_elements/native_element_request.hpp"

namespace dorvek {

inline constexpr std::uint8_t kNativeDoorMode = 4;
inline constexpr std::uint8_t kNativeWindowMode = 5;

struct NativeConstructionWindow {
  bool open = false;
  std::uint8_t mode = 0;
  // The selected elements when the window opened, in ascending id order.
  std::vector<std::int64_t> seed;
  // Floors and roofs gathered for one native save.
  std::size_t item_count = 0;
  // The mode of the operation from a revision open in the window, if any,
  // and whether the next frame of it carries on rather than starts anew.
  std::optional<std::uint8_t> revision_mode;
  bool continue_revision = false;
  // The ids and revision files of a door or window learned from revisions,
  // kept until the window closes; and the open-file dialog choosing one.
  NativeRevisionForm revision;
  JobHandle revision_pick;
};

// Opens the window; a closed one starts over from `selection`.
void open_native_construction_window(NativeConstructionWindow& window,
                                     const std::set<std::int64_t>& selection);

// Opens the window for native element `choice` (0 door, any other value a
// window) and switches it to that mode. Refuses (the Russian source of the
// status text), leaving the mode, while a floor-and-roof set waits to be
// saved or an operation from a revision in another mode is open.
std::optional<std::string_view> choose_native_construction_mode(
    NativeConstructionWindow& window, const std::set<std::int64_t>& selection, std::uint8_t choice);

}  // namespace dorvek
