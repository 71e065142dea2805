// Writer of the engine-state snapshot's CBOR body (format in geometry_body.hpp).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "quelmar/cbor/writer.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"

namespace quelmar {

namespace {

using cbor::Writer;

void optional_integer(Writer& w, const std::optional<std::int64_t>& value) {
  if (value) {
    w.integer(*value);
  } else {
    w.null();
  }
}

void optional_boolean(Writer& w, const std::optional<bool>& value) {
  if (value) {
    w.boolean(*value);
  } else {
    w.null();
  }
}

template <std::size_t N>
void float_array(Writer& w, const std::array<double, N>& values) {
  w.array_header(N);
  for (const double v : values) w.float64(v);
}

void id_array(Writer& w, const std::vector<std::int64_t>& ids) {
  w.array_header(ids.size());
  for (const auto id : ids) w.integer(id);
}

void texts_by_id(Writer& w, std::string_view key, const std::map<std::int64_t, std::string>& map) {
  w.text(key);
  w.map_header(map.size());
  for (const auto& [id, text] : map) {
    w.integer(id);
    w.text(text);
  }
}

void ids_by_id(Writer& w, std::string_view key, const std::map<std::int64_t, std::int64_t>& map) {
  w.text(key);
  w.map_header(map.size());
  for (const auto& [id, value] : map) {
    w.integer(id);
    w.integer(value);
  }
}

void id_set(Writer& w, std::string_view key, const std::set<std::int64_t>& ids) {
  w.text(key);
  w.array_header(ids.size());
  for (const auto id : ids) w.integer(id);
}

void param_value(Writer& w, const ParamValue& value) {
  w.map_header(1);
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ParamValue::Double>) {
          w.text("Double");
          w.float64(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Int>) {
          w.text("Int");
          w.integer(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Text>) {
          w.text("Text");
          w.text(v.value);
        } else {
          w.text("Id");
          w.integer(v.value);
        }
      },
      value.value);
}

void element_info(Writer& w, const ElementInfo& info) {
  const int optional_entries =
      int(info.pinned.has_value()) + int(info.direct_shape_category.has_value()) +
      int(info.direct_shape_anchor.has_value()) + int(info.direct_shape_app_data.has_value()) +
      int(info.wall_axis.has_value()) + int(info.native_wall_has_cutout) +
      int(info.native_wall_isolated.has_value()) + int(info.native_wall_tied);
  w.map_header(8 + optional_entries);
  w.text("level");
  optional_integer(w, info.level);
  if (info.pinned) {
    w.text("pinned");
    w.boolean(*info.pinned);
  }
  if (info.direct_shape_category) {
    w.text("direct_shape_category");
    w.integer(*info.direct_shape_category);
  }
  if (info.direct_shape_anchor) {
    w.text("direct_shape_anchor");
    float_array(w, *info.direct_shape_anchor);
  }
  if (info.direct_shape_app_data) {
    w.text("direct_shape_app_data");
    w.text(*info.direct_shape_app_data);
  }
  if (info.wall_axis) {
    w.text("wall_axis");
    w.array_header(2);
    for (const auto& point : *info.wall_axis) float_array(w, point);
  }
  if (info.native_wall_has_cutout) {
    w.text("native_wall_has_cutout");
    w.boolean(true);
  }
  if (info.native_wall_isolated) {
    w.text("native_wall_isolated");
    w.boolean(*info.native_wall_isolated);
  }
  if (info.native_wall_tied) {
    w.text("native_wall_tied");
    w.boolean(true);
  }
  w.text("refs");
  w.array_header(info.refs.size());
  for (const auto& [field, target] : info.refs) {
    w.array_header(2);
    w.text(field);
    w.integer(target);
  }
  w.text("params");
  w.array_header(info.params.size());
  for (const auto& [param, value] : info.params) {
    w.array_header(2);
    w.integer(param);
    param_value(w, value);
  }
  w.text("created_phase");
  optional_integer(w, info.created_phase);
  w.text("demolished_phase");
  optional_integer(w, info.demolished_phase);
  w.text("design_option");
  optional_integer(w, info.design_option);
  w.text("wall_flipped");
  optional_boolean(w, info.wall_flipped);
  w.text("wall_end_neighbors");
  w.array_header(2);
  id_array(w, info.wall_end_neighbors.first);
  id_array(w, info.wall_end_neighbors.second);
}

void param_def(Writer& w, const ParamDefMeta& def) {
  w.map_header(7);
  w.text("caption");
  w.text(def.caption);
  w.text("group_id");
  w.integer(def.group_id);
  w.text("spec_type_id");
  w.text(def.spec_type_id);
  w.text("type_id");
  w.text(def.type_id);
  w.text("description");
  w.text(def.description);
  w.text("read_only");
  w.boolean(def.read_only);
  w.text("user_visible");
  w.boolean(def.user_visible);
}

void param_binding(Writer& w, const ParamBindingMeta& binding) {
  w.map_header(3);
  w.text("param_id");
  w.integer(binding.param_id);
  w.text("category_id");
  w.integer(binding.category_id);
  w.text("is_instance");
  w.boolean(binding.is_instance);
}

void compound_layer(Writer& w, const CompoundLayerInfo& layer) {
  w.map_header(4);
  w.text("width_ft");
  w.float64(layer.width_ft);
  w.text("function");
  w.integer(layer.function);
  w.text("material_id");
  w.integer(layer.material_id);
  w.text("wraps");
  w.boolean(layer.wraps);
}

void compound_type(Writer& w, const CompoundTypeInfo& type) {
  w.map_header(6);
  w.text("wall_function");
  optional_integer(w, type.wall_function);
  w.text("end_cap");
  w.integer(type.end_cap);
  w.text("opening_wrapping");
  w.integer(type.opening_wrapping);
  w.text("layers");
  w.array_header(type.layers.size());
  for (const auto& layer : type.layers) compound_layer(w, layer);
  w.text("core_layer_range");
  if (type.core_layer_range) {
    w.array_header(2);
    w.unsigned_integer(type.core_layer_range->first);
    w.unsigned_integer(type.core_layer_range->second);
  } else {
    w.null();
  }
  w.text("simple_layer_stack");
  w.boolean(type.simple_layer_stack);
}

void type_param(Writer& w, const TypeParamRaw& raw) {
  w.map_header(5);
  w.text("formula");
  w.boolean(raw.formula);
  w.text("text");
  if (raw.text) {
    w.text(*raw.text);
  } else {
    w.null();
  }
  w.text("elem");
  optional_integer(w, raw.elem);
  w.text("real");
  w.float64(raw.real);
  w.text("int");
  w.integer(raw.int_value);
}

}  // namespace

