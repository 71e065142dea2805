#pragma once

// The value notation of a STEP physical file as this writer produces it:
// texts in the one escaped form every IFC reader decodes, and reals that are
// always finite and always carry a decimal point.
//
// Text: "'" doubles, "\" doubles, control characters and DEL become \X\hh,
// U+0080..U+FFFF become \X2\hhhh\X0\ (one group per character), characters
// past U+FFFF \X4\hhhhhhhh\X0\. Bytes that are not UTF-8 read as U+FFFD, so a
// damaged name still gives a line every reader accepts.
//
// Reals: fixed notation, correctly rounded (std::to_chars), a "-" kept on a
// negative value that rounds to zero. A non-finite value is never written:
// the writer leaves such data out before it formats it, and the formatter
// writes 0 should one slip through.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

std::string encode_step_string(std::string_view utf8);

// As encode_step_string, for the text of a "/* ... */" comment: a "/" right
// after a "*" is escaped too, so that no text ends the comment early.
std::string encode_step_comment(std::string_view utf8);

// `value` with exactly `decimals` digits after the point (1..17).
void append_step_fixed(std::string& out, double value, int decimals);
std::string step_fixed(double value, int decimals = 6);

// The shortest form that reads back to the same double, always with a
// point: "0.0", "3.048"; magnitudes from 1e16, and non-zero ones below
// 1e-4, with an exponent as STEP spells it ("1.E-5", "2.5E16").
std::string step_shortest(double value);

// Entity references as a list's contents: "#12,#13,#20".
std::string step_refs(const std::vector<std::uint64_t>& ids);

}  // namespace quelmar
