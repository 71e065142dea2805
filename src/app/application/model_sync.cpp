#include <algorithm>
#include <span>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"

namespace dorvek {

void App::sync_with_model_revision() {
  if (!model) return;
  if (model->source_generation != document.base_generation_seen) {
    document.base_generation_seen = model->source_generation;
    document.plan_mesh_edges.reset();
    const std::size_t before = selection.size();
    std::erase_if(selection, [&](std::int64_t id) { return !model->elements.contains(id); });
    if (selection.size() != before) ++selection_revision;
  }
  if (model->revision != document.model_revision_seen) {
    document.model_revision_seen = model->revision;
    // Meshes made in the editor may have been replaced: their edges are
    // derived again; the document's own meshes never change in place.
    if (document.plan_mesh_edges && document.plan_mesh_edges->size() > model->base_meshes) {
      auto cut = std::make_shared<PlanEdgeCache>(
          document.plan_mesh_edges->begin(),
          document.plan_mesh_edges->begin() + static_cast<std::ptrdiff_t>(model->base_meshes));
      document.plan_mesh_edges = std::move(cut);
    }
  }
  const std::size_t meshes = model->catalog.geometry ? model->catalog.geometry->meshes.size() : 0;
  const std::size_t have = document.plan_mesh_edges ? document.plan_mesh_edges->size() : 0;
  if (document.plan_mesh_edges && have >= meshes) return;
  // The model's own set when it covers every mesh (a fresh load brings one).
  if (model->plan_edges && model->plan_edges->size() == meshes) {
    document.plan_mesh_edges = model->plan_edges;
    return;
  }
  // A reader of the old list keeps it: the longer one is a new list.
  auto longer = document.plan_mesh_edges
                    ? std::make_shared<PlanEdgeCache>(*document.plan_mesh_edges)
                    : std::make_shared<PlanEdgeCache>();
  if (meshes > have) {
    const std::span<const quelmar::GeometryMesh> all(model->catalog.geometry->meshes);
    std::shared_ptr<const PlanEdgeCache> added = build_plan_edges(all.subspan(have));
    longer->insert(longer->end(), added->begin(), added->end());
  }
  document.plan_mesh_edges = std::move(longer);
}

}  // namespace dorvek
