#pragma once

// The wall-openings record: the frame and the openings of a straight wall
// that the editor rebuilt as a DirectShape wall with geometric openings,
// stored as the DirectShape's application data:
//   wall-openings-v1:{"axis":[[0.0,0.0,0.0],[10.0,0.0,0.0]],"thickness":0.5,
//                     "height":10.0,"openings":[{"from":1.0,"to":4.0,"bottom":0.0,
//                     "top":7.0,"is_door":true,"flip":false,"leaf":1234}]}
// All lengths in feet; `from`/`to` along the axis from its start, `bottom` and
// `top` above the wall's base. `empty` is written only when true, `leaf` only when known.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/error.hpp"

namespace dorvek {

struct WallOpening {
  double from = 0.0;
  double to = 0.0;
  double bottom = 0.0;
  double top = 0.0;
  bool is_door = false;
  bool flip = false;
  bool empty = false;  // a bare cut without a door or window
  // The door or window element the editor made in this opening: in memory
  // the model's id (a session id until saved), in the record the id the
  // file gave it, so that the wall opened again knows its doors and windows.
  // A record written before a save knew that id has none.
  std::optional<std::int64_t> leaf;
  friend bool operator==(const WallOpening&, const WallOpening&) = default;
};

struct WallLayout {
  std::array<std::array<double, 3>, 2> axis{};  // start, end; x, y, z
  double thickness = 0.0;
  double height = 0.0;
  std::vector<WallOpening> openings;  // in the order they were added
  friend bool operator==(const WallLayout&, const WallLayout&) = default;
};

// A layout as the model keeps it (its wall store entry): with how many openings the document's
// record held (0 for a layout the document never stored) and whether it
// came from that record. The model shows and saves the document's own
// geometry while the layout is as read; an operation that changes a layout
// keeps the count and clears `from_record`, so the regeneration rebuilds the
// wall from the layout and the save knows it has something to write.
struct WallLayoutRecord {
  WallLayout layout;
  std::uint64_t opening_count = 0;
  bool from_record = false;
  bool changed() const { return !from_record || opening_count != layout.openings.size(); }
  friend bool operator==(const WallLayoutRecord&, const WallLayoutRecord&) = default;
};

inline constexpr std::string_view kWallOpeningsPrefix = "wall-openings-v1:";
inline constexpr std::size_t kMaxWallOpenings = 64;

// The layout when `text` is the prefix and one WallLayout that keeps the
// rules: finite axis at one height and of non-zero length, finite positive
// thickness and height, at most 64 openings, each with
// 0 < from < to < axis length and 0 <= bottom < top < height, and a leaf
// only in a door or window opening and above 0 (a file's id). Anything else
// is no record. The record read counts its openings and is `from_record`.
std::optional<WallLayoutRecord> parse_wall_openings_record(std::string_view text);

// Whether a layout keeps those rules (what a stored record must).
bool is_valid_wall_layout(const WallLayout& layout);

// The prefix and the compact JSON; a non-finite number is refused with the
// writer's message (it could not be read back).
[[nodiscard]] json::JsonResult<std::string> write_wall_openings_record(const WallLayout& layout);

// A wall with drafted openings cut at one plan height, for the joins: the
// openings the cut passes through (bottom < x <= top, x above the base) and
// those that reach above the cut's bottom (bottom < x), each as its
// (from, to) along the axis in the layout's order, with the wall's frame.
struct WallSection {
  std::vector<std::array<double, 2>> cut_openings;
  std::vector<std::array<double, 2>> blocking_openings;
  std::array<double, 2> start{};
  double base = 0.0;
  std::array<double, 2> end{};
  double end_base = 0.0;
  double height = 0.0;
  double thickness = 0.0;
  friend bool operator==(const WallSection&, const WallSection&) = default;
};

// None when `elevation` (feet, absolute) is at or below the wall's base or
// above its top.
std::optional<WallSection> wall_layout_section(const WallLayout& layout, double elevation);

}  // namespace dorvek
