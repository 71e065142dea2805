#pragma once

// Windows voice typing for the comment box. It is opened by sending Win+H
// to the editor's own window on Windows; this build runs where there is no
// such voice typing, so a request is refused with the reason, which the
// panel shows as its dictation button's tooltip.

#include <expected>
#include <string>

namespace dorvek {

// Success when Windows opened its voice typing for the focused text box;
// otherwise the translated reason it could not.
std::expected<void, std::string> start_windows_dictation();

}  // namespace dorvek
