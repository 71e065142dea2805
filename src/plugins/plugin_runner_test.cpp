/*
 * Runs real shell scripts through run_plugin_process() and run_plugin_command() and checks the
 * text or the reason that comes back. The fixture gives each test a fresh package folder, which
 * script() and manifest() fill; run() covers the cases that need no manifest. Two tests record the
 * number of a background sleep in a marker file, which ended() looks up under /proc, so they need
 * Linux.
 */
#include "src/plugins/plugin_runner.hpp"

#include <fstream>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kUrl = "http://127.0.0.1:26780/mcp";

// Plug-in programs written as shell scripts under an .exe name, in a
// package installed in a plugins folder of the test's own.
class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dorvek_plugin_runner_" + std::to_string(::getpid()));
    // The process number keeps parallel test programs apart, but numbers are reused, so a folder
    // left by a killed run is cleared first.
    fs::remove_all(root_);
    package_ = root_ / "Plugins" / "acme.tools";
    fs::create_directories(package_ / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path script(const std::string& name, const std::string& body) {
    const fs::path path = package_ / "bin" / name;
    // The temporary stream closes at the end of this statement; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  void manifest(const std::string& commands) {
    // Opening truncates, so a second call replaces the package's whole command list. `commands` is
    // the inside of a JSON array, without its brackets.
    std::ofstream(package_ / "dorvek.plugin.json")
        << R"({"api_version":1,"id":"acme.tools","name":"Acme","version":"1.0","commands":[)"
        << commands << "]}";
  }
  std::expected<std::string, std::string> run(const std::string& body,
                                              std::chrono::milliseconds limit = 20s) {
    PluginProcess process;
    process.program = script("run.exe", body);
    process.folder = package_;
    process.time_limit = limit;
    return run_plugin_process(process);
  }
  // Whether the process whose number `marker` holds has ended (within 2 s):
  // gone, or a zombie that whoever took the orphan has not yet reaped.
  static bool ended(const fs::path& marker) {
    std::string child;
    std::ifstream(marker) >> child;
    // With no number recorded the answer is false, so a script that failed to write its marker
    // fails the test instead of passing it.
    if (child.empty()) return false;
    const auto gone = [&] {
      std::string stat;
      std::getline(std::ifstream("/proc/" + child + "/stat"), stat);
      // The state letter follows the command name, as in `71 (sleep) Z 1`. The name may hold
      // parentheses itself, hence the search from the end; an unreadable file leaves `stat` empty
      // and counts as gone.
      const auto name_end = stat.rfind(") ");
      return name_end == std::string::npos || stat.compare(name_end + 2, 1, "Z") == 0;
    };
    for (int i = 0; i < 100 && !gone(); ++i) std::this_thread::sleep_for(20ms);
    return gone();
  }
  fs::path root_, package_;
};

TEST_F(Runner, TheExitDecidesBetweenTheOutputAndTheReason) {
  struct Case {
    std::string body;
    bool ok;
    std::string text;
  };
  // Stderr supplies the reason when it has text, otherwise stdout does, and with neither the part
  // after the colon stays empty. Byte 0xFF (octal 377) is not valid UTF-8 and comes back as
  // U+FFFD.
  const std::vector<Case> cases = {
      // Trimmed at both ends, a carriage return among the blanks.
      {R"(printf '  готово \r\n')", true, "готово"},
      {R"(printf 'a\377b')", true, "a\uFFFDb"},
      {"printf 'Denied' >&2; printf 'ignored'; exit 3", false, "exit code: 3: Denied"},
      {"exit 1", false, "exit code: 1: "},
      {"printf 'only out'; exit 2", false, "exit code: 2: only out"},
      {"kill -9 $$", false, "signal: 9: "},
  };
  for (const Case& c : cases) {
    const auto result = run(c.body);
    ASSERT_EQ(result.has_value(), c.ok) << c.body;
    EXPECT_EQ(c.ok ? *result : result.error(), c.text) << c.body;
  }
}

TEST_F(Runner, OutputPastTheLimitIsRefusedEvenWhenTheProcessEndedAtOnce) {
  const auto at_limit = run("head -c 131072 /dev/zero | tr '\\0' x");
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
  EXPECT_EQ(at_limit->size(), kPluginOutputLimit);
  // Both streams count together.
  const auto over = run("head -c 131000 /dev/zero | tr '\\0' x; head -c 73 /dev/zero >&2");
  // 131000 bytes on stdout and 73 on stderr make 131073, one more than 128 * 1024 = 131072. The
  // last command exits with 0, so size alone causes the refusal.
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "Вывод команды превышает 128 КиБ.");
}

TEST_F(Runner, AProcessPastItsTimeIsStoppedWithWhatItStarted) {
  const fs::path marker = root_ / "child.pid";
  const auto started = std::chrono::steady_clock::now();
  // `wait` keeps the shell alive past the 300 ms limit, which the message reports as 1 whole
  // second.
  const auto result = run("sleep 30 & echo $! >'" + marker.string() + "'; wait", 300ms);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Команда превысила 1 секунд.");
  EXPECT_LT(took, 5s);
  // The sleep the script started went with it.
  EXPECT_TRUE(ended(marker)) << "the script's sleep outlived the run";
}

