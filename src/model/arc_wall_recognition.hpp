#pragma once

// An arc wall the editor wrote into a file, recognised from the text its
// DirectShape carries: only a record a wall can be built from again, on an
// element of the walls category placed by its insertion point. A damaged or
// hand-edited record gives no arc wall, so the element stays the plain
// shape the file holds.

#include <array>
#include <optional>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/model/model.hpp"

namespace dorvek {

struct RecognisedArcWall {
  ElementId id = 0;
  std::array<double, 4> insert{};
  ArcWall arc;
};

std::optional<RecognisedArcWall> arc_wall_from_record(const Model& model, ElementId id,
                                                      const quelmar::ElementInfo& entry);
// The same for the element `id` names, given (nullptr: no such element):
// a restore recognises the document's elements before the current ones
// are made from them.
std::optional<RecognisedArcWall> arc_wall_from_record(const Element* element, ElementId id,
                                                      const quelmar::ElementInfo& entry);

}  // namespace dorvek
