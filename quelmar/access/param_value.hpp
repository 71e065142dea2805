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

    friend bool operator==(const Double&, const Double&) = default;
  };
  struct Int {
    std::int64_t value = 0;

    friend bool operator==(const Int&, const Int&) = default;
  };
  struct Text {
    std::string value;

    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Id {
    std::int64_t value = 0;

    friend bool operator==(const Id&, const Id&) = default;
  };
  std::variant<Double, Int, Text, Id> value;

  // Doubles closer than 1e-8 are equal (a NaN never is); every other pair
  // must be the same variant with the same value (texts byte for byte), so
  // Int 3 and Double 3.0 differ.
  bool approx_eq(const ParamValue& other) const;

  // Exact equality (same variant, same value; a NaN never equals itself).
  friend bool operator==(const ParamValue&, const ParamValue&) = default;
};

}  // namespace quelmar
