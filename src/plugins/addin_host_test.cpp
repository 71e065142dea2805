/*
 * Checks how the manager turns a plugin host's output into replies, at two levels. The first tests
 * pass literal text to the two reply readers. The later ones launch a Python script through
 * DORVEK_PLUGIN_HOST, so that starting the process, its arguments, both output streams and the
 * output limit are covered too. The fixtures share the process-wide language and environment, and
 * restore the one and unset the other after each test.
 */
#include "src/plugins/addin_host.hpp"

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iterator>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Error texts and default captions are compared as Russian literals, so the language is fixed for
// each test and put back afterwards.
class AddinHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = current_language();
    set_current_language(Language::Russian);
  }
  void TearDown() override { set_current_language(saved_); }
  Language saved_{};
};

TEST_F(AddinHostTest, TheReplyIsTheLastLineThatBeginsWithABrace) {
  // In order: text before the object is skipped; text after it is skipped too, as it has no brace;
  // of two objects the later wins and a trailing carriage return does no harm; leading tabs and
  // spaces do not hide the brace.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"loading…\n{\"result\":\"Succeeded\"}\n", "Succeeded"},
      {"{\"result\":\"Early\"}\nlog after\n", "Early"},
      {"{\"result\":\"First\"}\n{\"result\":\"Second\"}\r\n", "Second"},
      {"\t  {\"result\":\"Indented\"}", "Indented"},
  };
  for (const auto& [out, expected] : cases) {
    auto reply = read_addin_run_reply(out, "");
    ASSERT_TRUE(reply) << out << reply.error();
    EXPECT_EQ(reply->result, expected) << out;
  }
  // A broken last line fails even when an earlier one holds an object.
  const auto broken = read_addin_run_reply("{\"ok\":true}\n{broken\nplain\n", "");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Ошибка разбора JSON от хоста: ")) << broken.error();
  // The error quotes the line that failed to parse, not the last line: "plain" follows it but does
  // not begin with a brace.
  EXPECT_TRUE(broken.error().ends_with("\n{broken")) << broken.error();
  // The two streams are joined by a newline of their own. "no json\n" already ends in one, hence
  // the blank line before "trace".
  EXPECT_EQ(read_addin_run_reply("no json\n", "trace").error(),
            "Хост не вернул JSON.\nno json\n\ntrace");
  EXPECT_FALSE(read_addin_run_reply("", ""));
}

TEST_F(AddinHostTest, RunRepliesTakeTheirDefaults) {
  // Each wrong value falls back alone instead of failing the reply: -1 and 2.5 are not unsigned
  // integers and give 0, the number among the dialogs is dropped, and a string in place of the
  // transactions gives an empty list.
  auto reply = read_addin_run_reply(
      R"({"affected":-1,"elapsedMs":12,"autodeskDllsLoaded":2.5,"message":null,"error":"e",)"
      R"("dialogs":["a",1,"b"],"transactions":"x"})",
      "");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->result, "Failed");
  EXPECT_EQ(reply->message, "");  // "message" is there, though not a text
  EXPECT_EQ(reply->affected, 0u);
  EXPECT_EQ(reply->autodesk_dlls_loaded, 0u);
  EXPECT_DOUBLE_EQ(reply->elapsed_ms, 12.0);
  EXPECT_EQ(reply->dialogs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(reply->transactions.empty());

  // With no "message" key at all, "error" supplies the message. In the reply above the key was
  // present as null, which was enough to keep "error" out.
  reply = read_addin_run_reply("{\"ok\":true,\"error\":\"only error\",\"affected\":3}", "warn");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->message, "only error");
  EXPECT_EQ(reply->affected, 3u);
  EXPECT_EQ(reply->output, "{\"ok\":true,\"error\":\"only error\",\"affected\":3}\nwarn");
}

