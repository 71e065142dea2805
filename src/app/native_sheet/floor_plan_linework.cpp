#include "src/app/native_sheet/floor_plan_linework.hpp"

#include <memory>

#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace dorvek {

std::vector<VectorSegment> floor_plan_linework(const Model& model, double level_elevation_ft) {
  const std::shared_ptr<const PlanEdgeCache> edges = plan_edges_of(model);
  std::vector<VectorSegment> lines;
  // A placed view's own detail level is not read from its record yet: its
  // walls are drawn as at the coarse level, without their layers.
  for (const PlanSegment& s :
       collect_floor_plan_elements(model, *edges, level_elevation_ft, {}, DetailLevel::Coarse))
    lines.push_back({s.a, s.b, s.element, s.cut != 0});
  return lines;
}

}  // namespace dorvek
