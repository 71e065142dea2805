#pragma once

// UTF-8 well-formedness as RFC 3629 has it (no overlong forms, no surrogates,
// nothing past U+10FFFF), for decoders of the library that must refuse text
// which is not UTF-8 and name it in a message without passing bad bytes on.

#include <cstddef>
#include <string>
#include <string_view>

#include "quelmar/base/utf8.hpp"

namespace quelmar {

// Length of the well-formed sequence whose lead byte (0x80 or above) is at
// p, or 0 when there is none; `valid_prefix` gets the length of the longest
// start of a well-formed sequence there (at least 1), the part that a lossy
// conversion replaces by one U+FFFD.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end,
                                        std::size_t* valid_prefix = nullptr) {
  const unsigned c0 = p[0];
  std::size_t need = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c0 >= 0xC2 && c0 < 0xE0) {
    need = 2;
  } else if (c0 >= 0xE0 && c0 < 0xF0) {
    need = 3;
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;
  } else if (c0 >= 0xF0 && c0 < 0xF5) {
    need = 4;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  }
  std::size_t have = 1;
  while (have < need && p + have < end) {
    const unsigned c = p[have];
    const bool ok = have == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!ok) break;
    ++have;
  }
  if (valid_prefix != nullptr) *valid_prefix = have;
  return need != 0 && have == need ? need : 0;
}

inline bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = utf8_sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// The text with each ill-formed part replaced by U+FFFD, for messages that
// show bytes which were meant to be text.
inline std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p++));
      continue;
    }
    std::size_t prefix = 1;
    const std::size_t n = utf8_sequence_length(p, end, &prefix);
    if (n != 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      append_utf8(out, U'\uFFFD');
      p += prefix;
    }
  }
  return out;
}

}  // namespace quelmar
