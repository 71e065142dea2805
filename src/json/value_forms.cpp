/*
 * Reads fixed-size points of doubles out of a JsonValue, with one template serving both sizes.
 * Kind, length and elements are checked in that order, and the first mismatch ends the read with a
 * message.
 */
#include "src/json/value_forms.hpp"

#include <fmt/format.h>

#include "src/json/messages.hpp"

namespace dorvek::json {

// Each dereference relies on the case label: kind() is the variant's index, so the matching
// accessor is not null there.
Found found_of_value(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: return Found::null();
    case JsonValue::Kind::Bool: return Found::of_bool(*v.as_bool());
    case JsonValue::Kind::U64: return Found::of_u64(*v.as_u64());
    case JsonValue::Kind::I64: return Found::of_i64(*v.as_i64());
    case JsonValue::Kind::F64: return Found::of_f64(*v.as_f64());
    case JsonValue::Kind::String: return Found::of_str(*v.as_string());
    case JsonValue::Kind::Array: return Found::seq();
    case JsonValue::Kind::Object: return Found::map();
  }
  return {};
}

namespace {

template <std::size_t N>
JsonResult<std::array<double, N>> point_from_value(const JsonValue& value) {
  const std::string expected = fmt::format("an array of length {}", N);
  const JsonArray* array = value.as_array();
  if (!array) return json_fail(invalid_type_message(found_of_value(value), expected));
  if (array->size() < N) return json_fail(invalid_length_message(array->size(), expected));
  // For N = 3, two elements fail above with "an array of length 3" as the expectation, while four
  // fail here with the other wording.
  if (array->size() > N) {
    return json_fail(invalid_length_message(array->size(), "fewer elements in array"));
  }
  std::array<double, N> point{};
  for (std::size_t i = 0; i < N; ++i) {
    // Integers are accepted, so [1, 2.5, 3] is a valid point; a null element is not, so a point
    // whose NaN coordinate became null is refused.
    if (!(*array)[i].to_double(point[i])) {
      return json_fail(invalid_type_message(found_of_value((*array)[i]), "f64"));
    }
  }
  return point;
}

}  // namespace

JsonResult<std::array<double, 2>> point2_from_value(const JsonValue& value) {
  return point_from_value<2>(value);
}

JsonResult<std::array<double, 3>> point3_from_value(const JsonValue& value) {
  return point_from_value<3>(value);
}

}  // namespace dorvek::json
