#pragma once

// Lower-casing of the UTF-8 names the colour rules test for words (Latin
// and Cyrillic material names alike). Bytes that are not valid UTF-8 are
// kept as they are.

#include <string>
#include <string_view>

namespace quelmar {

std::string lower_case_utf8(std::string_view text);

}  // namespace quelmar
