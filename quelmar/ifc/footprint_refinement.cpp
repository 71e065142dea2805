#include "quelmar/ifc/footprint_refinement.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "quelmar/ifc/element_annotation.hpp"

namespace quelmar {

bool is_refinable_box_element(const BuildingElement& e) {
  if (!e.type_guid || !e.extrusion || e.rotation_radians) return false;
  if (e.name.size() < 8 || !e.name.starts_with("Element-")) return false;
  const double w = e.extrusion->width_feet, d = e.extrusion->depth_feet;
  const double longer = std::max(w, d), shorter = std::min(w, d);
  return longer > 0 && shorter >= kRefinableMinSideFeet && shorter / longer >= kRefinableMinAspect;
}

void FootprintCandidates::take_new(std::span<const BuildingElement> elements) {
  const std::size_t before = ids_.size();
  for (; seen_ < elements.size(); ++seen_) {
    const BuildingElement& e = elements[seen_];
    if (!is_refinable_box_element(e)) continue;
    if (const auto id = parse_element_id(*e.type_guid)) ids_.push_back(*id);
  }
  if (ids_.size() != before) filter_ = ElementIdFilter::from_ids(ids_);
}

void collect_run_directions(std::span<const std::uint8_t> run, std::span<const RecordSpan> records,
                            const FootprintCandidates& candidates, DirectionMap& directions) {
  const ElementIdFilter* filter = candidates.filter();
  if (!filter) return;
  // Record by record, each window ending with its record: what follows an
  // id belongs to the element whose record holds it, and a run read in
  // pieces then counts exactly what the whole run counts. Groups of records
  // are searched on the pool and their counts added up: the sums do not
  // depend on how the records were grouped.
  const auto search = [&](std::span<const RecordSpan> group, DirectionMap& into) {
    for (const RecordSpan& r : group) {
      if (r.offset >= run.size()) continue;
      const auto body = run.subspan(r.offset, r.clamped_end(run.size()) - r.offset);
      const ByteRange whole{0, body.size()};
      filter->scan_ranges(body, std::span<const ByteRange>(&whole, 1), kDirectionWindowBytes, into);
    }
  };
  constexpr std::size_t kGroup = 256;
  if (records.size() <= kGroup) {
    search(records, directions);
    return;
  }
  std::vector<DirectionMap> found((records.size() + kGroup - 1) / kGroup);
  tbb::parallel_for(std::size_t{0}, found.size(), [&](std::size_t k) {
    search(records.subspan(k * kGroup, std::min(kGroup, records.size() - k * kGroup)), found[k]);
  });
  for (const DirectionMap& group : found) merge_direction_maps(directions, group);
}

std::uint64_t refine_box_footprints(const DirectionMap& directions,
                                    std::vector<IfcEntity>& entities) {
  // Each element reads the histograms and writes only itself: on the pool
  // (one element after another, the walk over a large project's list kept
  // seven threads idle for a hundredth of a second).
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, entities.size(), 1024), std::uint64_t{0},
      [&](const tbb::blocked_range<std::size_t>& range, std::uint64_t refined) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          auto* e = std::get_if<BuildingElement>(&entities[i]);
          if (!e || !is_refinable_box_element(*e)) continue;
          const auto id = parse_element_id(*e->type_guid);
          if (!id) continue;
          const auto histogram = directions.find(*id);
          if (histogram == directions.end()) continue;
          const auto footprint = oriented_footprint(histogram->second, e->extrusion->width_feet,
                                                    e->extrusion->depth_feet);
          if (!footprint) continue;
          e->extrusion->profile_override.reset();
          e->extrusion->width_feet = footprint->long_side;
          e->extrusion->depth_feet = footprint->short_side;
          e->rotation_radians = footprint->angle;
          ++refined;
        }
        return refined;
      },
      std::plus<>());
}

}  // namespace quelmar
