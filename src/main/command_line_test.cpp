/*
 * Checks which mode or command an argument list leads to, with its exit code and the exact text on
 * each stream. The server and the window are fakes that record being started, while the plug-in
 * commands really run, on temporary folders named by process id. Tests that list or install
 * plug-ins point LOCALAPPDATA at such a folder first, so that the commands work there and not in
 * the user's own data.
 */
#include "src/main/command_line.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace dorvek {
namespace {

struct Outcome {
  // Starts at a code no case here expects, so a result that was never filled in cannot pass for
  // success.
  int exit_code = -1;
  std::string out;
  std::string err;
  std::string mode;  // "", "mcp", "window"
  std::optional<std::filesystem::path> model;
};

// Runs one command line against string streams and the fake modes. The fakes write into the local
// outcome by reference, which holds because both are called, if at all, before run_command_line
// returns. A mode left empty therefore means that neither the server nor the window was started.
Outcome run(std::vector<std::string_view> args, std::expected<void, std::string> mcp_result = {},
            int window_result = 0) {
  Outcome o;
  std::ostringstream out, err;
  ProgramModes modes{
      .run_mcp =
          [&] {
            o.mode = "mcp";
            return mcp_result;
          },
      .run_window =
          [&](std::optional<std::filesystem::path> model) {
            o.mode = "window";
            o.model = std::move(model);
            return window_result;
          },
  };
  o.exit_code = run_command_line(args, out, err, modes);
  o.out = out.str();
  o.err = err.str();
  return o;
}

std::string invalid(std::string_view word) {
  return "Invalid arguments for " + std::string(word) + ".\n" + std::string(kUsageText) + "\n";
}

TEST(CommandLineTest, UsageTextIsExact) {
  // The size is the sum of the lines with their line feeds, 14 + 19 + 69 + 84 + 66 + 81, and 68
  // for the last, which has none. Any edit that changes the length must change this number as
  // well.
  EXPECT_EQ(kUsageText.size(), 401u);
  for (const char* help : {"--help", "-h"}) {
    Outcome o = run({help});
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, std::string(kUsageText) + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.mode, "");
  }
}

TEST(CommandLineTest, CommandWordsWithTheWrongCountAreRefused) {
  // The counts include the word itself: "--new-plugin" alone is one argument where two are needed,
  // and "--install-plugin" with "a" and "b" is three.
  const std::vector<std::vector<std::string_view>> cases = {
      {"--help", "x"},
      {"-h", "--mcp"},
      {"--help", "--mcp"},  // the command word is checked before the MCP words
      {"--plugin-sdk", "a"},
      {"--list-plugins", "a"},
      {"--new-plugin"},
      {"--install-plugin"},
      {"--install-plugin", "a", "b"},
  };
  for (const auto& args : cases) {
    Outcome o = run(args);
    EXPECT_EQ(o.exit_code, 2) << args[0];
    EXPECT_EQ(o.err, invalid(args[0])) << args[0];
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.mode, "");
  }
}

// Every command the help lists runs: given its arguments it does its work
// or says what is wrong with them, never that it is not there; the one that
// is not there is not listed.
TEST(CommandLineTest, TheHelpListsOnlyCommandsThatRun) {
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("dorvek_cli_help_" + std::to_string(::getpid()));
  ::setenv("LOCALAPPDATA", data.c_str(), 1);
  std::istringstream lines{std::string(kUsageText)};
  std::size_t listed = 0;
  for (std::string line; std::getline(lines, line);) {
    // Skips the title and the line for opening a model, which leaves five of the seven lines.
    if (!line.starts_with("dorvek --")) continue;
    std::istringstream words(line);
    std::string program, word, argument;
    words >> program >> word >> argument;
    std::vector<std::string_view> args = {word};
    const std::string missing = (data / "missing" / "manifest.json").string();
    // An argument in angle brackets marks a command that takes exactly two arguments. The others
    // get the word alone, because a second one would be refused for the count before the command
    // runs. The list holds views, so the path must be a string that outlives the run.
    if (argument.starts_with('<')) args.push_back(missing);
    const Outcome o = run(args);
    EXPECT_EQ(o.err.find("not available"), std::string::npos) << word << ": " << o.err;
    // The fake server prints nothing, so its recorded mode counts as a sign of life: a command
    // that succeeds must have printed something or started a mode, and one that fails must have
    // written an error.
    EXPECT_NE(o.exit_code == 0 ? o.out + o.mode : o.err, "") << word;
    ++listed;
  }
  EXPECT_EQ(listed, 5u);  // --mcp, --plugin-sdk, --new-plugin, --install-plugin, --list-plugins
  std::filesystem::remove_all(data);
}

