#pragma once

// The arc-wall record: the arc that defines a curved wall the editor writes
// as a DirectShape element, stored as its application data:
//   dorvek-arc:v1:{"points_mm":[[0.0,0.0],[500.0,500.0],[1000.0,0.0]],
//                  "base_mm":0.0,"height_mm":3000.0,"width_mm":200.0,"ifc_key":17}
// The library's writer puts `ifc_key` first; keys read in any order, so
// either text reads here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/json/error.hpp"

namespace dorvek {

struct ArcWall {
  std::array<std::array<double, 2>, 3> points_mm{};  // start, a point on the arc, end
  double base_mm = 0.0;
  double height_mm = 0.0;
  double width_mm = 0.0;
  std::int64_t ifc_key = 0;  // key in the editor's IFC-shaped building model
  friend bool operator==(const ArcWall&, const ArcWall&) = default;
};

inline constexpr std::string_view kArcWallPrefix = "dorvek-arc:v1:";

// The record when `text` is the prefix followed by one ArcWall and nothing but
// whitespace; no record otherwise.
std::optional<ArcWall> parse_arc_wall_record(std::string_view text);
// The prefix and the compact JSON; a non-finite number is refused.
[[nodiscard]] json::JsonResult<std::string> write_arc_wall_record(const ArcWall& arc);

// The record's own part of recognising an arc wall (the element's category
// and table entry are the caller's): finite base, finite positive height and
// width, a finite top, three points on a proper circle, radius above half
// the width.
bool arc_wall_is_buildable(const ArcWall& arc);

}  // namespace dorvek
