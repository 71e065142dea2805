/*
 * Collects the plan view's own segments at the query's elevation, less its hidden elements, and
 * reduces each to its end points, its element and whether it is cut.
 */
#include "src/app/native_sheet/floor_plan_linework.hpp"

#include <memory>

#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace dorvek {

std::vector<VectorSegment> floor_plan_linework(const Model& model,
                                               const native_sheet::PlanLineworkQuery& query) {
  const std::shared_ptr<const PlanEdgeCache> edges = plan_edges_of(model);
  // Any level but 2 or 3, zero and negative numbers included, draws coarse.
  const DetailLevel detail = query.detail_level == 3   ? DetailLevel::Fine
                             : query.detail_level == 2 ? DetailLevel::Medium
                                                       : DetailLevel::Coarse;
  const ElementIdSet hidden(query.hidden.begin(), query.hidden.end());
  std::vector<VectorSegment> lines;
  for (const PlanSegment& s :
       collect_floor_plan_elements(model, *edges, query.elevation_ft, hidden, detail))
    lines.push_back({s.a, s.b, s.element, s.cut == kCutLine});
  return lines;
}

}  // namespace dorvek
