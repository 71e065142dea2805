#pragma once

// What "Create similar" (CS) starts for a selected element, by its IFC
// class: the placement of a component kind (doors, windows, columns,
// footings, terminals, lights), a drawing tool (walls, beams, slabs, roofs,
// coverings, curtain walls, railings, stairs, ramps, spaces, ducts, pipes,
// cable carriers), or, for anything else, a copy of the element itself as
// the sample the placement tool puts down.

#include <optional>
#include <string_view>

#include "src/app/commands/command.hpp"

namespace dorvek {

struct SimilarAction {
  enum class Kind { PlaceKind, DrawingTool, CopySample };
  Kind kind = Kind::CopySample;
  commands::ParametricFamilyKind family = commands::ParametricFamilyKind::Component;
};

// Classes are matched by prefix ("IFCWALLSTANDARDCASE" is a wall), in the
// order of the table; classes shorter than 7 characters copy the sample.
SimilarAction similar_action_of(std::string_view ifc_class);

}  // namespace dorvek
