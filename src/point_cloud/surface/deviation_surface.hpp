#pragma once

// World-space triangle surfaces of model elements, which the point-cloud
// deviation analysis measures cloud points against.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/spatial/surface_index.hpp"

namespace dorvek {

struct DeviationSurface {
  std::vector<std::array<double, 3>> vertices;
  // Where each contributing placement's vertices begin in `vertices`.
  std::vector<std::uint64_t> mesh_offsets;
  std::vector<SurfaceTriangle> triangles;
  std::int64_t key = 0;  // the element id
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

// The triangles of the element's placed meshes that can be measured against:
// corners inside the mesh, finite, and not degenerate. None when no triangle
// is left.
std::optional<DeviationSurface> build_deviation_surface(const Model& model, const Element& element);

// The surface index over the current elements of the model, leaving out
// those in `hidden`: element slots follow ascending element ids. Without a
// usable triangle the index has no nodes and finds nothing.
SurfaceIndex build_model_surface(const Model& model, const std::set<ElementId>& hidden);

}  // namespace dorvek
