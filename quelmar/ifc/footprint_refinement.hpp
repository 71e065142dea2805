#pragma once

// Turning the box elements the conversion knows only by an axis-aligned
// extent back to the rectangle they are: the directions stored after an
// element's id in its element records (quelmar/orientation) give its
// dominant horizontal direction, which turns the extent into a rotated
// footprint. Only boxes that are clearly a rectangle of some size are
// refined: generic box elements ("Element-<id>") without a rotation, whose
// sides are at least 0.3 ft and whose short side is at least 0.15 of the
// long one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/orientation/element_directions.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

inline constexpr double kRefinableMinSideFeet = 0.3;
inline constexpr double kRefinableMinAspect = 0.15;

bool is_refinable_box_element(const BuildingElement& element);

// The ids to look for while the partitions are read: the refinable box
// elements found so far, gathered from the elements appended since the
// last call.
class FootprintCandidates {
 public:
  void take_new(std::span<const BuildingElement> elements);
  std::span<const std::int64_t> ids() const { return ids_; }
  // The membership test of the ids, rebuilt only when new ids came.
  const ElementIdFilter* filter() const { return filter_ ? &*filter_ : nullptr; }

 private:
  std::size_t seen_ = 0;
  std::vector<std::int64_t> ids_;
  std::optional<ElementIdFilter> filter_;
};

// Adds the directions found after the candidates' ids in the records of one
// run of element (kind-102) records, each record searched on its own.
void collect_run_directions(std::span<const std::uint8_t> run, std::span<const RecordSpan> records,
                            const FootprintCandidates& candidates, DirectionMap& directions);

// Refines every refinable box element with a direction histogram: width and
// depth become the long and short side, the rotation the long side's angle,
// a profile override is dropped and the height kept. Returns how many.
std::uint64_t refine_box_footprints(const DirectionMap& directions,
                                    std::vector<IfcEntity>& entities);

}  // namespace quelmar
