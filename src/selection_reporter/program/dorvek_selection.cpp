// dorvek-selection: the example plug-in. Started by the editor's plug-in
// runner for its command "summarize", it asks the window for its selection
// (dorvek_get_selection) and prints one line: how many elements are
// selected and the first ids. Success on standard output with exit 0, the
// reason on standard error with exit 1.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/selection_reporter/selection_summary.hpp"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::expected<std::string, std::string> summarize() {
  using namespace dorvek::selection_reporter;
  if (!std::getenv("DORVEK_MCP_URL")) return std::unexpected("environment variable not found");
  auto editor = parse_endpoint(environment("DORVEK_MCP_URL"), environment("DORVEK_MCP_INSTANCE"));
  if (!editor) return std::unexpected(editor.error());
  auto content = call_tool(*editor, "dorvek_get_selection");
  if (!content) return std::unexpected(content.error());
  return summarize_selection_ids(*content);
}

}  // namespace

int main() {
  // Only this command is served; anything else is refused before a
  // connection is made.
  const auto result =
      environment("DORVEK_COMMAND_ID") == "summarize"
          ? summarize()
          : std::expected<std::string, std::string>(std::unexpected(
                "Запустите команду «Сводка выделения» из вкладки «Плагины» DORVEK."));
  if (result) {
    std::fputs((*result + "\n").c_str(), stdout);
    return 0;
  }
  std::fputs((result.error() + "\n").c_str(), stderr);
  return 1;
}
