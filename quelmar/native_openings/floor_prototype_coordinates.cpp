/*
 * Changes lists of stored coordinates from the prototype's dimensions to the requested ones, and
 * matches point sets in plan. Three entry points pass a rule to one rewriting loop: scaling takes
 * any double, while the corner and placer rules recognise known magnitudes and refuse the rest.
 * The placer rule tries the four faces first and falls back on the corner rule.
 */
#include "quelmar/native_openings/floor_prototype_coordinates.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace quelmar {
namespace {

std::unexpected<std::string> invalid() {
  return std::unexpected(std::string("invalid floor coordinate"));
}

bool near(double m, double value) { return std::abs(m - value) < kFloorCoordinateTolerance; }

// The corner rule of one value: the two scaled steps, zero and the kept
// value; none for a value it does not know.
std::optional<double> corner_value(double v, const FloorCoordinateMap& map) {
  const double m = std::abs(v);
  // The signed value is scaled, so -19.685 with a factor of 1.5 becomes about -29.528.
  if (near(m, kFloorStep6m)) return v * map.factor_6m;
  if (near(m, kFloorStep4m)) return v * map.factor_4m;
  // With kept at its default 0, a value such as 1e-9 also passes unchanged.
  if (v == 0 || near(m, map.kept)) return v;
  return std::nullopt;
}

template <class Rule>
std::expected<void, std::string> rewrite(av::List& list, Rule&& rule) {
  for (ArchiveValue& item : list.items) {
    auto* value = item.get_if<av::F64>();
    if (!value) return invalid();
    const auto now = rule(value->value);
    if (!now) return std::unexpected(fmt::format("unknown floor face coordinate {}", value->value));
    value->value = *now;
  }
  return {};
}

}  // namespace

std::expected<void, std::string> scale_floor_coordinates(av::List& list, double factor) {
  return rewrite(list, [&](double v) { return std::optional<double>(v * factor); });
}

std::expected<void, std::string> map_floor_corner_coordinates(av::List& list,
                                                              const FloorCoordinateMap& map) {
  return rewrite(list, [&](double v) { return corner_value(v, map); });
}

std::expected<void, std::string> map_floor_placer_coordinates(av::List& list,
                                                              const FloorCoordinateMap& map) {
  return rewrite(list, [&](double v) -> std::optional<double> {
    const double m = std::abs(v);
    // Faces are replaced, not scaled, so the sign is put back: a face_100m of 400 turns
    // -328.0839895013123 into -400.
    const double sign = std::signbit(v) ? -1.0 : 1.0;
    // The four faces are compared bit for bit.
    if (m == kFloorFace100m) return sign * map.face_100m;
    if (m == kFloorFace106m) return sign * map.face_106m;
    if (m == kFloorFace70m) return sign * map.face_70m;
    if (m == kFloorFace74m) return sign * map.face_74m;
    return corner_value(v, map);
  });
}

// The match runs one way: reference points may stay unmatched, and one of them may serve several
// points.
bool points_all_matched(const std::vector<std::array<double, 2>>& points,
                        const std::vector<std::array<double, 2>>& reference) {
  for (const auto& p : points) {
    bool found = false;
    for (const auto& r : reference)
      if (std::hypot(p[0] - r[0], p[1] - r[1]) <= kFloorCoordinateTolerance) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace quelmar
