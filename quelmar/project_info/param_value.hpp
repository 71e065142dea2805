#pragma once

// The library's parameter value: what a parameter edit writes and what the
// migration compares between two files.

#include <cstdint>
#include <string>
#include <variant>

namespace quelmar {

struct ParamValue {
  struct Double {
    double value = 0;
  };
  struct Int {
    std::int64_t value = 0;
  };
  struct Text {
    std::string value;
  };
  struct Id {
    std::int64_t value = 0;
  };
  std::variant<Double, Int, Text, Id> value;

  // Doubles closer than 1e-8 are equal (a NaN never is); every other pair
  // must be the same variant with the same value (texts byte for byte), so
  // Int 3 and Double 3.0 differ.
  bool approx_eq(const ParamValue& other) const;
};

}  // namespace quelmar
