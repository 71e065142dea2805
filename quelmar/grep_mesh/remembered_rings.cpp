#include "quelmar/grep_mesh/remembered_rings.hpp"

#include <algorithm>
#include <bit>

namespace quelmar {

namespace {

using Point = std::array<double, 2>;

std::size_t slot_of(std::span<const Point> points) {
  std::uint64_t h = points.size();
  for (const Point& p : points) {
    h = (h ^ std::bit_cast<std::uint64_t>(p[0])) * 0x9E3779B97F4A7C15ull;
    h = (h ^ std::bit_cast<std::uint64_t>(p[1])) * 0x9E3779B97F4A7C15ull;
  }
  return static_cast<std::size_t>(h >> (64 - RememberedRings::kSlotBits));
}

// The same bits, so that a ring of -0 where another has 0, or of a NaN's
// other payload, is cut on its own. The first point told apart first: a
// ring meeting another in its slot mostly differs there already.
bool same_bits(std::span<const Point> points, const RememberedRings::Ring& ring) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  if (ring.point_count != points.size() || bits(points[0][0]) != bits(ring.points[0][0]) ||
      bits(points[0][1]) != bits(ring.points[0][1]))
    return false;
  std::uint64_t differ = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    differ |= (bits(points[i][0]) ^ bits(ring.points[i][0])) |
              (bits(points[i][1]) ^ bits(ring.points[i][1]));
  return differ == 0;
}

}  // namespace

void ear_clip_remembered(std::span<const Point> points, EarClipWorkspace& workspace,
                         RememberedRings& remembered, std::vector<std::uint32_t>& triangles) {
  if (points.size() < 3 || points.size() > RememberedRings::kMostPoints) {
    ear_clip(points, {}, workspace, triangles);
    return;
  }
  if (remembered.resting != 0) {
    --remembered.resting;
    ear_clip(points, {}, workspace, triangles);
    return;
  }
  if (++remembered.looked_up == RememberedRings::kRoundRings) {
    if (3 * remembered.found < remembered.looked_up)
      remembered.resting = RememberedRings::kRestRings;
    remembered.looked_up = remembered.found = 0;
  }
  RememberedRings::Ring& ring = remembered.rings[slot_of(points)];
  if (same_bits(points, ring)) {
    ++remembered.found;
    // Room made as cutting makes it, so that the list grows as it did.
    const std::size_t room = triangles.size() + 3 * points.size();
    if (room > triangles.capacity()) triangles.reserve(std::max(room, 2 * triangles.capacity()));
    triangles.insert(triangles.end(), ring.corners.begin(),
                     ring.corners.begin() + ring.corner_count);
    return;
  }
  const std::size_t first = triangles.size();
  ear_clip(points, {}, workspace, triangles);
  const std::size_t cut = triangles.size() - first;
  if (cut > RememberedRings::kMostCorners) return;
  std::copy(triangles.begin() + static_cast<std::ptrdiff_t>(first), triangles.end(),
            ring.corners.begin());
  for (std::size_t i = 0; i < points.size(); ++i) ring.points[i] = points[i];
  ring.point_count = static_cast<std::uint8_t>(points.size());
  ring.corner_count = static_cast<std::uint8_t>(cut);
}

}  // namespace quelmar
