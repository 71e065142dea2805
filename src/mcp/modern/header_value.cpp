/*
 * Converts text to and from a form that fits in an HTTP header, passing plain values through and
 * wrapping others as marked base64. Decoding looks for the markers first and falls back to the
 * plain check only when they are absent. The strict base64 decoder calls the encoder to confirm
 * its own result, so a change to either affects both.
 */
#include "src/mcp/modern/header_value.hpp"

#include <openssl/evp.h>

#include "src/json/utf8.hpp"

namespace dorvek::mcp {
namespace {

constexpr std::string_view kEncodedPrefix = "=?base64?";
constexpr std::string_view kEncodedSuffix = "?=";

// '=' is left out because the decoder treats padding separately by its position.
bool is_base64_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

bool is_plain_header_value(std::string_view value) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  // Within printable ASCII and tab, the Unicode white space at the ends is
  // exactly space and tab.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // An empty value is plain, and testing for it first keeps front() and back() off an empty view.
  return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

// Looser than the test in decode_header_value: in the 10-byte "=?base64?=" prefix and suffix share
// a '?', so it counts here but is decoded as plain text.
bool looks_encoded_header_value(std::string_view value) {
  return value.size() > 8 && value.starts_with(kEncodedPrefix) && value.ends_with(kEncodedSuffix);
}

std::string encode_base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 5 bytes give 4 * ((5 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a terminating NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // OpenSSL's block decoder skips white space and does not report padding, so
  // the alphabet and the padding are checked here and the result is
  // re-encoded: only the canonical text of some bytes comes back unchanged.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding may stand only in the last two positions, so in 8 characters at index 6 or 7.
      if (i + 2 < text.size()) return std::nullopt;
      ++padding;
    } else if (padding > 0 || !is_base64_letter(c)) {
      return std::nullopt;
    }
  }
  if (text.empty()) return std::string();
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0 || static_cast<std::size_t>(n) < padding) return std::nullopt;
  // The decoder counts padding as zero bytes: "Y2Fmw6k=" reports 6, and taking off one '=' leaves
  // the 5 real bytes.
  out.resize(static_cast<std::size_t>(n) - padding);
  // "Y2Fmw6l=" decodes to the same bytes as "Y2Fmw6k=", differing only in unused low bits, and is
  // refused here.
  if (encode_base64(out) != text) return std::nullopt;
  return out;
}

std::string encode_header_value(std::string_view text) {
  std::string out(kEncodedPrefix);
  out += encode_base64(text);
  out += kEncodedSuffix;
  return out;
}

std::optional<std::string> decode_header_value(std::string_view value) {
  // The minimum of 11 bytes stops the markers overlapping, which would make the substr length
  // below wrap around.
  if (value.size() >= kEncodedPrefix.size() + kEncodedSuffix.size() &&
      value.starts_with(kEncodedPrefix) && value.ends_with(kEncodedSuffix)) {
    auto decoded = decode_base64_strict(value.substr(
        kEncodedPrefix.size(), value.size() - kEncodedPrefix.size() - kEncodedSuffix.size()));
    // A marked value that fails to decode is refused outright, never read as plain text.
    if (!decoded || !json::is_valid_utf8(*decoded)) return std::nullopt;
    return decoded;
  }
  if (!is_plain_header_value(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace dorvek::mcp
