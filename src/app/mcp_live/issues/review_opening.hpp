#pragma once

// The review edit that cuts an empty rectangular opening into a straight
// wall. Walls the editor keeps as geometry get a drafted opening; native
// walls of a saved Revit 2023 project get a native opening cut by Revit
// itself over the local bridge, checked in the document Revit returns and
// committed as a native addition (one undo step; the file is written by the
// next save).
// Refusals are English texts returned as they are; every one leaves the
// model unchanged.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "src/app/mcp_live/k7v/k7v_client.hpp"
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

// On the drafted path the id of the wall now holding the opening, on the
// native path the ids the commit reports (the new opening); or why not.
// `control` bounds the bridge calls of a native cut (the worker's cancel
// flag and its batch's deadline); its working copy goes into a private
// folder under `temp_root` (the system's temporary folder when empty).
std::expected<std::vector<ElementId>, std::string> cut_review_opening(
    Model& model, const ReviewOpening& opening, const K7vCallControl& control = {},
    const std::filesystem::path& temp_root = {});

}  // namespace dorvek
