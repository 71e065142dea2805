#pragma once

// The coordinates of a 2D point list as a STEP file writes them: each point
// "(x,y)" with both numbers in fixed notation and 12 decimals. Fixed notation
// always carries the decimal point a STEP real needs, which a shortest
// round-trip form ("3", "1e-05") does not, and 12 decimals keep a profile's
// outline far below any drawing precision. The writer joins the texts with
// "," inside an "IFCCARTESIANPOINTLIST2D".

#include <span>
#include <string>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

std::vector<std::string> point_list_texts(std::span<const Point2> points);

}  // namespace quelmar
