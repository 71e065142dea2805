#pragma once

// A view filter rule and its test against one element. The visibility refresh
// runs the rules in order over every element: the first matching rule that
// hides hides the element; a matching rule with a colour overrides its colour.
// The filter dialog uses the same test to list what one rule matches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvek {

enum class FilterOp : std::uint8_t {
  Contains = 0,
  Equals = 1,
  NotEquals = 2,
  GreaterThan = 3,
  LessThan = 4,
  IsEmpty = 5,
};

struct ViewFilterRule {
  bool enabled = true;
  // When present, the element's category label must equal it exactly.
  std::optional<std::string> category;
  // Which value of the element is tested; compared trimmed and lower-cased.
  std::string param_label;
  FilterOp op = FilterOp::Contains;
  std::string value;
  bool hide = false;
  std::optional<std::uint32_t> colour;  // RGBA, used by the caller only
};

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

inline constexpr std::int64_t kPhaseCreatedParam = -1012100;

// The element's value text for a rule label (already trimmed, lower-cased).
std::string filter_value_text(const FilterElement& element, std::string_view label);

// Pure: reads the element and changes nothing.
bool rule_matches(const ViewFilterRule& rule, const FilterElement& element);

}  // namespace dorvek
