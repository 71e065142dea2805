#include "src/plugins/manifest_text.hpp"

#include <cerrno>
#include <cstdint>
#include <span>

#include <iconv.h>

#include "quelmar/schema/text_decoding.hpp"

namespace dorvek {

namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool starts_with_bytes(std::string_view bytes, std::string_view mark) {
  return bytes.size() >= mark.size() && bytes.substr(0, mark.size()) == mark;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct IconvCloser {
  iconv_t cd;
  ~IconvCloser() { iconv_close(cd); }
};

// What one byte becomes through the converter: a code point, U+FFFD for a
// byte that is no character of the page, or none when the byte alone is an
// incomplete sequence or yields no character (a multi-byte or stateful
// encoding).
std::optional<int> convert_one_byte(iconv_t cd, std::uint8_t byte) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char in = static_cast<char>(byte);
  char* in_ptr = &in;
  std::size_t in_left = 1;
  std::array<unsigned char, 16> out{};
  char* out_ptr = reinterpret_cast<char*>(out.data());
  std::size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    if (errno == EILSEQ) return 0xFFFD;
    return std::nullopt;
  }
  const std::size_t written = out.size() - out_left;
  if (written == 0) return std::nullopt;
  if (written != 4) return 0xFFFD;  // one byte standing for several characters
  const std::uint32_t cp = out[0] | (out[1] << 8) | (out[2] << 16) | (std::uint32_t{out[3]} << 24);
  // The parser takes units of the Basic Multilingual Plane only.
  if (cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return static_cast<int>(cp);
}

}  // namespace

std::string decode_text_bytes(std::string_view bytes) {
  using quelmar::TextEncoding;
  const auto utf16 = [](std::string_view rest, TextEncoding encoding) {
    if (rest.size() % 2 != 0) rest.remove_suffix(1);
    return quelmar::decode_text(as_bytes(rest), encoding).text;
  };
  if (starts_with_bytes(bytes, "\xFF\xFE")) return utf16(bytes.substr(2), TextEncoding::Utf16Le);
  if (starts_with_bytes(bytes, "\xFE\xFF")) return utf16(bytes.substr(2), TextEncoding::Utf16Be);
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return quelmar::decode_text(as_bytes(bytes), TextEncoding::Utf8).text;
}

std::optional<std::string> declared_xml_encoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml") || bytes.size() < 6 || !is_xml_space(bytes[5]))
    return std::nullopt;
  const std::size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = bytes.substr(0, end);
  std::size_t pos = declaration.find("encoding");
  if (pos == std::string_view::npos) return std::nullopt;
  pos += 8;
  while (pos < declaration.size() && is_xml_space(declaration[pos])) ++pos;
  if (pos >= declaration.size() || declaration[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < declaration.size() && is_xml_space(declaration[pos])) ++pos;
  if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\''))
    return std::nullopt;
  const char quote = declaration[pos++];
  const std::size_t close = declaration.find(quote, pos);
  if (close == std::string_view::npos || close == pos) return std::nullopt;
  return std::string(declaration.substr(pos, close - pos));
}

std::optional<std::array<int, 256>> single_byte_code_page(std::string_view name) {
  const std::string lower = ascii_lower(name);
  // The Unicode encodings are never single-byte; saying so here spares the
  // converter and keeps "utf-8" manifests on the lenient UTF-8 path.
  if (lower.starts_with("utf") || lower.starts_with("ucs")) return std::nullopt;
  const iconv_t cd = iconv_open("UTF-32LE", std::string(name).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const IconvCloser closer{cd};
  std::array<int, 256> map{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto cp = convert_one_byte(cd, static_cast<std::uint8_t>(byte));
    if (!cp) return std::nullopt;
    // Markup must stay markup: a page that does not keep ASCII in place is
    // not one a manifest can be read in byte by byte.
    if (byte < 0x80 && *cp != byte) return std::nullopt;
    // An upper byte standing for ASCII would be markup the parser cannot see.
    map[static_cast<std::size_t>(byte)] = byte >= 0x80 && *cp < 0x80 ? 0xFFFD : *cp;
  }
  return map;
}

}  // namespace dorvek
