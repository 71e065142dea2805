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

#include "src/model/project_data/annotation_vis.hpp"
#include "src/model/project_data/category_label.hpp"

namespace dorvek {

using RgbColor = std::array<std::uint8_t, 3>;  // red, green, blue

enum class FilterOp : std::uint8_t { Contains, Equals, NotEquals, GreaterThan, LessThan, IsEmpty };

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

struct ViewTemplate {
  std::string name;
  std::string description;
  CategorySet hidden_cats;
  AnnotationVis annot;
  bool thin_lines = false;
  friend bool operator==(const ViewTemplate&, const ViewTemplate&) = default;
};

}  // namespace dorvek
