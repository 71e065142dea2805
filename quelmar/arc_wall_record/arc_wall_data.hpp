#pragma once

// The arc-wall payload: what a curved wall the editor draws carries as the
// application data of the DirectShape it is saved as. Text form:
//   dorvek-arc:v1:{"ifc_key":17,"points_mm":[[0.0,0.0],[500.0,500.0],[1000.0,0.0]],
//                  "base_mm":0.0,"height_mm":3000.0,"width_mm":200.0}
// compact, no spaces; every number in the shortest text that reads back to
// the same double. The editor's own writer puts `ifc_key` last, so readers
// take the keys in any order (and a five-element array in field order).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quelmar {

inline constexpr std::string_view kArcWallPayloadPrefix = "dorvek-arc:v1:";

struct ArcWallData {
  std::int64_t ifc_key = 0;                          // the element's key (its id once rekeyed)
  std::array<std::array<double, 2>, 3> points_mm{};  // start, a point on the arc, end (plan)
  double base_mm = 0;
  double height_mm = 0;
  double width_mm = 0;

  friend bool operator==(const ArcWallData&, const ArcWallData&) = default;
};

// Finite points that are not collinear (exactly: no tolerance), a finite
// base, a finite positive height and width.
bool arc_wall_data_is_valid(const ArcWallData& data);

// The text form; a value that is not finite is written "null" (and such a
// text does not read back). Writing does not validate.
std::string write_arc_wall_data(const ArcWallData& data);

// The data of a text in the form above, keys in any order or as an array,
// surrounded by JSON whitespace; none for anything else, or for data that
// is not valid.
std::optional<ArcWallData> read_arc_wall_data(std::string_view text);

// A rigid motion of the wall in plan: p' = R (p − pivot) + pivot + t, with
// the base raised by t.z. Only turns about the vertical axis are taken
// ("unsupported transformation of a circular wall"): a mirror, a scale or a
// tilt would change what the payload means. Rotation row by row; pivot and
// translation in feet. The data is changed in place; its new text is
// returned, or "invalid transformed circular wall".
std::expected<std::string, std::string> transform_arc_wall_data(
    ArcWallData& data, const std::array<double, 9>& rotation, const std::array<double, 3>& pivot,
    const std::array<double, 3>& translation);

}  // namespace quelmar
