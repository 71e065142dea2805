#pragma once

// The points by which a vector drawing's bounds take each item into account:
// segment ends, the ends of chords of at most 5 degrees along an arc (so an
// arc bulging past its end points still widens the bounds), then the item's
// own position point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dorvek {

using DrawingPoint = std::array<double, 2>;

struct DrawingSegment {
  DrawingPoint start{};
  DrawingPoint end{};
};

struct DrawingArc {
  DrawingPoint centre{};
  double radius = 0;
  double start_angle = 0;  // radians
  double sweep = 0;        // radians
};

struct DrawingItemGeometry {
  std::vector<DrawingSegment> segments;
  std::optional<DrawingArc> arc;
  DrawingPoint position{};
};

// Chords an arc is split into: ⌈sweep in degrees / 5⌉, at least 1 (also for a
// zero, negative or undefined sweep), at most 2^32 − 1.
std::uint32_t drawing_arc_steps(double sweep_radians);

// Yields the item's points one at a time: two per segment, two per arc chord
// (so inner arc points come twice), then the position point.
class DrawingPointSequence {
 public:
  explicit DrawingPointSequence(const DrawingItemGeometry& item);
  std::optional<DrawingPoint> next();

 private:
  const DrawingItemGeometry& item_;
  std::size_t segment_point_ = 0;  // 0 … 2·segments
  std::uint64_t chord_point_ = 0;  // 0 … 2·steps
  std::uint32_t steps_ = 0;
  bool position_done_ = false;
};

}  // namespace dorvek
