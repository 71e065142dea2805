/*
 * Turns C++ containers into JSON trees, mostly by handing json_array_from_list a small converter
 * for one element. These converters return a plain JsonValue, so the template's error branch is
 * not compiled in and the result is a JsonValue, not an expected.
 */
#include "src/json/tool_results.hpp"

namespace dorvek::json {

// The span is const, so each value is copied with its whole subtree.
JsonValue json_array_from_values(std::span<const JsonValue> values) {
  return json_array_from_list(values, [](const JsonValue& v) { return v; });
}

JsonValue json_array_from_strings(std::span<const std::string> texts) {
  return json_array_from_list(texts, [](const std::string& t) { return JsonValue(t); });
}

JsonValue json_array_from_str_list(std::span<const std::string_view> texts) {
  return json_array_from_list(texts, [](std::string_view t) { return JsonValue(t); });
}

// The null test must come before the string_view, whose constructor would read through the
// pointer.
JsonValue json_array_from_str_slice(std::span<const char* const> texts) {
  return json_array_from_list(
      texts, [](const char* t) { return JsonValue(std::string_view(t ? t : "")); });
}

JsonValue json_array_from_int64s(std::span<const std::int64_t> values) {
  return json_array_from_list(values, [](std::int64_t v) { return JsonValue(v); });
}

// The set {5, -2} gives [-2, 5], with -2 held as I64 and 5 as U64.
JsonValue json_array_from_id_set(const std::set<std::int64_t>& ids) {
  return json_array_from_list(ids, [](std::int64_t v) { return JsonValue(v); });
}

// The map iterates in the same key order JsonObject keeps, so each insert lands at the end and
// shifts nothing.
JsonValue json_object_from_counts(const std::map<std::string, std::uint64_t>& counts) {
  JsonObject object;
  for (const auto& [key, count] : counts) object.insert(key, JsonValue(count));
  return JsonValue(std::move(object));
}

JsonValue json_array_from_vec3(const std::array<double, 3>& point) {
  return JsonValue(JsonArray{JsonValue(point[0]), JsonValue(point[1]), JsonValue(point[2])});
}

JsonValue json_array_from_points(std::span<const std::array<double, 3>> points) {
  return json_array_from_list(
      points, [](const std::array<double, 3>& p) { return json_array_from_vec3(p); });
}

}  // namespace dorvek::json
