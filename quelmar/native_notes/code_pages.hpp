#pragma once

// The two single-byte code pages of Revit's text note RTF, windows-1251 and
// windows-1252, as the WHATWG Encoding Standard's indexes define them: the
// bytes 0x80 to 0xFF as UTF-16 units (below 0x80 a byte is ASCII). Kept as
// our own tables because the C library's converters leave the bytes
// Microsoft never assigned (0x98 in windows-1251; 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D in windows-1252) undefined, where the standard maps each to the C1
// control of the same value, so a note's text does not depend on the
// machine's locale data.

#include <array>
#include <cstdint>
#include <optional>

namespace quelmar {

enum class RtfCodePage : std::uint8_t { Windows1251, Windows1252 };

// The unit of one byte in the code page.
char16_t code_page_unit(RtfCodePage page, std::uint8_t byte);
// The byte from 0x80 that stands for `unit` in the code page; none for a
// unit the page lacks, and for the bytes left unassigned (a C1 control is
// no character a note holds).
std::optional<std::uint8_t> code_page_byte(RtfCodePage page, char16_t unit);

}  // namespace quelmar
