#pragma once

// Text as the interface toolkit can draw it. The toolkit, as the system
// package builds it, holds characters in 16 bits, so a character beyond
// U+FFFF (an emoji such as the magnifier some hints start with) can never
// be drawn and would show as a replacement box: such characters are left
// out, each with one space that follows it.

#include <string>
#include <string_view>

namespace dorvek {

std::string drawable_text(std::string_view text);

}  // namespace dorvek
