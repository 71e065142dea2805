/*
 * Both functions lean on std::map iterating in ascending view id: the first view met on a level is
 * the one of the smallest id, so no comparison of ids is needed.
 */
#include "quelmar/native_records/floor_plan_lookup.hpp"

#include <fmt/format.h>

namespace quelmar {

std::expected<std::int64_t, std::string> floor_plan_of_level(
    const std::map<std::int64_t, std::int64_t>& plan_view_levels, std::int64_t level,
    std::optional<std::int64_t> view) {
  if (view) {
    const auto it = plan_view_levels.find(*view);
    if (it == plan_view_levels.end() || it->second != level)
      return std::unexpected(fmt::format("view {} is not a floor plan on level {}", *view, level));
    return *view;
  }
  for (const auto& [id, on_level] : plan_view_levels)
    if (on_level == level) return id;
  return std::unexpected(fmt::format("no floor plan on level {}", level));
}

std::map<std::int64_t, std::int64_t> first_floor_plans(
    const std::map<std::int64_t, std::int64_t>& plan_view_levels) {
  std::map<std::int64_t, std::int64_t> out;
  // try_emplace leaves an existing level alone: views 200 and 300 on level 30 give 30 → 200.
  for (const auto& [view, level] : plan_view_levels) out.try_emplace(level, view);
  return out;
}

}  // namespace quelmar
