#pragma once

// Window mode of `dorvek`: sets up logging and runs the main window until the
// user closes it.

#include <filesystem>
#include <functional>
#include <optional>

#include "src/ui/window_commands.hpp"

namespace dorvek {

// Returns the process exit code: 0 when the window was closed, 1 (after
// "Error: " and the description on standard error) when the window system or
// the OpenGL context could not be set up.
// `draw_frame` lays out one frame of the interface.
using FrameUi = std::function<void(WindowCommands&)>;

int run_main_window(std::optional<std::filesystem::path> model_path, FrameUi draw_frame);

}  // namespace dorvek
