/*
 * Creates projects in real folders under the system's temporary folder and compares what lands on
 * disk with the template's texts. The fixture only picks a root path and clears it before and
 * after a test, so a test that needs the root to exist makes it. The failure test wraps the real
 * writer and breaks one chosen call, which sends the cleanup and the retry through real files.
 */
#include "src/plugins/plugin_project.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/plugins/plugin_sdk_texts.hpp"
#include "src/plugins/plugin_template.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text instead of throwing.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Folders are listed as well as files. Directory order is unspecified, hence the sort; it goes by
// bytes, so "README.md" comes before "build-plugin.ps1".
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(entry.path(), dir).generic_string());
  std::ranges::sort(names);
  return names;
}

class PluginProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    root_ = fs::temp_directory_path() / ("dorvek_plugin_project_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PluginProject, AMissingFolderGetsTheNineFilesAsTheyAre) {
  // Neither the root nor "a" exists yet, so the parents have to be created too.
  const fs::path dir = root_ / "a" / "b";
  ASSERT_TRUE(create_plugin_project(dir.string())) << dir;
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"AGENTS.md", "Cargo.lock", "Cargo.toml",
                                                    "README.md", "build-plugin.ps1",
                                                    "dorvek.plugin.json", "plugin.schema.json",
                                                    "src", "src/editor.rs", "src/main.rs"}));
  for (const PluginTemplateFile& file : plugin_template_files()) {
    const std::string text = read_all(dir / file.name);
    EXPECT_EQ(text, file.text) << file.name;
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << file.name;
    EXPECT_EQ(text.find('\r'), std::string::npos) << file.name;
    EXPECT_TRUE(text.ends_with('\n')) << file.name;
  }
  // The project and the SDK descriptor hand out the same texts.
  EXPECT_EQ(read_all(dir / "README.md"), plugin_sdk_guide_text());
  EXPECT_EQ(read_all(dir / "plugin.schema.json"), plugin_manifest_schema_text());
  EXPECT_EQ(read_all(dir / "dorvek.plugin.json"), plugin_example_manifest_text());
  // The line feeds on both sides make this a whole-line match: "version = 40" would not count.
  EXPECT_NE(read_all(dir / "Cargo.lock").find("\nversion = 4\n"), std::string::npos);
}

// A failed file takes back every file before it and the "src" folder, so
// the user can try again in the same, still empty, folder.
TEST_F(PluginProject, AFailedWriteLeavesTheFolderEmpty) {
  // At 1 nothing has been written yet; at 8 and 9, seven and eight files are there to take back.
  for (const int failing : {1, 8, 9}) {
    const fs::path dir = root_ / std::to_string(failing);
    int calls = 0;
    const auto writer = [&](const fs::path& path,
                            std::string_view text) -> std::expected<void, std::string> {
      if (++calls == failing) return std::unexpected("No space left on device");
      return write_new_file(path, text);
    };
    const auto made = create_plugin_project(dir.string(), writer);
    ASSERT_FALSE(made) << failing;
    // Calls count from 1 and the template from 0, so failing call 8 must name file 7: files are
    // written in template order.
    const std::string name(plugin_template_files()[static_cast<std::size_t>(failing - 1)].name);
    EXPECT_EQ(made.error(), (dir / name).string() + ": No space left on device");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir)) << failing;
    EXPECT_TRUE(create_plugin_project(dir.string())) << "a second try after " << failing;
  }
}

TEST_F(PluginProject, AFolderWithAnythingInItIsRefusedUntouched) {
  const std::string hidden[] = {".gitignore", ".git", "src"};
  for (const std::string& name : hidden) {
    const fs::path dir = root_ / ("with" + name);
    fs::create_directories(dir);
    // One case is a file and the others are empty folders; either kind makes the folder count as
    // occupied.
    if (name == ".gitignore")
      std::ofstream(dir / name) << "target/\n";
    else
      fs::create_directory(dir / name);
    const auto made = create_plugin_project(dir.string());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Для шаблона нужна пустая папка: " + dir.string());
    EXPECT_EQ(listing(dir), std::vector<std::string>{name});
  }
  EXPECT_EQ(create_plugin_project("").error(), "Укажите пустую папку для Rust-проекта.");
}

TEST_F(PluginProject, TheWriterNeverReplacesAFile) {
  fs::create_directories(root_);
  const fs::path path = root_ / "x";
  ASSERT_TRUE(write_new_file(path, "first"));
  const auto again = write_new_file(path, "second");
  ASSERT_FALSE(again);
  // The writer's error is the bare system text; the path in front, seen in the failed-write test,
  // comes from create_plugin_project.
  EXPECT_EQ(again.error(), "File exists");
  EXPECT_EQ(read_all(path), "first");
  // The writer does not create a missing parent folder.
  EXPECT_FALSE(write_new_file(root_ / "none" / "x", "a"));
}

}  // namespace
}  // namespace dorvek
