#pragma once

// The per-user folder in which the editor keeps its records.

#include <filesystem>
#include <optional>

namespace dorvek {

// LOCALAPPDATA, else XDG_DATA_HOME, else $HOME/.local/share (USERPROFILE when
// HOME is missing), else the system's temporary folder; then "dorvek". An
// empty variable counts as unset. Never fails and does not create the folder.
std::filesystem::path app_data_dir();

// The same folder when it is the user's own, none when it would be the
// system's temporary folder, where other users can plant or read files.
std::optional<std::filesystem::path> private_app_data_dir();

}  // namespace dorvek
