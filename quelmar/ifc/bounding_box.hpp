#pragma once

// The bounding box that the building-model conversion finds with an element
// id in partition bytes (its box-shaped stand-in is a quelmar::BuildingElement
// of the building model, quelmar/ifc/ifc_model.hpp). Lengths are in feet, as
// Revit stores them.

namespace quelmar {

// Six coordinates in stored order: x0, y0, z0, x1, y1, z1. (x0, y0, z0) is
// meant as the minimum corner, but readers may find them swapped.
struct BoundingBox {
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;

  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

}  // namespace quelmar
