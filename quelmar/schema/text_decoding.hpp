#pragma once

// Decoding of stored text (UTF-8, UTF-16LE, UTF-16BE) to UTF-8 by the decode
// rules of the WHATWG Encoding Standard: malformed input is never an error,
// every maximal bad subsequence becomes one U+FFFD.
//
// Own code rather than a library: glibc's iconv stops at or silently drops
// bad input instead of replacing it the WHATWG way, and ICU would be a large
// dependency for three small state machines.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quelmar/base/utf8.hpp"

namespace quelmar {

enum class TextEncoding : std::uint8_t { Utf8, Utf16Le, Utf16Be };

struct DecodedText {
  std::string text;         // UTF-8
  bool had_errors = false;  // at least one U+FFFD was put in for bad input
};

DecodedText decode_text(std::span<const std::uint8_t> bytes, TextEncoding encoding);

// The WHATWG "decode" entry: a byte-order mark (EF BB BF, FF FE, FE FF)
// chooses the encoding and is dropped; without one, `fallback` is used.
DecodedText decode_text_with_bom(std::span<const std::uint8_t> bytes, TextEncoding fallback);

// For readers that accept only valid UTF-8: a description of the first
// invalid sequence, or nothing when the bytes are valid.
std::optional<std::string> describe_invalid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