// The project is written where the user said, named back as typed; a folder
// it cannot use is refused with the reason and exit code 2.
TEST(CommandLineTest, NewPluginWritesTheProjectOrSaysWhyNot) {
  namespace fs = std::filesystem;
  const fs::path data =
      fs::temp_directory_path() / ("dorvek_cli_new_" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same id would already hold the project, and the
  // first run would be refused.
  fs::remove_all(data);
  fs::create_directories(data / "full");
  // One hidden, empty file is enough for the folder to count as not empty.
  std::ofstream(data / "full" / ".keep") << "";
  std::ofstream(data / "a-file") << "x";
  // Neither "new" nor the folder inside it exists yet, so the command has to create both. The
  // quotes in the name check the escaping: each one typed comes back in the JSON as a backslash
  // and a quote.
  const std::string fresh = (data / "new" / "my \"plugin\"").string();
  Outcome made = run({"--new-plugin", fresh});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(made.out, "{\"created\":\"" + (data / "new" / "my \\\"plugin\\\"").string() + "\"}\n");
  EXPECT_TRUE(fs::is_regular_file(fs::path(fresh) / "src" / "editor.rs"));
  // The third row names the folder created above and relies on that run having filled it. The last
  // two put a plain file where a folder is needed, once as the target itself and once as its
  // parent.
  const struct {
    std::string dir;
    std::string err;
  } refused[] = {
      {"", "Укажите пустую папку для Rust-проекта.\n"},
      {(data / "full").string(),
       "Для шаблона нужна пустая папка: " + (data / "full").string() + "\n"},
      {fresh, "Для шаблона нужна пустая папка: " + fresh + "\n"},  // a second run
      {(data / "a-file").string(), (data / "a-file").string() + ": Not a directory\n"},
      {(data / "a-file" / "sub").string(),
       (data / "a-file" / "sub").string() + ": Not a directory\n"},
  };
  for (const auto& c : refused) {
    Outcome o = run({"--new-plugin", c.dir});
    EXPECT_EQ(o.exit_code, 2) << c.dir;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
  fs::remove_all(data);
}

// The plug-in listing and the SDK contract print one line of JSON each, for
// the user's own data folder (a fresh one here: nothing installed).
TEST(CommandLineTest, PluginListAndSdkPrintOneJsonLine) {
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("dorvek_cli_plugins_" + std::to_string(::getpid()));
  ::setenv("LOCALAPPDATA", data.c_str(), 1);
  Outcome list = run({"--list-plugins"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.out, "{\"errors\":[],\"plugins\":[]}\n");
  EXPECT_EQ(list.err, "");
  Outcome sdk = run({"--plugin-sdk"});
  ::unsetenv("LOCALAPPDATA");
  EXPECT_EQ(sdk.exit_code, 0);
  EXPECT_EQ(sdk.err, "");
  EXPECT_TRUE(sdk.out.starts_with("{\"api_version\":1,")) << sdk.out.substr(0, 40);
  EXPECT_TRUE(sdk.out.ends_with("\"template_language\":\"Rust\"}\n"));
  // The one line feed is the one written after the JSON, so the contract itself must contain none.
  EXPECT_EQ(std::count(sdk.out.begin(), sdk.out.end(), '\n'), 1);
  // The folder named in the contract lies under LOCALAPPDATA, which proves that the variable set
  // above was used.
  EXPECT_NE(sdk.out.find((data / "dorvek" / "Plugins").string()), std::string::npos);
}

// An installation prints the package's id and version on one line, and
// then the listing shows it; a refusal goes to standard error.
TEST(CommandLineTest, InstallPrintsWhatItInstalled) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("dorvek_cli_install_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "package");
  std::ofstream(root / "package" / "dorvek.plugin.json")
      << R"({"api_version":1,"id":"acme.tools","name":"Acme","version":"2.1",)"
         R"("commands":[{"id":"run","title":"Run","executable":"run.exe"}]})";
  std::ofstream(root / "package" / "run.exe") << "MZ";
  ::setenv("LOCALAPPDATA", (root / "data").c_str(), 1);
  const std::string manifest = (root / "package" / "dorvek.plugin.json").string();
  // The order matters: the listing has to follow the first installation to show it, and the
  // repeated one is refused only because the package is already there.
  Outcome installed = run({"--install-plugin", manifest});
  Outcome listed = run({"--list-plugins"});
  Outcome again = run({"--install-plugin", manifest});
  Outcome wrong = run({"--install-plugin", (root / "package" / "run.exe").string()});
  ::unsetenv("LOCALAPPDATA");
  // The outcomes hold their own copies of the text, so the folder can go before the checks.
  fs::remove_all(root);
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed.out, "{\"installed\":\"acme.tools\",\"version\":\"2.1\"}\n");
  EXPECT_NE(listed.out.find("\"id\":\"acme.tools\""), std::string::npos) << listed.out;
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_EQ(again.out, "");
  // The refusals are in the interface language, English by default.
  EXPECT_TRUE(again.err.starts_with("The plug-in acme.tools is already installed in "))
      << again.err;
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_EQ(wrong.err, "Choose the file dorvek.plugin.json in the plug-in's folder.\n");
}

TEST(CommandLineTest, McpWordsAnywhereRunTheServer) {
  // The server's words count in any position, but "--help" counts only in the first, so the last
  // row starts the server, while "--help" followed by "--mcp" is refused in the test of wrong
  // counts.
  const std::vector<std::vector<std::string_view>> cases = {{"--mcp"},
                                                            {"--mcp-stdio"},
                                                            {"model.rvt", "--mcp"},
                                                            {"--unknown", "--mcp-stdio"},
                                                            {"--mcp", "--help"}};
  for (const auto& args : cases) {
    Outcome o = run(args);
    EXPECT_EQ(o.mode, "mcp") << args[0];
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
  }
}

TEST(CommandLineTest, FailedMcpSessionExitsNonZero) {
  // The fake is started and then reports a failure, so the mode is recorded although the exit code
  // is not 0.
  Outcome o = run({"--mcp"}, std::unexpected(std::string("Broken pipe")));
  EXPECT_EQ(o.mode, "mcp");
  EXPECT_NE(o.exit_code, 0);
  EXPECT_EQ(o.err, "dorvek --mcp error: Broken pipe\n");
}

TEST(CommandLineTest, EverythingElseOpensTheWindow) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string> model;
  };
  // Command words match exactly, so "--HELP" and "-help" are just unknown options: they start the
  // window and are skipped in the search for a model. Of two paths the first is taken, and the
  // second is ignored without an error.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"--HELP"}, std::nullopt},
      {{"-help"}, std::nullopt},
      {{"-x"}, std::nullopt},
      {{"a.rvt", "b.rvt"}, "a.rvt"},
      {{"-v", "Проект 1.rvt"}, "Проект 1.rvt"},
      {{"", "b.rvt"}, ""},  // an empty argument is the model path
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args, {}, 0);
    EXPECT_EQ(o.mode, "window");
    EXPECT_EQ(o.exit_code, 0);
    // Stops the test on a mismatch, because the next step dereferences the model.
    ASSERT_EQ(o.model.has_value(), c.model.has_value());
    if (c.model) {
      EXPECT_EQ(o.model->string(), *c.model);
    }
  }
  EXPECT_EQ(run({}, {}, 1).exit_code, 1);  // a window that failed passes its code on
}

}  // namespace
}  // namespace dorvek
