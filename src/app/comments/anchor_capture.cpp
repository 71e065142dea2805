/*
 * Takes snapshots of model elements for comment anchors and computes the boxes, in metres, of
 * anchors and 3D section boxes. Element and section box coordinates are scaled from feet here, so
 * a stored box needs no further conversion. One validity check decides both whether a snapshot
 * gets a box and whether a stored box is used later. Instance and type parameters go through the
 * same JSON conversion.
 */
#include "src/app/comments/anchor_capture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/base/units.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/model_params.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;
// How far below an element's lowest point a level may stand and still hold it.
constexpr double kLevelToleranceFt = 0.01;

json::JsonValue parameter_list(const Model& model,
                               std::span<const std::pair<std::int64_t, ParamValue>> params) {
  json::JsonArray out;
  out.reserve(params.size());
  for (const auto& [param, value] : params) out.push_back(parameter_json(model, param, value));
  return json::JsonValue(std::move(out));
}

std::optional<std::int64_t> context_level(const Model& model, const Element& element) {
  // The element's own level counts only while the model still lists it.
  if (element.level &&
      std::ranges::find(model.levels, *element.level, &Level::id) != model.levels.end())
    return element.level;
  // With no levels to choose from, the element's own id is kept, even if unset. This is the only
  // path that can return nothing.
  if (model.levels.empty()) return element.level;
  if (const Level* level =
          native_level_for_elevation(model.levels, element.lo[2], kLevelToleranceFt))
    return level->id;
  // Last resort when no level matches the element's lowest point: the first in list order.
  return model.levels.front().id;
}

}  // namespace

json::JsonValue parameter_json(const Model& model, std::int64_t param, const ParamValue& value) {
  const ParamInfo info = param_info(model, param);
  json::JsonObject out;
  out.insert("id", json::JsonValue(param));
  out.insert("name", json::JsonValue(info.caption));
  // Text and unit are derived from the same value kind, so changing one without the other would
  // make them disagree.
  out.insert("value", json::JsonValue(format_param_value(param, value, info.value_kind, model)));
  out.insert("unit", json::JsonValue(value_kind_label(info.value_kind)));
  return json::JsonValue(std::move(out));
}

bool valid_box(const PointM& min, const PointM& max) {
  for (std::size_t i = 0; i < 3; ++i)
    if (!std::isfinite(min[i]) || !std::isfinite(max[i]) || min[i] > max[i]) return false;
  return true;
}

ElementContext element_context_of(const Model& model, const Element& element) {
  ElementContext out;
  out.id = element.id;
  out.name = model.element_display_name(element);
  out.category = std::string(category_label_for_ifc_class(element.ifc));
  out.ifc = element.ifc;
  out.level_id = context_level(model, element);
  out.type_id = element.type_id;
  if (element.type_id) {
    // Mind the names: name_of fills `type_name`, while type_name_of fills `family`.
    out.type_name = model.name_of(*element.type_id);
    out.family = model.type_name_of(*element.type_id);
  }
  const PointM min{element.lo[0] * kMetresPerFoot, element.lo[1] * kMetresPerFoot,
                   element.lo[2] * kMetresPerFoot};
  const PointM max{element.hi[0] * kMetresPerFoot, element.hi[1] * kMetresPerFoot,
                   element.hi[2] * kMetresPerFoot};
  // Both corners are set or neither is, so a bad box is left out rather than stored.
  if (valid_box(min, max)) {
    out.min_m = min;
    out.max_m = max;
  }
  json::JsonObject parameters;
  parameters.insert("instance", parameter_list(model, element.params));
  // The key is written even for an element without a type, with an empty array.
  parameters.insert(
      "type", element.type_id
                  ? parameter_list(model, type_parameter_list(model, *element.type_id, false, 0))
                  : json::JsonValue(json::JsonArray{}));
  out.parameters = json::JsonValue(std::move(parameters));
  return out;
}

std::optional<BoxM> anchor_bounds(const Anchor& anchor) {
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor)) {
    std::optional<BoxM> out;
    for (const ElementContext& context : elements->elements) {
      // Works on the stored snapshots, not the model. An element without a usable box is skipped
      // and the rest still count: 0 to 2 and 1 to 5 on an axis give 0 to 5.
      if (!context.min_m || !context.max_m || !valid_box(*context.min_m, *context.max_m)) continue;
      if (!out) {
        out = BoxM{*context.min_m, *context.max_m};
        continue;
      }
      for (std::size_t i = 0; i < 3; ++i) {
        out->min[i] = std::min(out->min[i], (*context.min_m)[i]);
        out->max[i] = std::max(out->max[i], (*context.max_m)[i]);
      }
    }
    if (out && !valid_box(out->min, out->max)) return std::nullopt;
    return out;
  }
  const auto own = [](const PointM& min, const PointM& max) -> std::optional<BoxM> {
    if (!valid_box(min, max)) return std::nullopt;
    return BoxM{min, max};
  };
  if (const auto* area = std::get_if<AreaAnchor>(&anchor)) return own(area->min_m, area->max_m);
  // The one kind left after the tests above; std::get would throw for a newly added kind.
  const auto& linked = std::get<LinkedElementAnchor>(anchor);
  return own(linked.min_m, linked.max_m);
}

std::optional<BoxM> section_box_bounds_m(const SectionBox& box,
                                         const std::array<double, 3>& scene_origin) {
  BoxM out;
  // Starts inverted, so the first corner replaces both limits.
  out.min.fill(std::numeric_limits<double>::infinity());
  out.max.fill(-std::numeric_limits<double>::infinity());
  for (unsigned i = 0; i < 8; ++i) {
    const glm::vec3 corner = box.corner(i);
    for (int axis = 0; axis < 3; ++axis) {
      // Widened to double before the origin is added: near 1,000,000 a float moves in steps of
      // 0.0625 and would lose detail.
      const double v = (static_cast<double>(corner[axis]) + scene_origin[axis]) * kMetresPerFoot;
      // std::min and std::max would silently pass over a NaN here and build a box from the other
      // corners, so one bad corner rejects the whole box.
      if (!std::isfinite(v)) return std::nullopt;
      out.min[axis] = std::min(out.min[axis], v);
      out.max[axis] = std::max(out.max[axis], v);
    }
  }
  if (!valid_box(out.min, out.max)) return std::nullopt;
  return out;
}

}  // namespace dorvek
