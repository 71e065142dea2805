#pragma once

// Redaction of a saved path before a report records it: the Windows user
// name, the folders of Autodesk's synchronised cloud drive, build-server
// folders and project numbers are replaced by fixed markers. Plain text
// processing: never fails, the input stays unchanged.

#include <string>
#include <string_view>

namespace quelmar {

// The user-name folder after "\Users\" and after "/Users/" (first of each).
std::string redact_user_folder(std::string_view text);

// All four steps: user folder, cloud drive, build-server folders, project ids.
std::string redact_path(std::string_view text);

}  // namespace quelmar
