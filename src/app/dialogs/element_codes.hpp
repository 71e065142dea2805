#pragma once

// The element codes typed into the select-by-code window: the text is cut
// at white space (Unicode), commas and semicolons; each piece loses its
// leading "#" characters and must then be one signed 64-bit decimal number
// (an optional "+" or "-", digits only). Anything else is an invalid code,
// counted each time it is met; a repeated id is one id.

#include <cstdint>
#include <set>
#include <string_view>

namespace dorvek {

struct ElementCodes {
  std::set<std::int64_t> ids;
  std::uint64_t invalid = 0;
  friend bool operator==(const ElementCodes&, const ElementCodes&) = default;
};

ElementCodes parse_element_codes(std::string_view text);

}  // namespace dorvek
