/*
 * Turns a driving curve into a plan line: the number counts are checked first, which makes the
 * indexing below valid, then the geometry. The origin's z is not carried over.
 */
#include "quelmar/wall_csg/straight_wall_line.hpp"

#include <cmath>
#include <string_view>
#include <vector>

namespace quelmar {

namespace {

// An absent field gives an empty list, which the caller's count check refuses.
std::vector<double> numbers_of(const Object& o, std::string_view name) {
  const ArchiveValue* v = o.field(name);
  return v ? v->collect_numbers() : std::vector<double>{};
}

}  // namespace

std::expected<StraightWallLine, std::string> read_straight_wall_line(const Object& curve) {
  const auto origin = numbers_of(curve, "m_origin");
  const auto dir = numbers_of(curve, "m_dirVec");
  const auto ends = numbers_of(curve, "m_endParams");
  if (origin.size() != 3 || dir.size() != 3 || ends.size() != 2)
    return std::unexpected(std::string("malformed wall driving line"));
  // Written as negated conditions so that NaN is refused as well.
  if (!(std::abs(dir[2]) <= 1e-6) || !(std::abs(std::hypot(dir[0], dir[1]) - 1) <= 1e-5) ||
      !(ends[0] < ends[1]))
    return std::unexpected(std::string("wall requires a straight horizontal driving line"));
  StraightWallLine line;
  line.start = {origin[0] + ends[0] * dir[0], origin[1] + ends[0] * dir[1]};
  line.direction = {dir[0], dir[1]};
  line.length = ends[1] - ends[0];
  return line;
}

}  // namespace quelmar
