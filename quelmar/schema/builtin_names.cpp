#include "quelmar/schema/builtin_names.hpp"

#include <array>
#include <cstddef>

namespace quelmar {
namespace {

#include "quelmar/schema/builtin_category_table.inc"
#include "quelmar/schema/builtin_parameter_table.inc"

// Called for every element and parameter of a model being converted, so the
// search runs the same fixed number of halving steps whatever the id (no
// early exit, a conditional move rather than a branch) and compares once.
template <std::size_t N>
std::optional<std::string_view> find_name(const std::array<std::int32_t, N>& ids,
                                          const std::array<std::string_view, N>& names,
                                          std::int32_t id) {
  static_assert(N > 0);
  const std::int32_t* base = ids.data();
  std::size_t n = N;
  while (n > 1) {
    const std::size_t half = n / 2;
    base = base[half] < id ? base + half : base;
    n -= half;
  }
  const std::size_t index = static_cast<std::size_t>(base - ids.data()) + (*base < id ? 1 : 0);
  if (index < N && ids[index] == id) return names[index];
  return std::nullopt;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string_view> builtin_category_name(std::int32_t id) {
  return find_name(category_ids, category_names, id);
}

std::optional<std::string_view> builtin_parameter_name(std::int32_t id) {
  return find_name(parameter_ids, parameter_names, id);
}

std::size_t builtin_category_count() { return category_ids.size(); }
std::size_t builtin_parameter_count() { return parameter_ids.size(); }

std::optional<std::string> builtin_parameter_label(std::int32_t id) {
  const auto name = builtin_parameter_name(id);
  if (!name) return std::nullopt;
  std::string_view rest = *name;
  if (rest.size() >= 6 && rest.ends_with("_PARAM")) rest.remove_suffix(6);
  if (rest.size() >= 10 && rest.starts_with("ALL_MODEL_")) rest.remove_prefix(10);

  // The table generator admits only ASCII letters, digits and "_" in names,
  // so ASCII case mapping is the full Unicode mapping here.
  std::string label;
  label.reserve(rest.size());
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('_', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) {
      if (!label.empty()) label += ' ';
      label += ascii_upper(rest[start]);
      for (std::size_t i = start + 1; i < end; ++i) label += ascii_lower(rest[i]);
    }
    start = end + 1;
  }
  return label;
}

}  // namespace quelmar
