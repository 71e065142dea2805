#pragma once

// The one check of a path handed in from outside the editor: an MCP tool's
// argument, a plug-in manifest, a dialog's answer or the command line. It
// runs before any file operation on the path.
//
// Refused: a NUL, which the system takes as the end of the name, so that
// "victim.rvt\0.obj" passes every check as an .obj file and then writes
// victim.rvt; and every other control character (U+0001 to U+001F, U+007F,
// and U+0080 to U+009F written in UTF-8): no name a user means holds one,
// and they hide the real name in messages and logs. Other bytes that are
// not UTF-8 stay allowed: Linux file names need not be text.

#include <optional>
#include <string>
#include <string_view>

namespace dorvek {

// The message why `text` (a path as given, or a path's native() text) is
// refused, naming the first control character and its byte offset; none
// when the path may be used.
std::optional<std::string> outside_path_refusal(std::string_view text);

}  // namespace dorvek
