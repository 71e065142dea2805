#pragma once

// UTF-16 code units to and from UTF-8, as the note RTF readers and writer
// need them: RTF carries a text as 16-bit units ("\u" escapes and code page
// bytes), the model as UTF-8.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelmar {

// None for an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::span<const char16_t> units);
// A code point past U+FFFF gives its surrogate pair; none for bytes that are
// no well-formed UTF-8.
std::optional<std::u16string> utf8_to_utf16(std::string_view text);

}  // namespace quelmar
