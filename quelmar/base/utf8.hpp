#pragma once

// UTF-8 encoding of one code point, shared by every text decoder of the
// library and the editor. Callers pass a valid scalar value (they replace
// lone surrogates and out-of-range values before this).

#include <cstddef>
#include <string>
#include <string_view>

namespace quelmar {

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the well-formed sequence (no overlong forms, no surrogates,
// nothing past U+10FFFF) whose lead byte, 0x80 or above, is at p; 0 when
// there is none. `partial` receives how many bytes from p still begin a
// well-formed sequence, which is what one replacement character stands for.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end,
                                        std::size_t* partial = nullptr) {
  const unsigned c0 = p[0];
  std::size_t good = 1;
  auto cont = [&](std::size_t i, unsigned lo, unsigned hi) {
    const bool ok = p + i < end && p[i] >= lo && p[i] <= hi;
    if (ok) good = i + 1;
    return ok;
  };
  std::size_t n = 0;
  if (c0 < 0xC2) {
  } else if (c0 < 0xE0) {
    n = cont(1, 0x80, 0xBF) ? 2 : 0;
  } else if (c0 < 0xF0) {
    const unsigned lo = c0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c0 == 0xED ? 0x9F : 0xBF;
    n = cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 0;
  } else if (c0 < 0xF5) {
    const unsigned lo = c0 == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c0 == 0xF4 ? 0x8F : 0xBF;
    n = cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  }
  if (partial) *partial = good;
  return n;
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

// The text with every ill-formed part replaced by U+FFFD, one replacement
// for each longest prefix of a sequence that could not be completed.
inline std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p++));
      continue;
    }
    std::size_t partial = 1;
    const std::size_t n = utf8_sequence_length(p, end, &partial);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      p += partial;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

}  // namespace quelmar
