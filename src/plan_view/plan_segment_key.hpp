#pragma once

// The key under which one element's plan lines are told apart: both ends
// rounded to thousandths of a foot, the smaller point first, so a line and
// its reverse, or a prism's bottom edge under its top edge, are one line.
// Drawn twice, such a line doubled in the exported drawings and in the
// items the pick and the snap walk, while the screen showed one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/plan_view/plan_segment.hpp"

namespace dorvek {

using SegmentKey = std::array<std::int64_t, 4>;

// Millimetres in, thousandths of a foot out: halves away from zero, beyond
// the 64-bit range the nearest limit, NaN 0.
std::int64_t thousandths_of_foot(double mm);

SegmentKey segment_key(const PlanSegment& s);

struct SegmentKeyHash {
  std::size_t operator()(const SegmentKey& k) const;
};

// Keeps the first of every group of lines with one key, in their order.
void drop_repeated_lines(std::vector<PlanSegment>& lines);

}  // namespace dorvek
