#include "src/model/records/wall_layout.hpp"

#include <cmath>

#include "src/json/document.hpp"

namespace dorvek {
namespace {

bool keeps_rules(const WallLayout& layout) {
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
    if (!(0.0 < o.from && o.from < o.to && o.to < length)) return false;
    if (!(0.0 <= o.bottom && o.bottom < o.top && o.top < layout.height)) return false;
  }
  return true;
}

}  // namespace

std::optional<WallLayout> parse_wall_openings_record(std::string_view text) {
  if (!text.starts_with(kWallOpeningsPrefix)) return std::nullopt;
  auto layout = json::parse<WallLayout>(text.substr(kWallOpeningsPrefix.size()));
  if (!layout || !keeps_rules(*layout)) return std::nullopt;
  return std::move(*layout);
}

json::JsonResult<std::string> write_wall_openings_record(const WallLayout& layout) {
  auto body = json::to_json(layout, json::JsonLayout::Compact);
  if (!body) return body;
  return std::string(kWallOpeningsPrefix) + *body;
}

}  // namespace dorvek
