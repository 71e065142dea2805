#pragma once

// The per-user folder in which the editor keeps its records.

#include <filesystem>

namespace dorvek {

// LOCALAPPDATA, else XDG_DATA_HOME, else $HOME/.local/share (USERPROFILE when
// HOME is missing), else the system's temporary folder; then "dorvek". An
// empty variable counts as unset. Never fails and does not create the folder.
std::filesystem::path app_data_dir();

}  // namespace dorvek
