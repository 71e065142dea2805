#pragma once

// Window mode of `dorvek`: sets up logging and runs the main window until the
// user closes it.

#include <filesystem>
#include <optional>

namespace dorvek {

// Returns the process exit code: 0 when the window was closed, 1 (after
// "Error: " and the description on standard error) when the window system or
// the OpenGL context could not be set up.
int run_main_window(std::optional<std::filesystem::path> model_path);

}  // namespace dorvek
