#pragma once

// What a deviation measurement leaves in a cloud: the quick summary, the
// totals of the last classification and one record per element near the
// cloud. Distances are millimetres.

#include <array>
#include <cstdint>
#include <optional>

namespace dorvek {

// Over at most about 2500 points, reported after a cloud is loaded or placed.
struct DeviationSummary {
  std::uint64_t count = 0;  // points measured
  double rms = 0;
  double median = 0;
  double within_50 = 0;   // percent of the measured points at 50 mm or less
  double within_150 = 0;  // ... at 150 mm or less
};

struct DeviationAudit {
  std::array<std::uint64_t, 4> points_per_band{};  // finite deviations only
  double first_threshold = 0;                      // t1, mm
  std::uint64_t measured = 0;                      // sum of the four bands
  std::uint64_t shown = 0;                         // not hidden by the cut-off
  double band0_percent = 0;                        // of the shown points
  double band1_percent = 0;
  double band23_percent = 0;
  std::uint64_t elements = 0;
  std::uint64_t confirmed = 0;
  std::uint64_t partly_confirmed = 0;
  std::uint64_t unconfirmed = 0;
};

struct ElementDeviation {
  std::optional<float> mean;  // present when the element has measured points
  std::optional<float> max;
  std::int64_t id = 0;
  std::uint64_t points = 0;
  std::uint64_t beyond_first = 0;  // points beyond t1
};

}  // namespace dorvek
