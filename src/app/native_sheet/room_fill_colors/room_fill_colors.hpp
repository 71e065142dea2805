#pragma once

// The rooms a placed plan fills by its colour scheme, as Revit colours
// them: each room of the plan's level and phase takes the colour of the
// scheme entry that its value of the scheme's parameter matches, when that
// entry is visible and solid. Every room that cannot be coloured as Revit
// would (a design option, no matching entry, a patterned entry), and a
// scheme that does not read, is named in a note instead of being guessed.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_views/colour_fills.hpp"
#include "src/app/native_sheet/room_fill_colors/room_param_value.hpp"

namespace quelmar {
class RvtFile;
}

namespace dorvek::native_sheet {

using RoomColour = std::array<std::uint8_t, 3>;  // red, green, blue

struct FillEntry {
  bool visible = false;
  RoomColour colour{};               // meaningful when visible
  std::int64_t fill_pattern_id = 0;  // meaningful when visible
};

struct ColorFillScheme {
  std::int64_t param_id = 0;
  std::map<RoomParamValue, FillEntry> entries;
  bool include_linked = false;  // linked files' rooms are coloured too
};

struct RoomRecord {
  std::int64_t level_id = 0, phase_id = 0;
  std::int64_t design_option_id = 0;  // below 1: the main model
  std::map<std::int64_t, RoomParamValue> params;
};

enum class RoomDataState : std::uint8_t { Complete, PartlyDecodedRoom, Unreadable };

struct RoomFillData {
  std::map<std::int64_t, ColorFillScheme> schemes;  // those that read
  std::map<std::int64_t, RoomRecord> rooms;
  std::map<std::int64_t, std::set<std::int64_t>> legends_by_view;
  std::set<std::int64_t> solid_patterns;
  RoomDataState state = RoomDataState::Complete;
};

struct RoomFills {
  std::map<std::int64_t, RoomColour> fills;
  std::vector<std::string> messages;  // ascending, each once
};

// None for a scheme this sheet cannot colour exactly: not of rooms, by
// range, an entry it cannot key or colour, two entries of one value.
std::optional<ColorFillScheme> read_color_fill_scheme(
    const quelmar::native_sheet::ColourFillScheme& stored);
// None for a room that is not placed, not enclosed or of an area or zone scheme.
std::optional<RoomRecord> read_room(const quelmar::native_sheet::RoomFillData& stored);

// Reads nothing for no schemes.
RoomFillData load_room_fill_data(const quelmar::RvtFile& file,
                                 const std::set<std::int64_t>& scheme_ids);

RoomFills room_fills_for_view(const RoomFillData& data, std::int64_t scheme, std::int64_t level,
                              std::int64_t phase, const std::set<std::int64_t>& hidden);

// The view's phase: its first phase parameter, when it names a phase.
std::optional<std::int64_t> read_view_phase(const quelmar::DecodedRecord& view);

}  // namespace dorvek::native_sheet
