#pragma once

// Which floor plan of a project shows a level: the view writers and the
// transfers between copies of a project place what they write on a level in
// one of its floor plans, and must refuse rather than guess when the view
// asked for is not one.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

namespace quelmar {

// `plan_view_levels`: a project's floor plans (no templates), view id → the
// id of the level each shows, as the dimension readers collect them.
// With `view`: that view when it is a floor plan on `level`, else "view {}
// is not a floor plan on level {}". Without: the level's floor plan of the
// smallest id (the one Revit made with the level, when it still exists),
// else "no floor plan on level {}".
std::expected<std::int64_t, std::string> floor_plan_of_level(
    const std::map<std::int64_t, std::int64_t>& plan_view_levels, std::int64_t level,
    std::optional<std::int64_t> view = std::nullopt);

// Every level's first floor plan, the one of the smallest id: level id →
// view id. What a project shows on a level's plan (its notes and detail
// lines) is what that plan owns; the level's other floor plans and its
// ceiling plans keep their own.
std::map<std::int64_t, std::int64_t> first_floor_plans(
    const std::map<std::int64_t, std::int64_t>& plan_view_levels);

}  // namespace quelmar
