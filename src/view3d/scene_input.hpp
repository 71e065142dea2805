#pragma once

// What the 3D view reads of the open model. The editor model fills this
// (one element record per current element, the historical elements a view
// may show, the levels and the shared geometry); until it exists,
// `scene_input_from_geometry` fills it straight from the geometry model.
// Model units are feet; boxes are 64-bit.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {

struct ModelBox {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

// The box that holds nothing: unioning into it gives the other box.
ModelBox empty_model_box();
void extend_box(ModelBox& box, const ModelBox& other);
void extend_box(ModelBox& box, const std::array<double, 3>& point);
// True when all six values are finite and min ≤ max on every axis. A box
// with any non-finite value is empty, whichever value it is.
bool box_is_usable(const ModelBox& box);

struct SceneElement {
  std::int64_t id = 0;
  std::string ifc;             // IFC class, upper case (e.g. "IFCWALL")
  std::string category_label;  // Russian category label ("Стены", "Окна", …)
  std::string display_name;
  std::optional<std::int64_t> level;
  bool is_wall = false;  // has a wall location line: hiding it changes the joins
  std::vector<quelmar::MeshInstance> parts;
  ModelBox box;                          // world box of the element (lo, hi)
  std::vector<std::string> text_params;  // text parameter values, in stored order
};

struct SceneLevel {
  std::int64_t id = 0;
  std::string name;
  double elevation_ft = 0;
};

// A wall drawn by its joined layer solid instead of its own meshes.
struct WallLayerSolid {
  quelmar::GeometryMesh mesh;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  quelmar::Transform transform;
};

struct SceneModel {
  std::uint64_t revision = 0;
  std::string name;  // document name
  std::map<std::int64_t, SceneElement> elements;
  std::map<std::int64_t, SceneElement> historical_elements;
  std::vector<SceneLevel> levels;
  // Meshes, material colours, names and class names. Never null once filled.
  std::shared_ptr<const quelmar::ModelGeometry> geometry;
  // Bounds of the building proper and of the elements without far outliers;
  // when absent the union of all element boxes stands in for both.
  std::optional<ModelBox> building_bounds;
  std::optional<ModelBox> element_extents;

  const SceneElement* find_element(std::int64_t id) const;
  // Union of every current element's box; (0,0,0)–(1,1,1) when that union is
  // not usable (no elements, or boxes with non-finite values).
  ModelBox all_elements_box() const;
  ModelBox building_box() const { return building_bounds.value_or(all_elements_box()); }
  ModelBox extents_box() const { return element_extents.value_or(all_elements_box()); }
};

// World box of a mesh placed by a transform; empty when the mesh has no vertex.
ModelBox placed_mesh_box(const quelmar::GeometryMesh& mesh, const quelmar::Transform& transform);

// Each element's box: the union of its placed meshes' boxes (empty when it
// places none), on the pool.
void fill_element_boxes(const quelmar::ModelGeometry& geometry,
                        std::span<SceneElement* const> elements);

// One element per placed element of the geometry model, its box from its
// placed meshes, its level and class name from the element facts.
SceneModel scene_input_from_geometry(std::shared_ptr<const quelmar::ModelGeometry> geometry);

}  // namespace dorvek
