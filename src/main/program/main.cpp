#include <iostream>
#include <string_view>
#include <vector>

#include "src/app/chrome/shell_frame.hpp"
#include "src/main/command_line.hpp"
#include "src/main/mcp_stdio_server.hpp"
#include "src/ui/main_window.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  dorvek::ProgramModes modes{
      .run_mcp = [] { return dorvek::run_mcp_stdio_server(); },
      .run_window =
          [](auto model) {
            dorvek::ShellState shell;
            return dorvek::run_main_window(std::move(model), [&shell](dorvek::WindowCommands& w) {
              dorvek::draw_shell_frame(w, shell);
            });
          },
  };
  return dorvek::run_command_line(args, std::cout, std::cerr, modes);
}
