/*
 * Decides when two parameter lists count as the same for sharing. value_bits reduces a value to 64
 * bits, and both same and hash build on it, so items that same accepts also hash alike.
 */
#include "quelmar/access/alike_param_lists.hpp"

#include <bit>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>

namespace quelmar {
namespace {

std::uint64_t value_bits(const ParamValue& value) {
  return std::visit(
      [](const auto& v) -> std::uint64_t {
        using V = std::decay_t<decltype(v.value)>;
        // Hashing texts suits hash only; two different texts may give equal bits, so same compares
        // texts itself.
        if constexpr (std::is_same_v<V, std::string>)
          return std::hash<std::string>{}(v.value);
        else if constexpr (std::is_same_v<V, double>)
          return std::bit_cast<std::uint64_t>(v.value);
        else
          return static_cast<std::uint64_t>(v.value);
      },
      value.value);
}

}  // namespace

// Texts by their bytes, the rest by their bits: 0.0 and -0.0 stay apart, as
// they write out apart.
bool ParamItem::same(const std::pair<std::int64_t, ParamValue>& a,
                     const std::pair<std::int64_t, ParamValue>& b) {
  // Equal kinds are settled here, so the std::get below can't throw.
  if (a.first != b.first || a.second.value.index() != b.second.value.index()) return false;
  if (const auto* text = std::get_if<ParamValue::Text>(&a.second.value))
    return text->value == std::get<ParamValue::Text>(b.second.value).value;
  return value_bits(a.second) == value_bits(b.second);
}

std::uint64_t ParamItem::hash(const std::pair<std::int64_t, ParamValue>& item) {
  // Adding the kind's index makes Int 311 and Id 311 of one parameter hash apart.
  return (static_cast<std::uint64_t>(item.first) * 0x9e3779b97f4a7c15ULL) ^
         (value_bits(item.second) + item.second.value.index());
}

}  // namespace quelmar
