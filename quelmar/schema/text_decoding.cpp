/*
 * Turns UTF-8 or UTF-16 bytes into UTF-8 text, putting U+FFFD where input is malformed and
 * flagging it instead of failing. A byte-order mark overrides the caller's encoding and is left
 * out of the text. One UTF-8 state machine serves both decoding and validation: given an output
 * string it writes, given none it only reports the first error.
 */
#include "quelmar/schema/text_decoding.hpp"

#include <fmt/format.h>

#include "quelmar/base/utf8.hpp"

namespace quelmar {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// One pass of the WHATWG UTF-8 decoder. Reports the first error position
// through `first_error` when asked; `out` may be null for a validity check.
struct Utf8Error {
  std::size_t at = 0;      // where the bad sequence starts
  std::size_t length = 0;  // its bytes
  bool truncated = false;  // cut off by the end of the input
};

bool run_utf8(std::span<const std::uint8_t> bytes, std::string* out, Utf8Error* first_error) {
  bool errors = false;
  std::uint32_t code_point = 0;
  int needed = 0, seen = 0;
  // Bounds for the next continuation byte. Only the second byte of a sequence can have narrower
  // ones, so they are widened again after it.
  std::uint8_t lower = 0x80, upper = 0xBF;
  std::size_t sequence_start = 0;
  auto error = [&](std::size_t at, std::size_t length, bool truncated = false) {
    // Later errors still write a replacement but leave the first position as it was.
    if (!errors && first_error) *first_error = {at, length, truncated};
    errors = true;
    if (out) append_utf8(*out, kReplacement);
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (needed == 0) {
      sequence_start = i;
      ++i;
      if (b <= 0x7F) {
        if (out) out->push_back(static_cast<char>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        code_point = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // encode a surrogate.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        code_point = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = b & 0x07;
      } else {
        // Stray continuation bytes, C0, C1 and F5 to FF can start no sequence, so each is an error
        // of one byte.
        error(sequence_start, 1);
      }
      continue;
    }
    // E2 82 41 gives one error of two bytes, then 41 is read again as "A".
    if (b < lower || b > upper) {
      // The byte is not consumed: it starts the next sequence.
      error(sequence_start, i - sequence_start);
      code_point = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      continue;
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (b & 0x3F);
    if (++seen == needed) {
      if (out) append_utf8(*out, code_point);
      code_point = 0;
      needed = seen = 0;
    }
  }
  // Input that ends inside a sequence gets a single replacement for all of its leftover bytes.
  if (needed != 0) error(sequence_start, bytes.size() - sequence_start, true);
  return !errors;
}

DecodedText decode_utf16(std::span<const std::uint8_t> bytes, bool big_endian) {
  DecodedText result;
  result.text.reserve(bytes.size() / 2);
  std::optional<std::uint16_t> lead_surrogate;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const std::uint16_t unit = big_endian
                                   ? static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1])
                                   : static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (lead_surrogate) {
      const std::uint16_t lead = *lead_surrogate;
      lead_surrogate.reset();
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(result.text, 0x10000 + ((lead - 0xD800u) << 10) + (unit - 0xDC00u));
        continue;
      }
      // An unpaired lead: one replacement, and this unit is read afresh.
      append_utf8(result.text, kReplacement);
      result.had_errors = true;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Held back until the next unit shows whether it completes a pair.
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(result.text, kReplacement);
      result.had_errors = true;
    } else {
      append_utf8(result.text, unit);
    }
  }
  // A pending lead surrogate and a trailing odd byte make one error together.
  if (lead_surrogate || i < bytes.size()) {
    append_utf8(result.text, kReplacement);
    result.had_errors = true;
  }
  return result;
}

}  // namespace

DecodedText decode_text(std::span<const std::uint8_t> bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le: return decode_utf16(bytes, false);
    case TextEncoding::Utf16Be: return decode_utf16(bytes, true);
    case TextEncoding::Utf8: break;
  }
  DecodedText result;
  result.text.reserve(bytes.size());
  result.had_errors = !run_utf8(bytes, &result.text, nullptr);
  return result;
}

DecodedText decode_text_with_bom(std::span<const std::uint8_t> bytes, TextEncoding fallback) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return decode_text(bytes.subspan(3), TextEncoding::Utf8);
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    return decode_text(bytes.subspan(2), TextEncoding::Utf16Le);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    return decode_text(bytes.subspan(2), TextEncoding::Utf16Be);
  // Without a mark, the fallback decides and no bytes are skipped.
  return decode_text(bytes, fallback);
}

std::optional<std::string> describe_invalid_utf8(std::span<const std::uint8_t> bytes) {
  Utf8Error error;
  // A false result means `error` has been filled in, so both messages below can rely on it.
  if (run_utf8(bytes, nullptr, &error)) return std::nullopt;
  if (error.truncated) return fmt::format("incomplete utf-8 byte sequence from index {}", error.at);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", error.length, error.at);
}

}  // namespace quelmar
