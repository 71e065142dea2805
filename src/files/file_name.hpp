#pragma once

// Names the editor suggests in save dialogs, made safe for every file system
// a model may end up on (Windows colleagues included).

#include <string>
#include <string_view>

namespace dorvek {

// Control characters and < > : " / \ | ? * become "_"; white space is trimmed
// and trailing dots and spaces dropped; an empty result becomes tr("Проект");
// a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, before the first
// dot, any letter case) gets a leading "_". Then "." and the extension.
std::string sanitize_file_name(std::string_view name, std::string_view extension);

}  // namespace dorvek
