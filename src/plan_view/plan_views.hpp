#pragma once

// The plan view tabs of one window: a state per level for floor plans and
// one for ceiling plans, made on first use, and the plan edges and the
// doors' and windows' family lines they share (the model's own when its
// load job read them, else read with the first plan).
// Everything is dropped when another model is shown, or when the window
// says it shows another document (forget: a new model may take the last
// one's place in memory), so a new model's first frame builds and fits its
// plans; an edit of the model keeps the views and derives the edges again.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_symbol_lines.hpp"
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
  // Drops every plan, the edges and the family lines: the next model shown
  // starts afresh.
  void forget();
  // Every plan already shown fits itself to the model when next drawn.
  void request_fit_all();

  // One plan tab's frame (see show_plan_view).
  ShowPlanViewResult show(const Model& model, std::uint64_t level, bool ceiling,
                          const std::set<std::int64_t>& selection, const ElementIdSet& hidden,
                          const PlanViewExtras& extras = {});

  // Why the family lines of the shown model could not be read; empty when
  // they were (or have not been asked for yet).
  const std::string& symbol_lines_error() const { return symbols_error_; }

  // Drops the renderers; call with the window's context current.
  void release_gpu();

 private:
  void follow(const Model& model);

  const quelmar::ModelGeometry* geometry_ = nullptr;
  const Model* model_ = nullptr;
  std::shared_ptr<const PlanEdgeCache> edges_;
  std::shared_ptr<const PlanSymbolLines> symbols_;
  std::string symbols_error_;
  std::map<std::uint64_t, PlanViewState> floor_;
  std::map<std::uint64_t, PlanViewState> ceiling_;
};

}  // namespace dorvek
