#pragma once

// The command line of `dorvek`: exactly one of usage, a one-shot command, the
// MCP server over standard input and output, or the main window.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace dorvek {

// Seven lines, descriptions from the 38th column, no line feed after the last.
extern const std::string_view kUsageText;

// What the dispatch starts; the program wires the real ones, tests their fakes.
struct ProgramModes {
  // The MCP server over standard input and output until the input ends; the
  // error text of the input/output failure that stopped it.
  std::function<std::expected<void, std::string>()> run_mcp;
  // The main window with the model to open, if any; returns the exit code.
  std::function<int(std::optional<std::filesystem::path>)> run_window;
};

// Runs the command line `args` (without the program name) and returns the
// process exit code. Results and usage go to `out`, errors to `err`, each text
// followed by one line feed.
int run_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     const ProgramModes& modes);

// The model path of window mode: the first argument that does not begin with
// "-" (an empty argument counts); none when every argument is an option.
std::optional<std::filesystem::path> window_model_path(std::span<const std::string_view> args);

}  // namespace dorvek
