#pragma once

// What the 3D view and the project browser read of the open model, made
// once when a model is adopted: the placed elements and materials from the
// model's geometry catalogue, its levels and its name.

#include <memory>

#include "src/view3d/scene_input.hpp"

namespace dorvek {

struct Model;

// Never fails: a model without geometry gives a scene without elements.
std::shared_ptr<const SceneModel> scene_for_model(const Model& model);

}  // namespace dorvek
