/*
 * Builds small package folders on disk and checks what a scan and a read by name make of them,
 * down to the exact error texts and their order. The fixture starts each test with an empty root,
 * and its helper writes just enough for a valid package, so a refusal comes from the one thing a
 * test does differently.
 */
#include "src/plugins/plugin_registry.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/document.hpp"
#include "src/json/python_reading.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// A value that cannot be written makes value() throw, which fails the test.
std::string compact(const json::JsonValue& value) {
  return json::to_json(value, json::JsonLayout::Compact).value();
}

class PluginsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dorvek_plugin_registry_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // A package folder whose one command's executable exists.
  void package(std::string_view folder, std::string_view id, std::string_view name) const {
    fs::create_directories(root_ / folder);
    // The id and name go into the JSON unescaped, so they must hold no quotes or backslashes. The
    // stream is a temporary, closed when the statement ends, so the file is complete before a
    // scan.
    std::ofstream(root_ / folder / "dorvek.plugin.json")
        << R"({"api_version":1,"id":")" << id << R"(","name":")" << name
        << R"(","version":"1","commands":[{"id":"run","title":"Run","executable":"run.exe"}]})";
    std::ofstream(root_ / folder / "run.exe") << "MZ";
  }
  fs::path root_;
};

// Two packages share the name "Alpha", so the id puts a before b although b was made first.
// "Tools" and "tools" must be two folders, which takes a case-sensitive file system.
TEST_F(PluginsFolder, ValidPackagesByNameThenIdAndTheRestAsErrors) {
  package("b", "b", "Alpha");
  package("a", "a", "Alpha");
  package("c", "c", "Beta");
  package("Tools", "Tools", "Upper");
  package("tools", "tools2", "Mismatch");
  package(".install-x1y2z3", ".install-x1y2z3", "Staging");
  std::ofstream(root_ / "loose.txt") << "ignored";
  fs::create_directories(root_ / "empty");
  const PluginScan scan = scan_installed_plugins(root_);
  ASSERT_EQ(scan.plugins.size(), 3u);
  EXPECT_EQ(scan.plugins[0].id, "a");
  EXPECT_EQ(scan.plugins[1].id, "b");
  EXPECT_EQ(scan.plugins[2].id, "c");
  const std::string missing = std::make_error_code(std::errc::no_such_file_or_directory).message();
  // Upper case sorts before lower case in byte order: "Tools", "empty", "tools". The staging
  // folder and the loose file add nothing.
  const std::vector<std::string> errors = {
      "Tools: Недопустимый идентификатор плагина или команды: Tools",
      "empty: " + (root_ / "empty" / "dorvek.plugin.json").string() + ": " + missing,
      "tools: Имя папки должно совпадать с id в dorvek.plugin.json: tools2.",
  };
  EXPECT_EQ(scan.errors, errors);
  // Another reader sees the listing's shape: errors first, then plug-ins.
  const std::string text = compact(scan.to_json_value());
  EXPECT_TRUE(text.starts_with(R"({"errors":["Tools: )")) << text;
  // The text must come back byte for byte, so key order and spacing count too.
  EXPECT_EQ(json::python_json_reading(text), text);
}

TEST_F(PluginsFolder, NothingInstalledAndLinksRefused) {
  EXPECT_EQ(compact(scan_installed_plugins(root_ / "absent").to_json_value()),
            R"({"errors":[],"plugins":[]})");
  package("real", "real", "Real");
  // A linked package or plugins folder is refused, not followed.
  fs::create_symlink(root_ / "real", root_ / "alias");
  const PluginScan scan = scan_installed_plugins(root_);
  // The real package is counted once; its alias gives an error and no second entry.
  ASSERT_EQ(scan.plugins.size(), 1u);
  EXPECT_EQ(scan.errors, std::vector<std::string>{"Ссылка или точка повторной обработки: " +
                                                  (root_ / "alias").string()});
  // This link stands beside the root, where TearDown does not reach, so it is removed by hand
  // before the checks. Removing it leaves the folder it points to alone.
  fs::create_symlink(root_, root_.string() + "-link");
  const PluginScan linked = scan_installed_plugins(root_.string() + "-link");
  fs::remove(root_.string() + "-link");
  EXPECT_TRUE(linked.plugins.empty());
  EXPECT_EQ(linked.errors, std::vector<std::string>{"Ссылка или точка повторной обработки: " +
                                                    root_.string() + "-link"});
}

TEST_F(PluginsFolder, InstalledPackageIsReadByItsFolderName) {
  package("acme", "acme", "Acme");
  EXPECT_EQ(read_installed_plugin(root_, "acme").value().name, "Acme");
  // The name is refused as an id before any path is built from it.
  EXPECT_EQ(read_installed_plugin(root_, "../acme").error(),
            "Недопустимый идентификатор плагина или команды: ../acme");
}

}  // namespace
}  // namespace dorvek
