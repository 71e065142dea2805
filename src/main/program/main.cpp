#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "quelmar/base/process_memory.hpp"
#include "src/app/application/app.hpp"
#include "src/app/mcp_live/live_bridge.hpp"
#include "src/gpu/shader_warm_up.hpp"
#include "src/main/command_line.hpp"
#include "src/main/mcp_stdio_server.hpp"
#include "src/ui/main_window.hpp"

int main(int argc, char** argv) {
  // Models and their commits allocate and free tens of megabytes at a time.
  quelmar::keep_freed_memory_for_reuse();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  dorvek::ProgramModes modes{
      .run_mcp = [] { return dorvek::run_mcp_stdio_server(); },
      .run_window =
          [](std::optional<std::filesystem::path> model) {
            // While the window and the first model come up, the 3D view's
            // shaders are compiled on a thread of their own, once the
            // window's first frame is shown.
            dorvek::ShaderWarmUp shader_warm_up(dorvek::request_main_window_frame);
            // The application object is made on the window's first frame,
            // once the interface toolkit and its fonts exist.
            std::optional<dorvek::App> app;
            return dorvek::run_main_window(
                [&](dorvek::WindowCommands& window) {
                  if (!app)
                    app.emplace(dorvek::App::new_window_app(
                        {.request_frame = dorvek::request_main_window_frame,
                         .process_mcp_requests = dorvek::process_mcp_requests,
                         .answer_late_mcp_requests = dorvek::answer_late_mcp_requests,
                         .switch_mcp_server = dorvek::switch_mcp_server,
                         .live_tool_names = dorvek::live_tool_names},
                        std::move(model)));
                  app->update(window);
                },
                [&] {
                  if (app) app->release_gpu();
                },
                [&] {
                  shader_warm_up.start_passes();
                  if (app) app->answer_late_requests();
                });
          },
  };
  return dorvek::run_command_line(args, std::cout, std::cerr, modes);
}
