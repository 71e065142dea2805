#pragma once

// The review edit that cuts an empty rectangular opening into a straight
// wall. Walls the editor keeps as geometry get a drafted opening; native
// walls of a saved project are meant for a native opening cut by Revit 2023
// over the local bridge, which this editor checks but cannot commit yet.
// Refusals are English texts returned as they are; every one leaves the
// model unchanged.

#include <array>
#include <expected>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// Metres, plan coordinates of the project; the sill above the wall's base.
struct ReviewOpening {
  ElementId wall = 0;
  std::array<double, 2> centre_m{};
  double width_m = 0;
  double height_m = 0;
  double sill_m = 0;
};

// True when an opening in `wall` is made as a drafted opening: walls of the
// wall store, authored elements and ids the element map does not hold,
// walls drawn since opening and native walls whose record already carries an
// openings layout.
bool takes_drafted_path(const Model& model, ElementId wall);

// The ids of the walls holding the new opening (one undo step), or why not.
std::expected<std::vector<ElementId>, std::string> cut_review_opening(Model& model,
                                                                      const ReviewOpening& opening);

}  // namespace dorvek
