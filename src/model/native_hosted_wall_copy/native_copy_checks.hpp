#pragma once

// After a native writer has copied a wall, a door or a window into the
// Revit file and the model has been read again from the written bytes,
// these checks compare each new element with its donor in the model from
// before the write: a copy that is not faithful (moved wrongly, of another
// type, hosted elsewhere, with other nested instances) is refused, and the
// commit keeps the old model. The refusals are translated interface texts.
// Read-only.

#include <optional>
#include <string>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// How far a copy's box may lie from its donor's moved box: 1 mm, in feet.
inline constexpr double kCopyPositionToleranceFt = 1.0 / 304.8;

struct CopyOffset {
  double dx = 0;  // feet
  double dy = 0;
};

// The copy is new (in `after`, not in `before`), of the donor's level, type
// and IFC class, its box the donor's moved by the offset.
std::optional<std::string> verify_copied_element(CopyOffset offset,
                                                 const std::map<ElementId, Element>& before,
                                                 const std::map<ElementId, Element>& after,
                                                 ElementId donor, ElementId copy);

struct HostedOpeningCopyIds {
  ElementId wall = 0;                  // the new wall (host of the copy)
  ElementId opening = 0;               // the new door or window
  std::vector<ElementId> nested;       // its nested instances, copied with it
  std::vector<ElementId> all_new_ids;  // every id the write returned
};

// The copied door or window is hosted by the new wall, uses the donor's
// family symbol and type, carries nested instances like the donor's (none
// or two, same symbols and types, hosted by the new wall) and is a faithful
// `verify_copied_element` copy.
std::optional<std::string> verify_hosted_opening_copy(CopyOffset offset, ElementId donor_opening,
                                                      const Model& before, const Model& after,
                                                      const HostedOpeningCopyIds& ids);

// The records that name `instance` as their super instance, in catalogue
// order.
std::vector<ElementId> collect_nested_instance_ids(const quelmar::ModelGeometry& catalog,
                                                   ElementId instance);

// The same, sorted; none without a catalogue.
std::vector<ElementId> nested_instances_of(const Model& model, ElementId instance);

}  // namespace dorvek
