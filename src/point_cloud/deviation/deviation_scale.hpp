#pragma once

// The scale a cloud's deviations are coloured by: three thresholds in
// millimetres and the colours of the four bands between them.

#include <array>
#include <cstdint>

namespace dorvek {

struct DeviationScale {
  std::array<float, 3> thresholds{50.0f, 125.0f, 250.0f};
  std::array<std::array<std::uint8_t, 3>, 4> bands{
      {{22, 197, 94}, {234, 185, 12}, {239, 60, 60}, {188, 51, 220}}};
  std::array<std::uint8_t, 3> no_data{148, 163, 184};

  // Non-finite thresholds take their defaults, the rest are clamped to
  // [0.1, 10 000 000] and the three sorted; colours stay.
  DeviationScale normalized() const;
  // Band of a finite deviation under these (already normalised) thresholds.
  int band(float deviation_mm) const;

  friend bool operator==(const DeviationScale&, const DeviationScale&) = default;
};

}  // namespace dorvek
