#pragma once

// Moving a stored value linearly between two witnessed states. The opening
// calibration sees the same records at three places along a wall; a value
// that moves must lie on the line through its low and high states at the
// middle witness's parameter, and a placement takes the value at any
// parameter on that line. Only doubles move; a value of any other kind
// moves only when it does not differ between the witnesses. The tolerance
// is 1e-7 in stored units (feet for lengths).

#include <optional>
#include <string_view>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

inline constexpr double kWitnessTolerance = 1e-7;

// The value at parameter `b` on the line from `low` to `high`, when
// `middle` lies on it at parameter `a`; none otherwise. With a filter, an
// object moves only its field of that name and all its other fields must
// be equal in the three states.
std::optional<ArchiveValue> interpolate_witness_value(const ArchiveValue& low,
                                                      const ArchiveValue& middle,
                                                      const ArchiveValue& high, double a, double b,
                                                      std::optional<std::string_view> filter = {});

// Whether a project's value `x` stands where the interpolated `y` does:
// equal, or within the tolerance in the doubles the witnesses `p` (low) and
// `q` (high) move.
bool value_follows_witnesses(const ArchiveValue& x, const ArchiveValue& y, const ArchiveValue& p,
                             const ArchiveValue& q);

}  // namespace quelmar
