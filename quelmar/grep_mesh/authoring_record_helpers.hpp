#pragma once

// Record helpers the native writers call: the surface coordinates of a
// stored roof prototype adapted to a new roof, the dimension type a new or
// carried-over dimension takes, and the view a grid dimension carried into a
// copy of the project saved by another release is drawn in.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/native_records/native_levels.hpp"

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

// What a grid dimension carried into the other release's project is checked
// against: its level in both projects, and its view in both.
struct GridDimensionTransfer {
  std::int64_t level_id = 0;  // the dimension's level
  double level_elevation_ft = 0;
  // The target model's floor plan on a level (the given view when it is one
  // on that level); none when it has none.
  std::function<std::optional<std::int64_t>(std::int64_t level, std::optional<std::int64_t> view)>
      target_floor_plan;
  const std::map<std::int64_t, std::string>* source_view_names = nullptr;
  const std::map<std::int64_t, std::string>* target_view_names = nullptr;
  std::span<const LevelElevation> source_levels;
  std::span<const LevelElevation> target_levels;
};

// Levels count as the same when their ids are and their elevations differ
// by less than this (feet).
inline constexpr double kSameLevelElevationFeet = 1e-6;

// The view the dimension keeps in the target project: `view`, when the floor
// plan was found in the source (`found_in_source`), the target's floor plan
// of the level is that same view, the view has the same name in both
// projects and the dimension's level is one of both projects' levels; none
// otherwise (the dimension is then not carried).
std::optional<std::int64_t> grid_dimension_view(bool found_in_source, std::int64_t view,
                                                const GridDimensionTransfer& transfer);

}  // namespace quelmar
