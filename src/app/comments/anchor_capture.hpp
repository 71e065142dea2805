#pragma once

// What an element anchor remembers of its elements, the box any anchor
// spans, and the area a 3D section box marks. The snapshots are kept so an
// issue still says what it was about after its elements changed or went.

#include <cstdint>
#include <optional>
#include <span>

#include "src/app/comments/view_restore.hpp"
#include "src/json/value.hpp"
#include "src/model/model.hpp"
#include "src/review_issues/anchor.hpp"
#include "src/view3d/section_box.hpp"

namespace dorvek {

// {id, name, unit, value} of one parameter as the properties palette shows it.
json::JsonValue parameter_json(const Model& model, std::int64_t param, const ParamValue& value);

// The element as it is now: names, level, type, box in metres (only when
// finite and not inverted) and its instance and type parameters.
ElementContext element_context_of(const Model& model, const Element& element);

// Valid when all six values are finite and min ≤ max on every axis.
bool valid_box(const PointM& min, const PointM& max);

// Elements: the union of their valid boxes; area and linked element: their
// own box when valid.
std::optional<BoxM> anchor_bounds(const Anchor& anchor);

// The section box's eight corners in model metres, folded into a box; none
// when a corner is not finite.
std::optional<BoxM> section_box_bounds_m(const SectionBox& box,
                                         const std::array<double, 3>& scene_origin);

}  // namespace dorvek
