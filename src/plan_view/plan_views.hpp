#pragma once

// The plan view tabs of one window: a state per level for floor plans and
// one for ceiling plans, made on first use, and the plan edges they share.
// Everything is dropped when another model is shown (told apart by its
// geometry), so a new model's first frame builds and fits its plans.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/show_plan_view.hpp"

namespace quelmar {
struct ModelGeometry;
}

namespace dorvek {

class PlanViews {
 public:
  PlanViewState& state_for(const Model& model, std::uint64_t level, bool ceiling);
  // The model's own edges when it holds them for every mesh, else derived once.
  const PlanEdgeCache& edges_for(const Model& model);
  // Takes the window's edge set for `model` (one list per mesh), so the
  // plans never derive their own; a null set leaves the views to derive.
  void use_edges(const Model& model, std::shared_ptr<const PlanEdgeCache> edges);

  // The state of a plan already shown, or null (never made here).
  PlanViewState* find_state(std::uint64_t level, bool ceiling);
  // Every plan already shown fits itself to the model when next drawn.
  void request_fit_all();

  // One plan tab's frame (see show_plan_view).
  ShowPlanViewResult show(const Model& model, std::uint64_t level, bool ceiling,
                          const std::set<std::int64_t>& selection, const ElementIdSet& hidden,
                          const PlanViewExtras& extras = {});

  // Drops the renderers; call with the window's context current.
  void release_gpu();

 private:
  void follow(const Model& model);

  const quelmar::ModelGeometry* geometry_ = nullptr;
  const Model* model_ = nullptr;
  std::shared_ptr<const PlanEdgeCache> edges_;
  std::map<std::uint64_t, PlanViewState> floor_;
  std::map<std::uint64_t, PlanViewState> ceiling_;
};

}  // namespace dorvek
