/*
 * Reads and writes the wall-openings text and cuts a layout at a plan height. Reading strips the
 * prefix, parses the rest and makes a record only once is_valid_wall_layout has accepted the
 * layout. Writing and cutting take the layout as given and do not run that check.
 */
#include "src/model/records/wall_layout.hpp"

#include <cmath>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {

bool is_valid_wall_layout(const WallLayout& layout) {
  for (const auto& point : layout.axis) {
    for (double c : point) {
      if (!std::isfinite(c)) return false;
    }
  }
  const auto& [start, end] = layout.axis;
  if (start[2] != end[2]) return false;
  const double length = std::hypot(end[0] - start[0], end[1] - start[1]);
  if (!std::isfinite(length) || length == 0.0) return false;
  if (!std::isfinite(layout.thickness) || !(layout.thickness > 0.0)) return false;
  if (!std::isfinite(layout.height) || !(layout.height > 0.0)) return false;
  if (layout.openings.size() > kMaxWallOpenings) return false;
  for (const WallOpening& o : layout.openings) {
    // The negated chains make a NaN bound fail as well. Openings are checked against the wall, not
    // against one another.
    if (!(0.0 < o.from && o.from < o.to && o.to < length)) return false;
    if (!(0.0 <= o.bottom && o.bottom < o.top && o.top < layout.height)) return false;
  }
  return true;
}

std::optional<WallLayoutRecord> parse_wall_openings_record(std::string_view text) {
  if (!text.starts_with(kWallOpeningsPrefix)) return std::nullopt;
  auto layout = json::parse<WallLayout>(text.substr(kWallOpeningsPrefix.size()));
  if (!layout || !is_valid_wall_layout(*layout)) return std::nullopt;
  // Leaf ids are checked here and not in is_valid_wall_layout, because a layout in memory may hold
  // a session id.
  for (const WallOpening& o : layout->openings)
    if (o.leaf && (o.empty || !(*o.leaf > 0))) return std::nullopt;
  // Counted before the move below takes the openings out of `layout`.
  const std::uint64_t count = layout->openings.size();
  return WallLayoutRecord{std::move(*layout), count, true};
}

std::optional<WallSection> wall_layout_section(const WallLayout& layout, double elevation) {
  const auto& [start, end] = layout.axis;
  const double x = elevation - start[2];
  if (!(x > 0.0) || x > layout.height) return std::nullopt;
  WallSection out;
  for (const WallOpening& o : layout.openings) {
    if (!(o.bottom < x)) continue;
    // An opening from 0 to 7 ft above the base is in both lists at x = 7, and in blocking_openings
    // alone at x = 8.
    if (x <= o.top) out.cut_openings.push_back({o.from, o.to});
    out.blocking_openings.push_back({o.from, o.to});
  }
  out.start = {start[0], start[1]};
  out.base = start[2];
  out.end = {end[0], end[1]};
  out.end_base = end[2];
  out.height = layout.height;
  out.thickness = layout.thickness;
  return out;
}

json::JsonResult<std::string> write_wall_openings_record(const WallLayout& layout) {
  auto body = json::to_json(layout, json::JsonLayout::Compact);
  if (!body) return body;
  return std::string(kWallOpeningsPrefix) + *body;
}

}  // namespace dorvek
