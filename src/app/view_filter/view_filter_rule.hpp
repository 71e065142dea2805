#pragma once

// The test of a view filter rule (the project data's record) against one
// element. The visibility refresh runs the rules in order over every element:
// the first matching rule that hides hides the element; a matching rule with
// a colour overrides its colour. The filter dialog uses the same test to list
// what one rule matches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/project_data/view_filters.hpp"

namespace dorvek {

// What a rule reads of one element of the model.
class FilterElement {
 public:
  virtual ~FilterElement() = default;
  // The category label of the element's IFC class.
  virtual std::string category_label() const = 0;
  virtual std::string display_name() const = 0;
  // Quantities in Revit's units: feet, cubic feet, square feet.
  virtual std::optional<double> length_ft() const = 0;
  virtual std::optional<double> volume_ft3() const = 0;
  virtual std::optional<double> area_ft2() const = 0;
  // The phase of construction: the value of the element's own parameter
  // -1012100 when it is an integer or an element id, else the document
  // catalog's phase; phase_name(-1) is "Нет".
  virtual std::optional<std::int64_t> own_phase_parameter() const = 0;
  virtual std::optional<std::int64_t> catalog_phase() const = 0;
  virtual std::string phase_name(std::int64_t phase_id) const = 0;
  virtual std::optional<std::string> level_name() const = 0;
  // (caption, displayed value) of the element's own parameters, then of its
  // type's, in their order.
  virtual std::vector<std::pair<std::string, std::string>> own_parameters() const = 0;
  virtual std::vector<std::pair<std::string, std::string>> type_parameters() const = 0;
};

// The element's value text for a rule label (already trimmed, lower-cased).
std::string filter_value_text(const FilterElement& element, std::string_view label);

// Pure: reads the element and changes nothing.
bool rule_matches(const ViewFilterRule& rule, const FilterElement& element);

}  // namespace dorvek
