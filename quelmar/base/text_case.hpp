#pragma once

// Lower-casing of UTF-8 names, for the colour rules that test them for
// words and for the writers that refuse a name already used in another
// case. Bytes that are not valid UTF-8 are kept as they are.

#include <string>
#include <string_view>

namespace quelmar {

std::string lower_case_utf8(std::string_view text);

}  // namespace quelmar
