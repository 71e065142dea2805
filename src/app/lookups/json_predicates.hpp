#pragma once

// Predicates over lists of generic JSON values.

#include <span>

#include "src/json/value.hpp"

namespace dorvek {

// True when every value has a member "count" holding the unsigned integer 0
// (an empty list included). A missing count, another kind of number or 0
// written as a float makes it false: the deviation review only refuses a
// capture whose counts were written as plain zeros.
bool all_counts_zero(std::span<const json::JsonValue> values);

}  // namespace dorvek
