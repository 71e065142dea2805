/*
 * Computes an item's points on demand instead of storing them: the constructor fixes the chord
 * count, and each next() call resumes from the stored cursors, draining segments, then the arc,
 * then the position.
 */
#include "src/export/formats/drawing_points.hpp"

#include <cmath>
#include <cstdint>

namespace dorvek {

std::uint32_t drawing_arc_steps(double sweep_radians) {
  const double steps = std::ceil(sweep_radians * 57.29577951308232 / 5.0);
  // `!(steps >= 1)` also holds for NaN.
  if (!(steps >= 1)) return 1;
  // Casting a double beyond the 32-bit range is undefined, so huge and infinite sweeps are capped
  // before the cast.
  if (steps >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(steps);
}

// Keeps a reference, so the item must outlive the sequence and stay unchanged while it is read.
DrawingPointSequence::DrawingPointSequence(const DrawingItemGeometry& item)
    : item_(item), steps_(item.arc ? drawing_arc_steps(item.arc->sweep) : 0) {}

std::optional<DrawingPoint> DrawingPointSequence::next() {
  if (segment_point_ < 2 * item_.segments.size()) {
    const DrawingSegment& segment = item_.segments[segment_point_ / 2];
    const bool start = segment_point_ % 2 == 0;
    ++segment_point_;
    return start ? segment.start : segment.end;
  }
  // The 2ull factor makes the product 64-bit; at the step cap it would wrap in 32 bits.
  if (item_.arc && chord_point_ < 2ull * steps_) {
    const DrawingArc& arc = *item_.arc;
    // Chord k runs from step k to step k + 1.
    const std::uint64_t step = chord_point_ / 2 + chord_point_ % 2;
    ++chord_point_;
    // With 18 steps, points 0, 1, 2, 3 fall on steps 0, 1, 1, 2, and point 35 on step 18, the
    // arc's end.
    const double angle = arc.start_angle + (static_cast<double>(step) / steps_) * arc.sweep;
    return DrawingPoint{arc.centre[0] + arc.radius * std::cos(angle),
                        arc.centre[1] + arc.radius * std::sin(angle)};
  }
  if (!position_done_) {
    position_done_ = true;
    return item_.position;
  }
  return std::nullopt;
}

}  // namespace dorvek
