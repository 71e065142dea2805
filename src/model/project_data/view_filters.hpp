#pragma once

// The parameter-rule view filters and the user's view templates of the
// project data. Every key is required except a rule's `color` (missing or
// null: no colour); both records also read as arrays of all their values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/codec.hpp"
#include "src/json/record.hpp"
#include "src/json/variant_names.hpp"
#include "src/model/project_data/annotation_vis.hpp"
#include "src/model/project_data/category_label.hpp"

namespace dorvek {

using RgbColor = std::array<std::uint8_t, 3>;  // red, green, blue

enum class FilterOp : std::uint8_t { Contains, Equals, NotEquals, GreaterThan, LessThan, IsEmpty };
constexpr auto json_enum(json::Tag<FilterOp>) {
  return json::variant_names<FilterOp>("Contains", "Equals", "NotEquals", "GreaterThan", "LessThan",
                                       "IsEmpty");
}

struct ViewFilterRule {
  std::string name;
  bool enabled = false;
  OptionalCategory category;  // none: all categories
  std::string param_label;
  FilterOp op = FilterOp::Contains;
  std::string value;
  bool hide = false;
  std::optional<RgbColor> color;
  friend bool operator==(const ViewFilterRule&, const ViewFilterRule&) = default;
};

constexpr auto json_record(json::Tag<ViewFilterRule>) {
  using json::field;
  // `category` may be null but not missing (OptionalCategory is not a
  // std::optional to the record); only `color` may be missing.
  return json::record("ViewFilterRule", field("name", &ViewFilterRule::name),
                      field("enabled", &ViewFilterRule::enabled),
                      field("category", &ViewFilterRule::category),
                      field("param_label", &ViewFilterRule::param_label),
                      field("op", &ViewFilterRule::op), field("value", &ViewFilterRule::value),
                      field("hide", &ViewFilterRule::hide), field("color", &ViewFilterRule::color));
}

struct ViewTemplate {
  std::string name;
  std::string description;
  CategorySet hidden_cats;
  AnnotationVis annot;
  bool thin_lines = false;
  friend bool operator==(const ViewTemplate&, const ViewTemplate&) = default;
};

constexpr auto json_record(json::Tag<ViewTemplate>) {
  using json::field;
  return json::record(
      "ViewTemplate", field("name", &ViewTemplate::name),
      field("description", &ViewTemplate::description),
      field("hidden_cats", &ViewTemplate::hidden_cats).with_codec<CategorySetCodec>(),
      field("annot", &ViewTemplate::annot), field("thin_lines", &ViewTemplate::thin_lines));
}

}  // namespace dorvek
