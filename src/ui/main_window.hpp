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

// `on_close` runs once the loop ends, while the window's context is still
// current (to release what the interface made in it).
// `after_frame` runs once each frame's picture is shown, before the loop
// sleeps (outside the toolkit's frame: no interface calls there).
int run_main_window(FrameUi draw_frame, std::function<void()> on_close = {},
                    std::function<void()> after_frame = {});

// Makes the window's loop run a frame soon; callable from any thread, and a
// no-op while no window runs.
void request_main_window_frame();

}  // namespace dorvek
