#include "src/app/application/model_scene.hpp"

#include <iterator>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {

std::shared_ptr<const SceneModel> scene_for_model(const Model& model) {
  std::shared_ptr<const quelmar::ModelGeometry> geometry = model.catalog.geometry;
  if (!geometry) geometry = std::make_shared<const quelmar::ModelGeometry>();
  SceneModel scene = scene_input_from_geometry(geometry);
  // The geometry keeps the placements the document was read with; edits
  // change the element records: a wall given a new height gets a new mesh,
  // a deleted element leaves, a pasted or drawn one joins. The views show
  // the records, so that an edit and its undo show at once.
  // A curtain wall's panels and mullions are drawn as the wall's own parts,
  // never a second time as elements of their own.
  for (auto it = scene.elements.begin(); it != scene.elements.end();) {
    const bool gone =
        !model.element(it->first) && ((model.base && model.base->contains(it->first)) ||
                                      curtain_wall_of_member(*geometry, it->first));
    it = gone ? scene.elements.erase(it) : std::next(it);
  }
  // A record placed as the geometry has it keeps the box already made.
  std::vector<SceneElement*> moved;
  std::vector<quelmar::MeshInstance> parts;
  for (const auto& [id, record] : model.elements) {
    if (record.parts.empty() && !scene.elements.contains(id)) continue;
    SceneElement& element = scene.elements[id];
    element.id = id;
    if (!element.level) element.level = record.level;
    parts.clear();
    for (const MeshPlacement& part : record.parts)
      parts.push_back({part.mesh_index, quelmar::Transform::from_array(part.transform)});
    if (parts == element.parts) continue;
    element.parts = parts;
    moved.push_back(&element);
  }
  fill_element_boxes(*geometry, moved);
  // The geometry knows ids and names only; the element records give the
  // class and category that the material colours (doors, windows, roofs…)
  // and the hover label go by.
  for (auto& [id, element] : scene.elements) {
    const Element* record = model.element(id);
    if (!record) continue;
    if (element.ifc.empty()) element.ifc = record->ifc;
    if (!element.ifc.empty())
      element.category_label = std::string(category_label_for_ifc_class(element.ifc));
    if (std::string name = model.element_display_name(*record); !name.empty())
      element.display_name = std::move(name);
  }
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
