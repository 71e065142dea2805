#pragma once

// Gathering lists, sets and maps into JSON value trees for MCP tool results,
// resource contents and other answers. The conversion of one record belongs to
// that record's module; these only gather.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "src/json/value.hpp"

namespace dorvek::json {

namespace detail {
template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};
}  // namespace detail

// An array of convert(element) in list order. `convert` returns a JsonValue,
// or std::expected<JsonValue, E>; then the first error is returned and nothing
// of the partial array survives. The array is allocated once, at its length.
template <class List, class Convert>
auto json_array_from_list(const List& list, Convert&& convert) {
  using Result = std::invoke_result_t<Convert&, decltype(*std::begin(list))>;
  JsonArray array;
  array.reserve(static_cast<std::size_t>(std::size(list)));
  if constexpr (detail::IsExpected<Result>::value) {
    using Out = std::expected<JsonValue, typename Result::error_type>;
    for (const auto& element : list) {
      Result converted = convert(element);
      if (!converted) return Out(std::unexpected(std::move(converted.error())));
      array.push_back(std::move(*converted));
    }
    return Out(JsonValue(std::move(array)));
  } else {
    for (const auto& element : list) array.push_back(JsonValue(convert(element)));
    return JsonValue(std::move(array));
  }
}

JsonValue json_array_from_values(std::span<const JsonValue> values);
JsonValue json_array_from_strings(std::span<const std::string> texts);
JsonValue json_array_from_str_list(std::span<const std::string_view> texts);
// A table of C texts, such as a fixed list of names kept as literals; a null
// entry becomes an empty string rather than a crash.
JsonValue json_array_from_str_slice(std::span<const char* const> texts);
JsonValue json_array_from_int64s(std::span<const std::int64_t> values);
// Ascending, so ids of elements made in the editor (negative) come first.
JsonValue json_array_from_id_set(const std::set<std::int64_t>& ids);
// One member per entry, the count as an unsigned integer.
JsonValue json_object_from_counts(const std::map<std::string, std::uint64_t>& counts);
// [x, y, z]; a coordinate that is NaN or infinite becomes null.
JsonValue json_array_from_vec3(const std::array<double, 3>& point);
JsonValue json_array_from_points(std::span<const std::array<double, 3>> points);

}  // namespace dorvek::json