TEST_F(AddinHostTest, ProbeRepliesListTheButtonsWithAClass) {
  const fs::path probed = "C:\\Addins\\Tool.dll";
  // The reply says "ok":false and still succeeds, because it lists panels. The first panel has no
  // tab and its first button only a class, so that button shows the defaults; an empty assembly
  // counts as absent and becomes the probed path.
  auto reply = read_addin_probe_reply(
      R"({"ok":false,"panels":[{"name":"P","buttons":[{"className":"A.B","assembly":""},)"
      R"({"name":"no class"},{"className":"C.D","assembly":"X.dll","text":"Go","tooltip":"t"}]},)"
      R"({"tab":"T","buttons":"none"}]})",
      "ignored", probed);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ(reply->buttons.size(), 2u);
  EXPECT_EQ(reply->buttons[0], (AddinRibbonButton{.tab = "Надстройки",
                                                  .panel = "P",
                                                  .name = "Command",
                                                  .text = "Запустить",
                                                  .assembly = probed,
                                                  .class_name = "A.B",
                                                  .tooltip = ""}));
  EXPECT_EQ(reply->buttons[1].assembly, fs::path("X.dll"));
  EXPECT_EQ(reply->buttons[1].text, "Go");
  EXPECT_TRUE(reply->output.starts_with("{\"ok\":false"));

  // An application that adds no buttons is a success with an empty list, provided "ok" is true.
  EXPECT_TRUE(read_addin_probe_reply("{\"ok\":true}", "", probed)->buttons.empty());
  // Here "error" is preferred to "message", and stderr is added after a newline. That newline
  // stays when stderr is empty, as the next two checks show.
  EXPECT_EQ(
      read_addin_probe_reply("{\"ok\":false,\"message\":\"m\",\"error\":\"e\"}", "trace", probed)
          .error(),
      "e\ntrace");
  EXPECT_EQ(read_addin_probe_reply("{\"message\":\"m\"}", "", probed).error(), "m\n");
  EXPECT_EQ(read_addin_probe_reply("{}", "", probed).error(), "OnStartup failed\n");
}

TEST_F(AddinHostTest, WithoutWindowsOnlyANamedHostIsStarted) {
  ::unsetenv("DORVEK_PLUGIN_HOST");
  const auto run = run_addin_command("a.dll", "A.B", std::nullopt, false);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), addin_host_unavailable_text());
  EXPECT_NE(run.error().find("Windows"), std::string::npos);
  ::setenv("DORVEK_PLUGIN_HOST", "/", 1);  // a folder is not a host
  // Checks only that the folder is passed over, not what the search returns instead.
  EXPECT_NE(find_plugin_host(), fs::path("/"));
  EXPECT_EQ(probe_addin_application("a.dll", "A.B", "http://127.0.0.1:1/mcp").error(),
            addin_host_unavailable_text());
  ::unsetenv("DORVEK_PLUGIN_HOST");
}

