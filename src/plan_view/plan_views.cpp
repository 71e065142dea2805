/*
 * Finds or makes the view state of a level's floor or ceiling plan and hands it, with the shared
 * edges, to show_plan_view. state_for, edges_for and use_edges first call follow, which compares
 * addresses to tell whether the model or its geometry changed. The other calls work on whatever
 * model was followed last.
 */
#include "src/plan_view/plan_views.hpp"

#include "src/model/model.hpp"

namespace dorvek {

void PlanViews::follow(const Model& model) {
  if (&model != model_) {
    forget();
    model_ = &model;
  }
  // An edit that adds or replaces meshes gives the model a new catalogue:
  // the edges are derived again, while the views stay where the user put
  // them (their line sets follow the model's revision).
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  if (geometry != geometry_) {
    geometry_ = geometry;
    edges_.reset();
  }
}

// References and pointers got from state_for, find_state and edges_for must not be used after
// this.
void PlanViews::forget() {
  geometry_ = nullptr;
  model_ = nullptr;
  edges_.reset();
  symbols_.reset();
  symbols_error_.clear();
  floor_.clear();
  ceiling_.clear();
}

PlanViewState& PlanViews::state_for(const Model& model, std::uint64_t level, bool ceiling) {
  follow(model);
  auto& states = ceiling ? ceiling_ : floor_;
  auto it = states.find(level);
  if (it == states.end()) {
    if (!symbols_ && model.plan_symbol_lines) {
      // Read by the load job: the interface thread only takes them.
      symbols_ = model.plan_symbol_lines;
      symbols_error_ = model.plan_symbol_lines_error;
    } else if (!symbols_) {
      auto read = read_plan_symbol_lines(model);
      if (!read) symbols_error_ = read.error();
      // A failed read stores an empty set, not null, so the next level's state does not read
      // again; the error text stays until forget.
      symbols_ =
          std::make_shared<const PlanSymbolLines>(read ? std::move(*read) : PlanSymbolLines{});
    }
    it = states.emplace(level, PlanViewState(level)).first;
    it->second.ceiling = ceiling;
    it->second.symbol_lines = symbols_;
  }
  return it->second;
}

const PlanEdgeCache& PlanViews::edges_for(const Model& model) {
  follow(model);
  if (!edges_) edges_ = plan_edges_of(model);
  return *edges_;
}

PlanViewState* PlanViews::find_state(std::uint64_t level, bool ceiling) {
  auto& states = ceiling ? ceiling_ : floor_;
  const auto it = states.find(level);
  return it == states.end() ? nullptr : &it->second;
}

void PlanViews::request_fit_all() {
  for (auto* states : {&floor_, &ceiling_})
    for (auto& [level, state] : *states) state.fit_requested = true;
}

void PlanViews::use_edges(const Model& model, std::shared_ptr<const PlanEdgeCache> edges) {
  // Following comes first: otherwise a later follow could see new geometry and drop the edges just
  // taken.
  follow(model);
  if (edges) edges_ = std::move(edges);
}

ShowPlanViewResult PlanViews::show(const Model& model, std::uint64_t level, bool ceiling,
                                   const std::set<std::int64_t>& selection,
                                   const ElementIdSet& hidden, const PlanViewExtras& extras) {
  // Both calls follow the same model, so the second resets nothing and the edges reference stays
  // valid.
  const PlanEdgeCache& edges = edges_for(model);
  return show_plan_view(state_for(model, level, ceiling), model, edges, selection, hidden, extras);
}

void PlanViews::release_gpu() {
  for (auto* states : {&floor_, &ceiling_})
    for (auto& [level, state] : *states) state.release_gpu();
}

}  // namespace dorvek
