#pragma once

// Turning the bytes of an add-in manifest into text. Manifests are written
// by hand or by Windows tools in whatever encoding the author's machine used:
// UTF-8 with or without a byte-order mark, UTF-16 with one, or the ANSI code
// page (windows-1251 on a Russian machine). None of these may cost the user
// the add-in, so decoding never fails.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace dorvek {

// The text of a file's bytes as UTF-8: FF FE selects UTF-16 little-endian
// and FE FF big-endian (an odd last byte is dropped), EF BB BF is dropped,
// and everything else is read as UTF-8. Every malformed sequence, and every
// unpaired surrogate, becomes one U+FFFD.
std::string decode_text_bytes(std::string_view bytes);

// The encoding named by the XML declaration the bytes begin with, as
// written; none without a declaration or without an encoding in it.
std::optional<std::string> declared_xml_encoding(std::string_view bytes);

// The code point of every byte of a single-byte, ASCII-compatible code page
// (windows-1251, windows-1252, KOI8-R, ISO-8859-5, ...), with U+FFFD for the
// bytes the page leaves unassigned. None for a name the system's converters
// do not know, for a multi-byte or stateful encoding (UTF-8, UTF-16,
// Shift_JIS, ...) and for a page that moves ASCII.
std::optional<std::array<int, 256>> single_byte_code_page(std::string_view name);

}  // namespace dorvek
