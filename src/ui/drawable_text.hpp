#pragma once

// Text as the interface toolkit can draw it. The toolkit, as the system
// package builds it, holds characters in 16 bits, so a character beyond
// U+FFFF (an emoji such as the magnifier some hints start with) can never
// be drawn and would show as a replacement box. The emoji the interface's
// own labels start with are drawn as a symbol of the basic plane that says
// the same (a pin as an arrow to the side, a red or green circle as a
// filled circle); any other such character is left out, with one space that
// follows it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dorvek {

std::string drawable_text(std::string_view text);

// The basic-plane symbol drawn for `c`, if it has one.
std::optional<char32_t> drawable_stand_in(char32_t c);
// Every symbol `drawable_stand_in` gives: the font atlas bakes them.
std::span<const char32_t> drawable_stand_ins();

}  // namespace dorvek
