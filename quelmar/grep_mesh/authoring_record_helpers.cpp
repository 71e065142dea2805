/*
 * Rewrites stored roof coordinates in place, and makes two choices that give an id or none. The
 * three public functions share no state and do not call each other: each works from its arguments
 * alone. The roof rewrite reports bad input as an error, while the two choices answer with an
 * empty optional.
 */
#include "quelmar/grep_mesh/authoring_record_helpers.hpp"

#include <algorithm>
#include <cmath>

namespace quelmar {

RvtResult<void> remap_roof_prototype_pairs(const RoofCoordinateRemap& remap, ArchiveValue& value,
                                           bool add_offset) {
  auto* pairs = value.get_if<av::List>();
  if (!pairs) return fail(RvtError::malformed("expected roof prototype list"));
  for (ArchiveValue& item : pairs->items) {
    auto* pair = item.get_if<av::List>();
    if (!pair) return fail(RvtError::malformed("expected roof prototype list"));
    if (pair->items.size() != 2)
      return fail(RvtError::malformed("invalid gable roof surface coordinates"));
    auto* first = pair->items[0].get_if<av::F64>();
    if (!first) return fail(RvtError::malformed("expected roof prototype coordinate"));
    // Written before the second coordinate is looked at, so a pair that fails there keeps its
    // first one remapped.
    first->value = remap.remap(first->value);
    auto* second = pair->items[1].get_if<av::F64>();
    if (!second) return fail(RvtError::malformed("expected roof prototype coordinate"));
    // The offset goes on after the remap and is not itself remapped: with a doubling remap and
    // 0.5, 2 becomes 4.5, not 5.
    second->value = remap.remap(second->value) + (add_offset ? remap.height_offset : 0.0);
  }
  return {};
}

std::optional<std::int64_t> choose_dimension_type(
    std::span<const DimensionTypeCandidate> candidates, const std::unordered_set<std::int64_t>& ids,
    std::string_view key, std::optional<std::int64_t> explicit_id) {
  if (explicit_id) return explicit_id;
  for (const DimensionTypeCandidate& c : candidates)
    if (c.key == key && ids.contains(c.id)) return c.id;
  if (ids.empty()) return std::nullopt;
  // The set has no order of its own, so taking the smallest keeps the answer independent of
  // hashing; the empty check above makes the dereference valid.
  return *std::ranges::min_element(ids);
}

namespace {

bool has_level(std::span<const LevelElevation> levels, std::int64_t id, double elevation_ft) {
  return std::ranges::any_of(levels, [&](const LevelElevation& level) {
    return level.id == id && std::fabs(level.elevation_ft - elevation_ft) < kSameLevelElevationFeet;
  });
}

const std::string* view_name(const std::map<std::int64_t, std::string>* names, std::int64_t view) {
  if (!names) return nullptr;
  const auto it = names->find(view);
  return it == names->end() ? nullptr : &it->second;
}

}  // namespace

std::optional<std::int64_t> grid_dimension_view(bool found_in_source, std::int64_t view,
                                                const GridDimensionTransfer& transfer) {
  if (!found_in_source || !transfer.target_floor_plan) return std::nullopt;
  // An empty optional is unequal to any view, so a level without a floor plan is refused here too.
  if (transfer.target_floor_plan(transfer.level_id, view) != view) return std::nullopt;
  const std::string* source_name = view_name(transfer.source_view_names, view);
  const std::string* target_name = view_name(transfer.target_view_names, view);
  if (!source_name || !target_name || *source_name != *target_name) return std::nullopt;
  if (!has_level(transfer.source_levels, transfer.level_id, transfer.level_elevation_ft) ||
      !has_level(transfer.target_levels, transfer.level_id, transfer.level_elevation_ft))
    return std::nullopt;
  return view;
}

}  // namespace quelmar
