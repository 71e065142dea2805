#pragma once

// Whether two elements clash and how. The tests run in a fixed order —
// duplicate, crossing triangles, containment either way, shared interior,
// clearance — and the first that finds a clash answers.

#include <optional>

#include "quelmar/clash/clash_detector.hpp"
#include "quelmar/clash/clash_geometry.hpp"

namespace quelmar {

// At most this many crossing points are gathered for one hard clash.
inline constexpr int kClashMaxCrossings = 64;

std::optional<ClashFields> test_clash_pair(const ClashElement& a, const ClashElement& b,
                                           const ClashOptions& options);

}  // namespace quelmar
