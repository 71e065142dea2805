#pragma once

// Numbers as the clash exports write them: fixed point with a set number of
// decimals, "." as the separator, correctly rounded from the binary value,
// a "-" on negative values (negative zero included). Appended in place:
// the exports write thousands of them per document.

#include <cstdint>
#include <string>

namespace dorvek {

void append_fixed(std::string& out, double value, int decimals);
void append_integer(std::string& out, std::int64_t value);

}  // namespace dorvek
