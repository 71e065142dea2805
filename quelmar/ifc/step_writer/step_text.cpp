/*
 * Turns texts, reals and entity numbers into STEP notation. Both string encoders share one loop
 * that decodes a scalar at a time and escapes it, differing only in how they treat a slash after
 * an asterisk. The real formatters replace a non-finite value with 0 before formatting, so neither
 * can produce a NaN or infinity.
 */
#include "quelmar/ifc/step_writer/step_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace quelmar {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_hex(std::string& out, std::uint32_t value, int digits) {
  // Starts at the highest digit, so leading zeros are kept: 0xE9 with four digits gives 00E9.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The next scalar value of `text` at `at`, advancing past it; U+FFFD for a
// byte that does not begin a well-formed sequence (the byte alone is used).
char32_t next_scalar(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  // C0 and C1 could only begin overlong two-byte forms, so the range starts at C2; that is why the
  // later overlong test covers lengths 3 and 4 alone. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  }
  // Failures advance by one byte, so the loop in encode always ends and the next byte gets its own
  // chance as a lead.
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char c = byte(at + i);
    if ((c & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return cp;
}

std::string encode(std::string_view text, bool comment) {
  std::string out;
  out.reserve(text.size() + 8);
  char32_t previous = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t cp = next_scalar(text, at);
    if (cp == '\'') {
      out += "''";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp < 0x20 || cp == 0x7F || (comment && cp == '/' && previous == '*')) {
      out += "\\X\\";
      append_hex(out, cp, 2);
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp <= 0xFFFF) {
      out += "\\X2\\";
      append_hex(out, cp, 4);
      out += "\\X0\\";
    } else {
      out += "\\X4\\";
      append_hex(out, cp, 8);
      out += "\\X0\\";
    }
    // Holds the decoded character, not its escaped form, so the asterisk test sees the source
    // text.
    previous = cp;
  }
  return out;
}

}  // namespace

std::string encode_step_string(std::string_view utf8) { return encode(utf8, false); }
std::string encode_step_comment(std::string_view utf8) { return encode(utf8, true); }

void append_step_fixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // 1e308 in fixed notation is 309 digits plus the decimals.
  std::array<char, 360> buffer;
  // The longest result fits: a sign, 309 digits, the point and 17 decimals make 328 characters.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  out.append(buffer.data(), result.ptr);
}

std::string step_fixed(double value, int decimals) {
  std::string out;
  append_step_fixed(out, value, decimals);
  return out;
}

std::string step_shortest(double value) {
  if (!std::isfinite(value)) value = 0;
  const double magnitude = std::fabs(value);
  // Zero is excluded from the small range so that it prints as 0.0 rather than with an exponent.
  const bool exponent = magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4);
  std::array<char, 64> buffer;
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer.data(), result.ptr);
  if (!exponent) {
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // A STEP real needs a point in its mantissa and an upper-case E:
  // "1e-05" -> "1.E-5", "1.5e+16" -> "1.5E16".
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') == std::string::npos) mantissa += '.';
  std::string power = text.substr(e + 1);
  std::string sign;
  // to_chars writes a sign and at least two exponent digits. A plus is dropped, a minus kept, and
  // leading zeros go while one digit remains: "-05" becomes "-5".
  if (!power.empty() && (power[0] == '+' || power[0] == '-')) {
    if (power[0] == '-') sign = "-";
    power.erase(0, 1);
  }
  while (power.size() > 1 && power[0] == '0') power.erase(0, 1);
  return mantissa + "E" + sign + power;
}

std::string step_refs(const std::vector<std::uint64_t>& ids) {
  std::string out;
  for (const std::uint64_t id : ids) {
    if (!out.empty()) out += ',';
    out += '#';
    out += std::to_string(id);
  }
  return out;
}

}  // namespace quelmar
