#pragma once

// The closed key sets of the review edits an MCP issue carries
// (ReviewEdit::SetParameter, ReviewEdit::MoveLockedGrid): any other key
// refuses the edit (read_strict_key, src/review_issues/strict_fields.hpp).

#include <array>
#include <string_view>

namespace dorvek {

using namespace std::string_view_literals;

inline constexpr std::array kSetParameterEditFields{"id"sv, "param"sv, "value"sv};
inline constexpr std::array kMoveLockedGridEditFields{"grid"sv, "delta_m"sv};

}  // namespace dorvek