// A program that ends leaves nothing running behind it, and its own exit
// still decides the result.
TEST_F(Runner, AProcessThatEndsTakesWhatItStartedWithIt) {
  const fs::path marker = root_ / "child.pid";
  for (const auto& [body, ok, text] :
       {std::tuple{"echo $! >'%'; printf done", true, "done"},
        std::tuple{"echo $! >'%'; exit 4", false, "exit code: 4: "}}) {
    std::string script = std::string("sleep 30 & ") + body;
    script.replace(script.find('%'), 1, marker.string());
    // The marker of the previous round goes first, or its dead process would satisfy ended().
    fs::remove(marker);
    const auto result = run(script);
    ASSERT_EQ(result.has_value(), ok) << script;
    EXPECT_EQ(ok ? *result : result.error(), text) << script;
    EXPECT_TRUE(ended(marker)) << script << ": the sleep outlived the run";
  }
}

TEST_F(Runner, OnlyTheEditorsOwnLoopbackEndpointIsAccepted) {
  // The port runs from 1 to 65535 and may carry a plus sign or leading zeros; scheme, host and
  // path must match exactly.
  const std::vector<std::pair<std::string, bool>> urls = {
      {"http://127.0.0.1:26780/mcp", true},   {"http://127.0.0.1:65535/mcp", true},
      {"http://127.0.0.1:+8080/mcp", true},   {"http://127.0.0.1:0080/mcp", true},
      {"http://localhost:26780/mcp", false},  {"http://127.0.0.1:0/mcp", false},
      {"http://127.0.0.1:65536/mcp", false},  {"http://127.0.0.1:/mcp", false},
      {"http://127.0.0.1:26780/mcp/", false}, {"https://127.0.0.1:26780/mcp", false},
      {"http://127.0.0.2:26780/mcp", false},  {"http://[::1]:26780/mcp", false},
      {"http://127.0.0.1:-1/mcp", false},     {"http://127.0.0.1:26780/mcp?x=1", false},
  };
  for (const auto& [url, ok] : urls) EXPECT_EQ(is_local_plugin_endpoint(url, "abc-1"), ok) << url;
  // The address is valid here, so the instance decides. U+0085 is a control character encoded as
  // the bytes C2 85, which a test for ASCII controls alone would miss.
  EXPECT_FALSE(is_local_plugin_endpoint(kUrl, "   "));
  EXPECT_FALSE(is_local_plugin_endpoint(kUrl, "ab\ncd"));
  EXPECT_FALSE(is_local_plugin_endpoint(kUrl, "ab\u0085cd"));
}

TEST_F(Runner, ACommandRunsInItsPackageWithTheWindowsEndpointAndItsArguments) {
  // `read` fails at the end of an empty stdin, and its status would become the script's own
  // without the final `exit 0`.
  script(
      "show.exe",
      R"(printf '%s|%s|%s|%s|' "$DORVEK_MCP_URL" "$DORVEK_MCP_INSTANCE" "$DORVEK_COMMAND_ID" "$PWD"
for a in "$@"; do printf '[%s]' "$a"; done
read line && printf 'stdin had input'; exit 0)");
  manifest(R"({"id":"show","title":"Show","executable":"bin/show.exe",)"
           R"("args":["two words","with \"quotes\"",""]})");
  const fs::path plugins = root_ / "Plugins";
  const auto result = run_plugin_command(plugins, "acme.tools", "show", kUrl, "inst-1");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, std::string(kUrl) + "|inst-1|show|" + package_.string() +
                         "|[two words][with \"quotes\"][]");

  const auto missing = run_plugin_command(plugins, "acme.tools", "nope", kUrl, "inst-1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "В плагине acme.tools нет команды nope.");
  const auto no_session =
      run_plugin_command(plugins, "acme.tools", "show", "http://localhost:1/mcp", "inst-1");
  ASSERT_FALSE(no_session.has_value());
  EXPECT_EQ(no_session.error(), "Команде требуется локальный MCP-сеанс открытого редактора.");

  // A failure names the package and the command; a deleted executable is
  // found missing before anything starts.
  script("fail.exe", "echo 'no selection' >&2; exit 4");
  // Replaces the manifest, so the package now has `fail` and no longer `show`.
  manifest(R"({"id":"fail","title":"Fail","executable":"bin/fail.exe"})");
  const auto failed = run_plugin_command(plugins, "acme.tools", "fail", kUrl, "inst-1");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "acme.tools/fail: exit code: 4: no selection");
  fs::remove(package_ / "bin" / "fail.exe");
  const auto gone = run_plugin_command(plugins, "acme.tools", "fail", kUrl, "inst-1");
  ASSERT_FALSE(gone.has_value());
  EXPECT_NE(gone.error().find("fail.exe"), std::string::npos) << gone.error();
}

}  // namespace
}  // namespace dorvek
