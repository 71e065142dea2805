#include "src/plugins/addin_host.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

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
  EXPECT_TRUE(broken.error().ends_with("\n{broken")) << broken.error();
  EXPECT_EQ(read_addin_run_reply("no json\n", "trace").error(),
            "Хост не вернул JSON.\nno json\n\ntrace");
  EXPECT_FALSE(read_addin_run_reply("", ""));
}

TEST_F(AddinHostTest, RunRepliesTakeTheirDefaults) {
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

  reply = read_addin_run_reply("{\"ok\":true,\"error\":\"only error\",\"affected\":3}", "warn");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->message, "only error");
  EXPECT_EQ(reply->affected, 3u);
  EXPECT_EQ(reply->output, "{\"ok\":true,\"error\":\"only error\",\"affected\":3}\nwarn");
}

TEST_F(AddinHostTest, ProbeRepliesListTheButtonsWithAClass) {
  const fs::path probed = "C:\\Addins\\Tool.dll";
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

  EXPECT_TRUE(read_addin_probe_reply("{\"ok\":true}", "", probed)->buttons.empty());
  EXPECT_EQ(
      read_addin_probe_reply("{\"ok\":false,\"message\":\"m\",\"error\":\"e\"}", "trace", probed)
          .error(),
      "e\ntrace");
  EXPECT_EQ(read_addin_probe_reply("{\"message\":\"m\"}", "", probed).error(), "m\n");
  EXPECT_EQ(read_addin_probe_reply("{}", "", probed).error(), "OnStartup failed\n");
}

TEST_F(AddinHostTest, WithoutWindowsTheHostIsRefusedWithoutLookingForIt) {
  // Even a host named outright is not started here.
  ::setenv("DORVEK_PLUGIN_HOST", "/bin/true", 1);
  EXPECT_EQ(find_plugin_host(), fs::path("/bin/true"));
  const auto run = run_addin_command("a.dll", "A.B", std::nullopt, false);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), addin_host_unavailable_text());
  EXPECT_NE(run.error().find("Windows"), std::string::npos);
  EXPECT_EQ(probe_addin_application("a.dll", "A.B", "http://127.0.0.1:1/mcp").error(),
            addin_host_unavailable_text());
  ::setenv("DORVEK_PLUGIN_HOST", "/", 1);  // a folder is not a host
  EXPECT_NE(find_plugin_host(), fs::path("/"));
  ::unsetenv("DORVEK_PLUGIN_HOST");
}

}  // namespace
}  // namespace dorvek
