#pragma once

// The linework a floor plan placed on a sheet shows: the plan view's own
// (walls joined, cut lines and edges seen from the cutting plane), so that
// a plan looks the same in its tab, on its sheet and on the printed page.

#include <vector>

#include "src/export/sheet_publish/plan_linework_query.hpp"
#include "src/export/vector/vector_drawing.hpp"

namespace dorvek {

struct Model;

// Model millimetres; empty for a model without geometry.
std::vector<VectorSegment> floor_plan_linework(const Model& model,
                                               const native_sheet::PlanLineworkQuery& query);

}  // namespace dorvek
