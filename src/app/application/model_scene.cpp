#include "src/app/application/model_scene.hpp"

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {

std::shared_ptr<const SceneModel> scene_for_model(const Model& model) {
  std::shared_ptr<const quelmar::ModelGeometry> geometry = model.catalog.geometry;
  if (!geometry) geometry = std::make_shared<const quelmar::ModelGeometry>();
  SceneModel scene = scene_input_from_geometry(std::move(geometry));
  scene.name = model.name;
  scene.revision = model.revision;
  // The model's own level list (native levels, then the working levels) is
  // the one the views and tabs index.
  if (!model.levels.empty()) {
    scene.levels.clear();
    for (const Level& level : model.levels)
      scene.levels.push_back({level.id, level.name, level.elevation});
  }
  return std::make_shared<const SceneModel>(std::move(scene));
}

}  // namespace dorvek
