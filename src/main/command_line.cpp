#include "src/main/command_line.hpp"

#include <algorithm>
#include <array>

#include "src/json/document.hpp"
#include "src/plugins/plugin_install.hpp"
#include "src/plugins/plugin_project.hpp"
#include "src/plugins/plugin_registry.hpp"
#include "src/plugins/plugin_sdk.hpp"

namespace dorvek {

// Only the commands that run in this build: a listed one that answers "not
// available" sends the user who read the help to a dead end.
const std::string_view kUsageText =
    "DORVEK Editor\n"
    "dorvek [model.rvt]\n"
    "dorvek --mcp                         Start the MCP server over stdio\n"
    "dorvek --plugin-sdk                  Print the platform plugin SDK contract as JSON\n"
    "dorvek --new-plugin <directory>      Create a Rust plugin project\n"
    "dorvek --install-plugin <manifest>   Install a built plugin for the current user\n"
    "dorvek --list-plugins                List installed commands as JSON";

namespace {

struct CommandWord {
  std::string_view word;
  std::size_t argument_count;  // the word included
  bool is_plugin_command;
};

constexpr std::array<CommandWord, 6> kCommandWords = {{
    {"-h", 1, false},
    {"--help", 1, false},
    {"--plugin-sdk", 1, true},
    {"--list-plugins", 1, true},
    {"--new-plugin", 2, true},
    {"--install-plugin", 2, true},
}};

const CommandWord* find_command_word(std::string_view first) {
  for (const CommandWord& c : kCommandWords) {
    if (c.word == first) return &c;
  }
  return nullptr;
}

// One line of compact JSON; the values are built here, so writing them
// cannot fail.
int print_json_line(const json::JsonValue& value, std::ostream& out) {
  auto text = json::to_json(value, json::JsonLayout::Compact);
  if (!text) return 1;
  out << *text << "\n";
  return 0;
}

bool is_mcp_word(std::string_view arg) { return arg == "--mcp" || arg == "--mcp-stdio"; }

}  // namespace

std::optional<std::filesystem::path> window_model_path(std::span<const std::string_view> args) {
  for (std::string_view arg : args) {
    if (arg.empty() || arg.front() != '-') return std::filesystem::path(arg);
  }
  return std::nullopt;
}

int run_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     const ProgramModes& modes) {
  if (args.empty()) return modes.run_window(std::nullopt);

  // Only the first argument can be a command word; "--mcp --help" is MCP.
  if (const CommandWord* command = find_command_word(args.front())) {
    if (args.size() != command->argument_count) {
      err << "Invalid arguments for " << command->word << ".\n" << kUsageText << "\n";
      return 2;
    }
    if (!command->is_plugin_command) {
      out << kUsageText << "\n";
      return 0;
    }
    if (command->word == "--plugin-sdk") return print_json_line(plugin_sdk_descriptor(), out);
    if (command->word == "--list-plugins") {
      return print_json_line(scan_installed_plugins().to_json_value(), out);
    }
    if (command->word == "--install-plugin") {
      auto installed = install_plugin_package(std::filesystem::path(args[1]));
      if (!installed) {
        err << installed.error() << "\n";
        return 2;
      }
      json::JsonObject result;
      result.insert("installed", json::JsonValue(installed->id));
      result.insert("version", json::JsonValue(installed->version));
      return print_json_line(json::JsonValue(std::move(result)), out);
    }
    auto created = create_plugin_project(args[1]);
    if (!created) {
      err << created.error() << "\n";
      return 2;
    }
    json::JsonObject result;
    result.insert("created", json::JsonValue(args[1]));
    return print_json_line(json::JsonValue(std::move(result)), out);
  }

  if (std::any_of(args.begin(), args.end(), is_mcp_word)) {
    auto served = modes.run_mcp();
    if (!served) {
      // A failed session must not look like a clean end of the input to the
      // agent that started us.
      err << "dorvek --mcp error: " << served.error() << "\n";
      return 1;
    }
    return 0;
  }

  return modes.run_window(window_model_path(args));
}

}  // namespace dorvek
