#pragma once

// Per-element tests that placement tools run over the model's element lists
// while they cut openings or list what can be placed: which authored slab,
// roof or covering a rectangular opening passes through, which wall lies
// under a picked point, how far a cloud point lies from the model surface,
// and the label of an element in the component list.
// None changes the model.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "src/model/model.hpp"
#include "src/model/spatial/surface_index.hpp"

namespace dorvek {

// Plan millimetres.
struct OpeningRectangle {
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

struct OpeningSlab {
  std::string ifc;
  std::string name;
  ElementId id = 0;
  std::size_t level_index = 0;
  PlanPoint low_mm{};  // plan box
  PlanPoint high_mm{};
  double base_offset_mm = 0;  // above the level
  double thickness_mm = 0;    // at least 20
  std::array<std::uint8_t, 4> colour{};
};

// The authored slab (IFCSLAB…), roof or covering of `entry`, still shown,
// on `level` (any when `any_level`), whose plan box overlaps the rectangle
// by more than 10 mm both ways. The level index is the element's level's,
// else `default_level_index`.
std::optional<OpeningSlab> opening_slab_candidate(const Model& model, bool any_level,
                                                  std::optional<ElementId> level,
                                                  const OpeningRectangle& rectangle,
                                                  std::size_t default_level_index,
                                                  const CustomElementEntry& entry);

struct OpeningWall {
  double distance_ft = 0;  // from the picked point to the axis
  PlanPoint foot_mm{};     // on the axis
  ElementId wall = 0;
  double angle = 0;  // of the axis, radians
  double thickness_mm = 0;
};

// A wall (IFCWALL…) meeting the height band [band_low, band_high] (feet),
// not excluded, whose axis (its layout's, else its wall line's) passes
// within half its thickness plus `tolerance_ft` of the picked point (feet).
// A wall whose axis has no length is never one.
std::optional<OpeningWall> opening_wall_candidate(double band_low_ft, double band_high_ft,
                                                  const std::set<ElementId>& excluded,
                                                  const Model& model, PlanPoint point_ft,
                                                  double tolerance_ft, const Element& element);

struct CloudPointDeviation {
  bool found = false;      // false when the index found no surface
  double distance_mm = 0;  // unsigned: inside and outside a solid alike
};

// The distance of one cloud point from the nearest model surface. The
// point is placed in model feet by `cloud_to_model` (three axis columns
// then the origin, as a mesh placement).
CloudPointDeviation cloud_point_deviation(const std::array<double, 12>& cloud_to_model,
                                          const SurfaceIndex& surface,
                                          const std::array<float, 3>& point);

struct PlaceableTypeEntry {
  std::string label;  // "type: name"
  ElementId id = 0;
  std::int64_t category = 0;
};

// The component list's entry of an element of a built-in category that
// has an IFC class, when the element has a type name and a name.
std::optional<PlaceableTypeEntry> placeable_type_entry(const Model& model, ElementId id,
                                                       std::int64_t category);

}  // namespace dorvek
