/*
 * Gathers from each project the floor plans, their names and the levels, then puts one dimension's
 * facts from two such projects before `grid_dimension_view`, which makes the decision. The reading
 * needs the file; the check works on the two results alone, so one reading can serve many
 * dimensions.
 */
#include "quelmar/grep_mesh/carried_grid_dimensions.hpp"

#include <unordered_set>

#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/authoring_record_helpers.hpp"
#include "quelmar/native_records/floor_plan_lookup.hpp"
#include "quelmar/native_records/native_dimensions.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

RvtResult<GridDimensionProject> read_grid_dimension_project(const RvtFile& file) {
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  auto elements = read_element_table(file);
  if (!elements) return fail(elements.error());
  // Ids are signed in the element table and unsigned in this set: the cast keeps the bits, so -1
  // is listed as 2^64 - 1.
  std::unordered_set<std::uint64_t> listed;
  listed.reserve(elements->ids.size());
  for (const std::int64_t id : elements->ids) listed.insert(static_cast<std::uint64_t>(id));
  // Only the views matter here: the dimension readers are left out.
  DimensionContextOutputs read;
  DimensionContext context{element_id_width(**classes), listed, **classes, {}, read};
  // The result tells only success or failure here; the views arrive through `read`, which is
  // therefore moved from only after this scan.
  if (auto scanned = collect_dimension_records(file, context); !scanned)
    return fail(scanned.error());
  auto levels = collect_level_datum_records(file);
  if (!levels) return fail(levels.error());
  return GridDimensionProject{std::move(read.plan_view_levels), std::move(read.plan_view_names),
                              std::move(*levels)};
}

std::optional<std::int64_t> carried_grid_dimension_view(const GridDimensionProject& source,
                                                        const GridDimensionProject& target,
                                                        const CarriedGridDimension& dimension) {
  const bool found_in_source =
      floor_plan_of_level(source.plan_view_levels, dimension.level_id, dimension.view).has_value();
  // Holds pointers into both projects and a lambda that refers to `target`, so it must not outlive
  // this call.
  const GridDimensionTransfer transfer{
      dimension.level_id,
      dimension.level_elevation_ft,
      [&](std::int64_t level, std::optional<std::int64_t> view) -> std::optional<std::int64_t> {
        // Searches the target's plans, where `found_in_source` came from the source's.
        auto plan = floor_plan_of_level(target.plan_view_levels, level, view);
        return plan ? std::optional<std::int64_t>(*plan) : std::nullopt;
      },
      &source.plan_view_names,
      &target.plan_view_names,
      source.levels,
      target.levels};
  return grid_dimension_view(found_in_source, dimension.view, transfer);
}

}  // namespace quelmar
