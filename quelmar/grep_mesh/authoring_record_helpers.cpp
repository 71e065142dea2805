#include "quelmar/grep_mesh/authoring_record_helpers.hpp"

#include <algorithm>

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
    first->value = remap.remap(first->value);
    auto* second = pair->items[1].get_if<av::F64>();
    if (!second) return fail(RvtError::malformed("expected roof prototype coordinate"));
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
  return *std::ranges::min_element(ids);
}

}  // namespace quelmar
