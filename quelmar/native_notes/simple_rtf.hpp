#pragma once

// The narrow RTF layout of a text note that can be rewritten with a new text
// while every formatting byte stays as it was:
//
//   prefix  "{\rtf1" ... the first "\pard" ... the first "\fs" after it,
//           one or more ASCII digits and exactly one space
//   body    the text: printable ASCII but for "\", "{" and "}"; the escapes
//           "\\", "\{", "\}", "\'hh" (one code page byte), "\uN?" (one
//           UTF-16 unit, N a signed 16-bit number) and "\par" (a line break,
//           one space after it consumed); CR and LF are layout; bytes from
//           0x80 are code page bytes
//   end     the ten bytes "\par" CR LF "}" CR LF NUL
//
// The code page is windows-1251 when the prefix holds "\ansicpg1251",
// windows-1252 otherwise. Revit writes new notes in this layout; a note
// whose body holds any other control word or a group is not simple, and
// its text is read by the general reader (rtf_text.hpp) instead.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

struct SimpleRtf {
  std::span<const std::uint8_t> prefix;  // up to and including the space after "\fsN"
  std::span<const std::uint8_t> body;    // between the prefix and the ten end bytes
};

// The prefix and body of a simple stream, both views into `rtf`; none when
// the layout is not the simple one.
std::optional<SimpleRtf> split_simple_rtf(std::span<const std::uint8_t> rtf);

// The body's text as UTF-8; none when the body holds anything outside the
// body syntax or its units are no valid UTF-16.
std::optional<std::string> decode_simple_rtf_body(std::span<const std::uint8_t> prefix,
                                                  std::span<const std::uint8_t> body);

// The prefix, the text escaped in the body syntax (backslash and braces
// escaped, printable ASCII as is, and as Revit writes them a line feed as
// "\par" CR LF and a character of the prefix's code page as "\'hh" in
// lower-case hex, every other UTF-16 unit as "\uN?"), then
// the ten end bytes. None when `text` is no valid UTF-8. For a stream
// `split_simple_rtf` accepts, building from its prefix and its decoded body
// gives back a stream that decodes to the same text.
std::optional<std::vector<std::uint8_t>> build_simple_rtf(std::span<const std::uint8_t> prefix,
                                                          std::string_view text);

}  // namespace quelmar
