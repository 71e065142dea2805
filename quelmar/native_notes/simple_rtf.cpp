/*
 * Cuts a note's RTF into a prefix, a body and a fixed ending, decodes the body and writes a new
 * one for changed text. The prefix is kept byte for byte and also tells decoder and builder the
 * code page, so both must be given the same one. The decoder refuses any construct it does not
 * know instead of dropping it, so formatting is not lost unnoticed when the text is written back.
 */
#include "quelmar/native_notes/simple_rtf.hpp"

#include "quelmar/native_notes/code_pages.hpp"
#include "quelmar/native_notes/utf16_text.hpp"

namespace quelmar {
namespace {

// The length is given because the ending holds a NUL, at which a plain literal would be cut: six
// bytes up to the first line end, then the brace, CR LF and the NUL.
constexpr std::string_view kEnd{"\\par\r\n}\r\n\0", 10};

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hex(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<SimpleRtf> split_simple_rtf(std::span<const std::uint8_t> rtf) {
  const std::string_view s = text_of(rtf);
  if (!s.starts_with("{\\rtf1")) return std::nullopt;
  const std::size_t pard = s.find("\\pard");
  if (pard == std::string_view::npos) return std::nullopt;
  // The first font size after \pard closes the prefix; anything between the two stays in the
  // prefix untouched.
  const std::size_t fs = s.find("\\fs", pard);
  if (fs == std::string_view::npos) return std::nullopt;
  std::size_t at = fs + 3;
  const std::size_t digits = at;
  while (at < s.size() && is_digit(rtf[at])) ++at;
  // Needs at least one digit and then a space. With "\fs20 Hi" the space still belongs to the
  // prefix and the body starts at H.
  if (at == digits || at >= s.size() || s[at] != ' ') return std::nullopt;
  const std::size_t body = at + 1;
  // The size test keeps the ending from overlapping the prefix, which would make the body's length
  // below wrap around. The last \par is part of the ending, so the body does not show it as a
  // break.
  if (s.size() - body < kEnd.size() || !s.ends_with(kEnd)) return std::nullopt;
  return SimpleRtf{rtf.first(body), rtf.subspan(body, s.size() - body - kEnd.size())};
}

RtfCodePage prefix_code_page(std::span<const std::uint8_t> prefix) {
  return text_of(prefix).find("\\ansicpg1251") != std::string_view::npos ? RtfCodePage::Windows1251
                                                                         : RtfCodePage::Windows1252;
}

std::optional<std::string> decode_simple_rtf_body(std::span<const std::uint8_t> prefix,
                                                  std::span<const std::uint8_t> body) {
  const RtfCodePage page = prefix_code_page(prefix);
  std::u16string units;
  units.reserve(body.size());
  const std::string_view s = text_of(body);
  std::size_t at = 0;
  while (at < s.size()) {
    const std::uint8_t c = body[at];
    if (c == '\\') {
      if (at + 1 >= s.size()) return std::nullopt;
      const std::uint8_t next = body[at + 1];
      if (next == '\'') {
        // The backslash, the quote and two digits take four bytes, so at + 3 must still be inside.
        if (at + 3 >= s.size()) return std::nullopt;
        const int hi = hex(body[at + 2]), lo = hex(body[at + 3]);
        if (hi < 0 || lo < 0) return std::nullopt;
        units.push_back(code_page_unit(page, static_cast<std::uint8_t>(hi * 16 + lo)));
        at += 4;
      } else if (next == '\\' || next == '{' || next == '}') {
        units.push_back(next);
        at += 2;
      } else if (s.substr(at + 1).starts_with("par")) {
        // "\pard" and the like are other control words, no line break.
        if (at + 4 < s.size() && is_letter(body[at + 4])) return std::nullopt;
        // The CR LF that the builder puts after \par is dropped further down, so one written break
        // reads back as one line feed.
        units.push_back(u'\n');
        at += 4;
        if (at < s.size() && s[at] == ' ') ++at;
      } else if (next == 'u') {
        at += 2;
        const bool negative = at < s.size() && s[at] == '-';
        if (negative) ++at;
        const std::size_t digits = at;
        std::int32_t value = 0;
        while (at < s.size() && is_digit(body[at])) {
          value = value * 10 + (body[at++] - '0');
          // 32768 is let through for the sake of -32768; the test after the sign refuses it when
          // positive.
          if (value > 32768) return std::nullopt;
        }
        if (at == digits) return std::nullopt;
        if (negative) value = -value;
        if (value > 32767) return std::nullopt;
        // Exactly the fallback the builder writes is accepted; another one would be lost on
        // rewriting.
        if (at >= s.size() || s[at] != '?') return std::nullopt;
        ++at;
        units.push_back(static_cast<char16_t>(static_cast<std::uint16_t>(value)));
      } else {
        return std::nullopt;
      }
    } else if (c == '{' || c == '}') {
      return std::nullopt;
    } else if (c == '\r' || c == '\n') {
      // Raw line ends only lay out the source and carry no text.
      ++at;
    } else if (c < 0x20) {
      return std::nullopt;
    } else {
      units.push_back(code_page_unit(page, c));
      ++at;
    }
  }
  return utf16_to_utf8(units);
}

std::optional<std::vector<std::uint8_t>> build_simple_rtf(std::span<const std::uint8_t> prefix,
                                                          std::string_view text) {
  const auto units = utf8_to_utf16(text);
  // Text that does not convert to UTF-16 gives no stream at all.
  if (!units) return std::nullopt;
  const RtfCodePage page = prefix_code_page(prefix);
  std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
  // A lower bound: escapes take several bytes per unit, so the buffer may still grow.
  out.reserve(prefix.size() + units->size() + kEnd.size());
  const auto put = [&](std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  for (const char16_t unit : *units) {
    if (unit == u'\n') {
      // A line break as Revit writes one: a paragraph mark, then CR LF for
      // the eye. A "\u10?" would be a line feed character inside one
      // paragraph, which Revit's editor does not show as a break.
      put("\\par\r\n");
    } else if (unit == '\\' || unit == '{' || unit == '}') {
      out.push_back('\\');
      out.push_back(static_cast<std::uint8_t>(unit));
    } else if (unit >= 32 && unit <= 126) {
      out.push_back(static_cast<std::uint8_t>(unit));
    } else if (const auto byte = code_page_byte(page, unit)) {
      // A character of the stream's code page as Revit writes it: its byte
      // in lower-case hex.
      static constexpr char kHex[] = "0123456789abcdef";
      put("\\'");
      // High digit first: in windows-1252 the letter U+00E9 becomes \'e9.
      out.push_back(static_cast<std::uint8_t>(kHex[*byte >> 4]));
      out.push_back(static_cast<std::uint8_t>(kHex[*byte & 15]));
    } else {
      put("\\u");
      put(std::to_string(static_cast<std::int16_t>(unit)));
      out.push_back('?');
    }
  }
  // Supplies the final paragraph mark, so the text passed in needs no line feed at its end; one
  // given there adds an empty line.
  put(kEnd);
  return out;
}

}  // namespace quelmar
