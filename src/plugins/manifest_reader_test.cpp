/*
 * Runs read_plugin_manifest on real folders under the temporary directory and compares the
 * messages it returns. The fixture gives each test a fresh package that holds an executable but no
 * manifest; the tests write the manifest themselves, mostly from a template with four variable
 * parts, and read the folder again after each change. They cover the byte-order mark, the size
 * bound, the content rules and the refusal of links and non-files.
 */
#include "src/plugins/manifest_reader.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The parts are pasted in raw, without JSON escaping: api becomes a bare number and commands the
// inside of the array, so an empty string there gives an empty list.
std::string manifest_text(std::string_view api, std::string_view name, std::string_view version,
                          std::string_view commands) {
  return R"({"api_version":)" + std::string(api) + R"(,"id":"acme.tools","name":")" +
         std::string(name) + R"(","version":")" + std::string(version) + R"(","commands":[)" +
         std::string(commands) + "]}";
}

constexpr std::string_view kRun = R"({"id":"run","title":"Run","executable":"run.exe"})";

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process share the path, so leftovers are removed before the folder is made.
    root_ = fs::temp_directory_path() / ("dorvek_manifest_reader_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "acme.tools");
    std::ofstream(folder() / "run.exe") << "MZ";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path folder() const { return root_ / "acme.tools"; }
  void write(std::string_view text) const {
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the reader opens it. An earlier manifest is truncated.
    std::ofstream(folder() / "dorvek.plugin.json", std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  fs::path root_;
};

TEST_F(Package, AWholePackageReadsWithAndWithoutAByteOrderMark) {
  const std::string text = manifest_text("1", "Acme", "1.0", kRun);
  write(text);
  auto plain = read_plugin_manifest(folder());
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(plain->commands.at(0).executable, "run.exe");
  write("\xEF\xBB\xBF" + text);
  auto marked = read_plugin_manifest(folder());
  ASSERT_TRUE(marked.has_value()) << marked.error();
  EXPECT_EQ(*marked, *plain);
}

TEST_F(Package, TheSizeBoundIsExact) {
  std::string text = manifest_text("1", "Acme", "1.0", kRun);
  // Pad with blanks after the object, which the JSON reader skips.
  text.resize(kMaxPluginManifestBytes, ' ');
  write(text);
  EXPECT_TRUE(read_plugin_manifest(folder()).has_value());
  // One blank more makes 262145 bytes. The size check stops that before the file is opened, hence
  // this message and not the one for a file that grew.
  text.push_back(' ');
  write(text);
  EXPECT_EQ(read_plugin_manifest(folder()).error(),
            "Ожидается файл dorvek.plugin.json размером до 256 КиБ.");
}

TEST_F(Package, EachRuleGivesItsMessage) {
  std::string commands129;
  for (int i = 0; i < 129; ++i) {
    commands129 += (i ? "," : "") + std::string(R"({"id":"c)") + std::to_string(i) +
                   R"(","title":"C","executable":"run.exe"})";
  }
  // The last ",{" stands before the object c128, so cutting there leaves c0 to c127, exactly the
  // 128 commands allowed.
  const std::string commands128 = commands129.substr(0, commands129.rfind(",{"));
  struct Case {
    std::string text;
    std::string error;  // empty: the package reads
  };
  // The reader stops at the first failure, so each failing row breaks one rule and keeps what is
  // checked earlier valid. The blank version mixes a space with U+3000, which needs Unicode
  // trimming; the escaped NUL in args becomes a real one only through JSON parsing.
  const std::vector<Case> cases = {
      {manifest_text("2", "Acme", "1.0", kRun), "Версия API 2 не поддерживается (ожидается 1)."},
      {manifest_text("1", "Acme", " \u3000", kRun),
       "Манифест должен содержать название и версию плагина."},
      {manifest_text("1", "Acme", "1.0", ""), "Манифест должен содержать от 1 до 128 команд."},
      {manifest_text("1", "Acme", "1.0", commands129),
       "Манифест должен содержать от 1 до 128 команд."},
      {manifest_text("1", "Acme", "1.0", commands128), ""},
      {manifest_text("1", "Acme", "1.0", std::string(kRun) + "," + std::string(kRun)),
       "Повторяется команда run."},
      {manifest_text("1", "Acme", "1.0", R"({"id":"run","title":" ","executable":"run.exe"})"),
       "Некорректное название или аргументы команды run."},
      {manifest_text("1", "Acme", "1.0",
                     R"({"id":"run","title":"R","executable":"run.exe","args":["a\u0000"]})"),
       "Некорректное название или аргументы команды run."},
      {manifest_text("1", "Acme", "1.0", R"({"id":"Run","title":"R","executable":"run.exe"})"),
       "Недопустимый идентификатор плагина или команды: Run"},
      {manifest_text("1", "Acme", "1.0", R"({"id":"run","title":"R","executable":"../run.exe"})"),
       "Укажите относительный путь к команде внутри плагина: ../run.exe"},
      // Unknown keys are ignored; the description may be left out.
      {R"({"api_version":1,"id":"acme.tools","name":"A","version":"1","author":"x",)"
       R"("commands":[{"id":"run","title":"R","executable":"run.exe"}]})",
       ""},
  };
  for (const Case& c : cases) {
    write(c.text);
    auto read = read_plugin_manifest(folder());
    if (c.error.empty()) {
      EXPECT_TRUE(read.has_value()) << c.text.substr(0, 80) << ": " << read.error();
    } else {
      ASSERT_FALSE(read.has_value()) << c.text.substr(0, 80);
      EXPECT_EQ(read.error(), c.error);
    }
  }
  // A reader error names the file and comes from the JSON reader.
  write(R"({"api_version":1,"id":"a","id":"b"})");
  auto duplicate = read_plugin_manifest(folder());
  ASSERT_FALSE(duplicate.has_value());
  // Only the path prefix and a mention of the key are expected here; the exact JSON messages are
  // compared in manifest_test.cpp.
  EXPECT_TRUE(duplicate.error().starts_with((folder() / "dorvek.plugin.json").string() + ": "))
      << duplicate.error();
  EXPECT_NE(duplicate.error().find("id"), std::string::npos) << duplicate.error();
}

TEST_F(Package, LinksAndNonFilesAreRefused) {
  write(manifest_text("1", "Acme", "1.0", kRun));
  // The link leads to a package that is valid in itself, so the refusal can only come from the
  // link.
  fs::create_symlink(folder(), root_ / "through-link");
  EXPECT_EQ(read_plugin_manifest(root_ / "through-link").error(),
            "Ссылка или точка повторной обработки: " + (root_ / "through-link").string());
  EXPECT_EQ(read_plugin_manifest(folder() / "run.exe").error(),
            "Ожидается папка плагина: " + (folder() / "run.exe").string());
  fs::rename(folder() / "dorvek.plugin.json", root_ / "elsewhere.json");
  fs::create_symlink(root_ / "elsewhere.json", folder() / "dorvek.plugin.json");
  EXPECT_EQ(read_plugin_manifest(folder()).error(),
            "Ссылка или точка повторной обработки: " + (folder() / "dorvek.plugin.json").string());
  fs::remove(folder() / "dorvek.plugin.json");
  // A directory gets past the link inspection but is no regular file, so it shares the message of
  // an oversized manifest.
  fs::create_directory(folder() / "dorvek.plugin.json");
  EXPECT_EQ(read_plugin_manifest(folder()).error(),
            "Ожидается файл dorvek.plugin.json размером до 256 КиБ.");
}

}  // namespace
}  // namespace dorvek