void write_geometry_body(const ModelGeometry& m, std::vector<std::uint8_t>& out) {
  Writer w(out);
  w.map_header(24);
  w.text("unresolved_instances");
  w.unsigned_integer(m.unresolved_instances);
  w.text("unresolved_ids");
  id_array(w, m.unresolved_ids);
  w.text("decode_errors");
  w.unsigned_integer(m.decode_errors);
  w.text("materials");
  w.map_header(m.materials.size());
  for (const auto& [id, colour] : m.materials) {
    w.integer(id);
    w.array_header(4);
    for (const auto channel : colour) w.unsigned_integer(channel);
  }
  texts_by_id(w, "classes", m.classes);
  w.text("infos");
  w.map_header(m.infos.size());
  for (const auto& [id, info] : m.infos) {
    w.integer(id);
    element_info(w, info);
  }
  texts_by_id(w, "names", m.names);
  ids_by_id(w, "type_family", m.type_family);
  texts_by_id(w, "param_spec", m.param_spec);
  w.text("param_defs");
  w.map_header(m.param_defs.size());
  for (const auto& [id, def] : m.param_defs) {
    w.integer(id);
    param_def(w, def);
  }
  w.text("param_bindings");
  w.array_header(m.param_bindings.size());
  for (const auto& binding : m.param_bindings) param_binding(w, binding);
  w.text("phases");
  w.array_header(m.phases.size());
  for (const auto& [id, name] : m.phases) {
    w.array_header(2);
    w.integer(id);
    w.text(name);
  }
  w.text("compound_types");
  w.map_header(m.compound_types.size());
  for (const auto& [id, type] : m.compound_types) {
    w.integer(id);
    compound_type(w, type);
  }
  ids_by_id(w, "element_categories", m.element_categories);
  w.text("type_params");
  w.map_header(m.type_params.size());
  for (const auto& [id, params] : m.type_params) {
    w.integer(id);
    w.array_header(params.size());
    for (const auto& [param, raw] : params) {
      w.array_header(2);
      w.integer(param);
      type_param(w, raw);
    }
  }
  w.text("level_elevation");
  w.map_header(m.level_elevation.size());
  for (const auto& [id, elevation] : m.level_elevation) {
    w.integer(id);
    w.float64(elevation);
  }
  id_set(w, "host_level_ids", m.host_level_ids);
  w.text("class_tags");
  w.map_header(m.class_tags.size());
  for (const auto& [id, tag] : m.class_tags) {
    w.integer(id);
    w.unsigned_integer(tag);
  }
  id_set(w, "types", m.types);
  id_set(w, "types_with_graphics", m.types_with_graphics);
  w.text("family_editor_elements");
  w.unsigned_integer(m.family_editor_elements);
  w.text("hidden_by_default");
  w.unsigned_integer(m.hidden_by_default);
  w.text("not_placed");
  w.unsigned_integer(m.not_placed);
  w.text("movable");
  w.map_header(m.movable.size());
  for (const auto& [id, placement] : m.movable) {
    w.integer(id);
    float_array(w, placement);
  }
}

}  // namespace quelmar
