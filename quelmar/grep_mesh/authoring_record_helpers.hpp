#pragma once

// Record helpers the native writers call: the surface coordinates of a
// stored roof prototype adapted to a new roof, and the dimension type a new
// or carried-over dimension takes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"

namespace quelmar {

// How one prototype coordinate becomes the new roof's (the roof writer's
// remap of its eleven parameters), and the height offset it adds to the
// second coordinate of a pair when asked to.
struct RoofCoordinateRemap {
  std::function<double(double)> remap;
  double height_offset = 0;
};

// Every item of `value` must be a list of two F64 coordinates: both are
// remapped, the second raised by the offset when `add_offset` is set. Items
// are changed in order, so an error leaves those before it changed. Errors:
// "expected roof prototype list", "invalid gable roof surface coordinates",
// "expected roof prototype coordinate".
RvtResult<void> remap_roof_prototype_pairs(const RoofCoordinateRemap& remap, ArchiveValue& value,
                                           bool add_offset);

struct DimensionTypeCandidate {
  std::int64_t id = 0;
  std::string key;
};

// The dimension's own type when it names one; else the first candidate with
// the key whose id is among `ids`; else the smallest of `ids`; none when
// `ids` is empty.
std::optional<std::int64_t> choose_dimension_type(
    std::span<const DimensionTypeCandidate> candidates, const std::unordered_set<std::int64_t>& ids,
    std::string_view key, std::optional<std::int64_t> explicit_id = {});

}  // namespace quelmar
