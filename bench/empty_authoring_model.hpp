#pragma once

// A model with one level at 0 and nothing else, as a new project is before
// the first authored element: the workload of the authoring benchmarks.

#include <map>
#include <memory>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {

inline Model empty_authoring_model() {
  Model m;
  m.catalog.geometry = std::make_shared<quelmar::ModelGeometry>();
  m.mesh_boxes = std::make_shared<std::vector<MeshBox>>();
  m.base = std::make_shared<const std::map<ElementId, Element>>();
  m.levels = {{1, "Level 1", 0.0}};
  return m;
}

}  // namespace dorvek
