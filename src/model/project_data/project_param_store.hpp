#pragma once

// The project parameters the editor manages and the element types it
// duplicated, with the counters that give new ones their negative ids, and
// the JSON form of the geometry model's parameter and layer records they hold.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/json/codec.hpp"
#include "src/json/record.hpp"

namespace dorvek {

inline constexpr std::int64_t kFirstProjectParamId = -50000001;
inline constexpr std::int64_t kFirstDuplicatedTypeId = -60000001;

// Layer positions [first, last] of the core, "usize" in messages.
struct CoreLayerRangeCodec {
  static bool read(json::JsonReader& r, std::pair<std::uint64_t, std::uint64_t>& out);
  static void write(json::JsonWriter& w, const std::pair<std::uint64_t, std::uint64_t>& v);
};

struct DuplicatedType {
  std::int64_t source_id = 0;
  std::string name;
  std::string family_name;
  std::optional<quelmar::CompoundTypeInfo> compound;
  friend bool operator==(const DuplicatedType&, const DuplicatedType&) = default;
};

struct ProjectParamStore {
  std::map<std::int64_t, quelmar::ParamDefMeta> defs;
  std::vector<quelmar::ParamBindingMeta> bindings;
  std::int64_t next_id = kFirstProjectParamId;
  std::map<std::int64_t, DuplicatedType> duplicated_types;
  std::int64_t next_type_id = kFirstDuplicatedTypeId;
  friend bool operator==(const ProjectParamStore&, const ProjectParamStore&) = default;
};

constexpr auto json_record(json::Tag<DuplicatedType>) {
  using json::field;
  return json::record("DuplicatedType", field("source_id", &DuplicatedType::source_id),
                      field("name", &DuplicatedType::name),
                      field("family_name", &DuplicatedType::family_name),
                      field("compound", &DuplicatedType::compound));
}

constexpr auto json_record(json::Tag<ProjectParamStore>) {
  using json::field;
  using S = ProjectParamStore;
  return json::record("ProjectParamStore", field("defs", &S::defs), field("bindings", &S::bindings),
                      field("next_id", &S::next_id),
                      field("duplicated_types", &S::duplicated_types).or_default(),
                      field("next_type_id", &S::next_type_id).or_value(kFirstDuplicatedTypeId));
}

}  // namespace dorvek

// The records are the geometry model's; their JSON form is the editor's, found
// by argument-dependent lookup beside the types.
namespace quelmar {

constexpr auto json_record(dorvek::json::Tag<ParamDefMeta>) {
  using dorvek::json::field;
  return dorvek::json::record("ParamDefMeta", field("caption", &ParamDefMeta::caption),
                              field("group_id", &ParamDefMeta::group_id),
                              field("spec_type_id", &ParamDefMeta::spec_type_id),
                              field("type_id", &ParamDefMeta::type_id),
                              field("description", &ParamDefMeta::description).or_default(),
                              field("read_only", &ParamDefMeta::read_only).or_value(false),
                              field("user_visible", &ParamDefMeta::user_visible).or_value(true));
}

constexpr auto json_record(dorvek::json::Tag<ParamBindingMeta>) {
  using dorvek::json::field;
  return dorvek::json::record("ParamBindingMeta", field("param_id", &ParamBindingMeta::param_id),
                              field("category_id", &ParamBindingMeta::category_id),
                              field("is_instance", &ParamBindingMeta::is_instance));
}

constexpr auto json_record(dorvek::json::Tag<CompoundLayerInfo>) {
  using dorvek::json::field;
  return dorvek::json::record("CompoundLayerInfo", field("width_ft", &CompoundLayerInfo::width_ft),
                              field("function", &CompoundLayerInfo::function),
                              field("material_id", &CompoundLayerInfo::material_id),
                              field("wraps", &CompoundLayerInfo::wraps));
}

constexpr auto json_record(dorvek::json::Tag<CompoundTypeInfo>) {
  using dorvek::json::field;
  using dorvek::json::OptionalCodec;
  using Range = std::pair<std::uint64_t, std::uint64_t>;
  return dorvek::json::record(
      "CompoundTypeInfo", field("wall_function", &CompoundTypeInfo::wall_function),
      field("end_cap", &CompoundTypeInfo::end_cap),
      field("opening_wrapping", &CompoundTypeInfo::opening_wrapping),
      field("layers", &CompoundTypeInfo::layers),
      field("core_layer_range", &CompoundTypeInfo::core_layer_range)
          .with_codec<OptionalCodec<Range, dorvek::CoreLayerRangeCodec>>()
          .or_value(std::nullopt),
      field("simple_layer_stack", &CompoundTypeInfo::simple_layer_stack).or_value(false));
}

}  // namespace quelmar
