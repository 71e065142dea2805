#pragma once

// Shaft openings cut every floor their box passes through without naming
// one: the floor's records hold no trace of them, so the search for records
// that name a floor does not see them. A floor moved under a shaft would
// leave the shaft's cut where the floor was; such a floor is refused like
// one another element names.

#include <array>
#include <cstdint>
#include <optional>

#include "quelmar/base/error.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/native_floors/floor_profile.hpp"

namespace quelmar {

// A box in feet: a floor's plan extent and the heights it takes.
struct FloorSpace {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

// What the floor takes now and once moved up by `d`: its profile's plan
// extent, from the lower of its bottoms to the higher of its tops.
FloorSpace floor_space(const FloorProfile& profile, double d);

// The first shaft opening (an element of a class derived from
// "ShaftOpening", in id order) whose stored box reaches into `space` by more
// than 1e-6 ft on every axis; a shaft whose box does not read counts as
// reaching everywhere. Read errors pass through.
RvtResult<std::optional<std::int64_t>> first_shaft_through(const NativeRecordLookup& lookup,
                                                           const FloorSpace& space);

}  // namespace quelmar
