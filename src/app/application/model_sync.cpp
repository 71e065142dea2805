#include <algorithm>
#include <span>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"

namespace dorvek {

void App::sync_with_model_revision() {
  if (!model) return;
  if (model->source_generation != base_generation_seen) {
    base_generation_seen = model->source_generation;
    plan_mesh_edges.reset();
    const std::size_t before = selection.size();
    std::erase_if(selection, [&](std::int64_t id) { return !model->elements.contains(id); });
    if (selection.size() != before) ++selection_revision;
  }
  if (model->revision != model_revision_seen) {
    model_revision_seen = model->revision;
    // Meshes made in the editor may have been replaced: their edges are
    // derived again; the document's own meshes never change in place.
    if (plan_mesh_edges && plan_mesh_edges->size() > model->base_meshes) {
      auto cut = std::make_shared<PlanEdgeCache>(
          plan_mesh_edges->begin(),
          plan_mesh_edges->begin() + static_cast<std::ptrdiff_t>(model->base_meshes));
      plan_mesh_edges = std::move(cut);
    }
  }
  const std::size_t meshes = model->catalog.geometry ? model->catalog.geometry->meshes.size() : 0;
  const std::size_t have = plan_mesh_edges ? plan_mesh_edges->size() : 0;
  if (plan_mesh_edges && have >= meshes) return;
  // The model's own set when it covers every mesh (a fresh load brings one).
  if (model->plan_edges && model->plan_edges->size() == meshes) {
    plan_mesh_edges = model->plan_edges;
    return;
  }
  // A reader of the old list keeps it: the longer one is a new list.
  auto longer = plan_mesh_edges ? std::make_shared<PlanEdgeCache>(*plan_mesh_edges)
                                : std::make_shared<PlanEdgeCache>();
  if (meshes > have) {
    const std::span<const quelmar::GeometryMesh> all(model->catalog.geometry->meshes);
    std::shared_ptr<const PlanEdgeCache> added = build_plan_edges(all.subspan(have));
    longer->insert(longer->end(), added->begin(), added->end());
  }
  plan_mesh_edges = std::move(longer);
}

}  // namespace dorvek