// A stand-in host, a Python script named by DORVEK_PLUGIN_HOST, says what
// the real one may say; the manager must read each answer the same way.
class FakeAddinHost : public AddinHostTest {
 protected:
  void SetUp() override {
    AddinHostTest::SetUp();
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("dorvek_fake_host_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ::unsetenv("DORVEK_PLUGIN_HOST");
    // The variable is unset first, so it never names a script that has been deleted.
    fs::remove_all(dir_);
    AddinHostTest::TearDown();
  }
  // A host whose body is the Python statements given; its arguments are
  // written to args.txt.
  void host(std::string_view body) {
    // Quoting the path with std::quoted gives a double-quoted literal that Python can read. The
    // stream is a temporary, closed at the end of its statement, so the script is complete before
    // anything runs it. Bodies may use sys, since the prologue imports it.
    const fs::path script = dir_ / "host.py";
    std::ofstream(script) << "#!/usr/bin/env python3\nimport sys\n"
                          << "open(" << std::quoted((dir_ / "args.txt").string())
                          << ", 'w').write(' '.join(sys.argv[1:]))\n"
                          << body << "\n";
    // The script is started as a program through its first line, so it needs the execute bit.
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("DORVEK_PLUGIN_HOST", script.c_str(), 1);
  }
  // Each run overwrites the file, so this gives the arguments of the latest run, joined by single
  // spaces.
  std::string args() const {
    std::ifstream in(dir_ / "args.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(FakeAddinHost, RunAnswersAreReadFromTheLastJsonLine) {
  // Expected texts are matched as prefixes. For example, {"ok":true,"affected":-1} names no result
  // and has an unusable count, so it gives "Failed/0/" even though "ok" is true.
  const struct {
    const char* body;
    std::string result;  // result/affected/message, or the start of the error
  } cases[] = {
      {"print('loading Revit API'); print('warning: slow')\n"
       "print('{\"ok\":true,\"result\":\"Succeeded\",\"affected\":3}')",
       "Succeeded/3/"},
      {"print('{\"result\":\"Failed\",\"message\":\"first\"}')\n"
       "print('{\"ok\":true,\"result\":\"Cancelled\",\"message\":\"later\"}')",
       "Cancelled/0/later"},
      {"print('{\"ok\":true,\"affected\":-1}')", "Failed/0/"},
      {"print('{\"ok\":true,\"affected\":2.5}')", "Failed/0/"},
      {"print('{\"ok\":true}'); print('{\"ok\": tr')", "error:Ошибка разбора JSON от хоста: "},
      {"print('no json here'); sys.stderr.write('crashed'); sys.exit(3)",
       "error:Хост не вернул JSON.\nno json here\n\ncrashed"},
      {"pass", "error:Хост не вернул JSON."},
  };
  for (const auto& c : cases) {
    host(c.body);
    const auto run =
        run_addin_command(dir_ / "Tool.dll", "Acme.Cmd", "http://127.0.0.1:9/mcp", true);
    const std::string got =
        run ? run->result + "/" + std::to_string(run->affected) + "/" + run->message
            : "error:" + run.error();
    EXPECT_TRUE(got.starts_with(c.result)) << c.body << "\ngot: " << got;
  }
  // Read after the loop, so these are the last case's arguments. The final true passed to the run
  // is what adds --headless.
  EXPECT_EQ(args(), "run-cmd --assembly " + (dir_ / "Tool.dll").string() +
                        " --class Acme.Cmd --mcp-url http://127.0.0.1:9/mcp --headless");
}

TEST_F(FakeAddinHost, AProbeKeepsOnlyButtonsWithAClass) {
  // Button "a" has no class and "b" an empty one, so both are dropped; the other two remain in
  // their order.
  host(R"(print('{"ok":true,"panels":[{"tab":"T","name":"P","buttons":[)"
       R"({"name":"a","text":"A"},{"name":"b","className":""},)"
       R"({"name":"c","text":"C","className":"Acme.C","assembly":"/x/Other.dll"},)"
       R"({"className":"Acme.D"}]}]}'))");
  const auto probe = probe_addin_application(dir_ / "App.dll", "Acme.App", std::nullopt);
  ASSERT_TRUE(probe) << probe.error();
  ASSERT_EQ(probe->buttons.size(), 2u);
  EXPECT_EQ(probe->buttons[0],
            (AddinRibbonButton{"T", "P", "c", "C", "/x/Other.dll", "Acme.C", ""}));
  EXPECT_EQ(probe->buttons[1],
            (AddinRibbonButton{"T", "P", "Command", "Запустить", dir_ / "App.dll", "Acme.D", ""}));
  // Without a URL the --mcp-url option is left out altogether, not passed empty.
  EXPECT_EQ(args(), "probe-app --assembly " + (dir_ / "App.dll").string() + " --class Acme.App");
}

// A host that floods its output is stopped at the limit instead of filling
// the disk; what it said by then is no reply, and the refusal shows only the
// end of it (a status line cannot carry 16 MiB).
TEST_F(FakeAddinHost, AFloodingHostIsStoppedAtTheOutputLimit) {
  // Each line is 65535 + 1 = 65536 bytes, so 16 MiB is exactly 256 lines and a cut there falls
  // just after a newline. The loop never ends by itself, so the call returns only if the manager
  // stops the host.
  host(
      "line = b'x' * 65535 + b'\\n'\n"
      "while True: sys.stdout.buffer.write(line)");
  const auto run = run_addin_command(dir_ / "Tool.dll", "Acme.Cmd", std::nullopt, false);
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().starts_with("Хост не вернул JSON.")) << run.error().substr(0, 80);
  EXPECT_LT(run.error().size(), std::size_t{16} << 10);
  // One newline ends the last line of the flood, the other joins the empty stderr.
  EXPECT_TRUE(run.error().ends_with("xxxx\n\n")) << run.error().substr(run.error().size() - 20);
}

// The end kept of a long reply line starts at a character, not inside one.
TEST_F(FakeAddinHost, ALongBrokenReplyIsShownByItsEndFromACharacter) {
  // The letter takes two bytes in UTF-8, so the line is 1 + 200000 bytes and a cut at an arbitrary
  // byte could split a character. Writing encoded bytes keeps the script independent of the
  // locale's output encoding, and the opening brace makes the line count as a reply.
  host("sys.stdout.buffer.write(('{' + 'я' * 100000 + '\\n').encode())");
  const auto run = run_addin_command(dir_ / "Tool.dll", "Acme.Cmd", std::nullopt, false);
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().starts_with("Ошибка разбора JSON от хоста: "))
      << run.error().substr(0, 80);
  EXPECT_LT(run.error().size(), std::size_t{16} << 10);
  EXPECT_TRUE(is_valid_utf8(run.error()));
}

}  // namespace
}  // namespace dorvek
