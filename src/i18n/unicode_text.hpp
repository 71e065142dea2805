#pragma once

// The few Unicode text rules the interface shell needs on UTF-8 texts:
// validity, white space, lower-casing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvek {

// Decodes the code point at text[pos] and advances pos; none (pos unchanged)
// on a malformed, overlong or surrogate sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);
bool is_valid_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);

// The White_Space property of Unicode.
bool is_unicode_whitespace(char32_t c);
// Drops Unicode white space at both ends; a malformed byte ends the trim there.
std::string_view trim_unicode_whitespace(std::string_view text);

// The text with every malformed sequence replaced by U+FFFD, for showing
// bytes that should have been UTF-8 (a file name on Linux need not be).
std::string to_valid_utf8_lossy(std::string_view text);

// Lower-cases every code point (simple case mapping); malformed bytes are kept.
std::string to_lower_unicode(std::string_view text);

}  // namespace dorvek
