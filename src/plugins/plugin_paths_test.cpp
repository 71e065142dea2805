/*
 * Tests the id and device-name rules as plain text, and the executable rules against a real folder
 * tree. The fixture builds that tree afresh for each test in the temporary folder, under a name
 * holding the process id, so that processes running at once do not disturb each other. Refusals
 * are compared with the whole error text, which shows that the intended rule did the refusing.
 */
#include "src/plugins/plugin_paths.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvek {
namespace {

namespace fs = std::filesystem;

TEST(PluginIds, ValidAndInvalidForms) {
  for (std::string_view id : {"a", "a.b", "a_b-c", "com0", "lpt0", "console", "org.example.x1"}) {
    EXPECT_TRUE(validate_plugin_id(id).has_value()) << id;
  }
  // One byte over the limit; the last line of the test accepts 96. It is a named variable because
  // the list below holds only a view of it.
  const std::string too_long(97, 'a');
  for (std::string_view id :
       {std::string_view(""), std::string_view("A"), std::string_view("-a"), std::string_view("a-"),
        std::string_view("a..b"), std::string_view("con"), std::string_view("aux.tools"),
        std::string_view("lpt9"), std::string_view("nul.tools"), std::string_view("é"),
        std::string_view(too_long)}) {
    auto valid = validate_plugin_id(id);
    ASSERT_FALSE(valid.has_value()) << id;
    EXPECT_EQ(valid.error(), "Недопустимый идентификатор плагина или команды: " + std::string(id));
  }
  EXPECT_TRUE(validate_plugin_id(std::string(96, 'a')).has_value());
}

TEST(PluginIds, DeviceNamesIgnoreCaseExtensionAndTrailingBlanks) {
  for (std::string_view name :
       {"CON", "nul.txt", "Com1", "lpt\u00B2", "conin$", "CONOUT$.x", "aux \u3000.dll"}) {
    EXPECT_TRUE(is_reserved_device_name(name)) << name;
  }
  // "com10" has two digits where one is allowed and "lpt" has none. " con" passes because only
  // trailing blanks are dropped, not leading ones.
  for (std::string_view name : {"com0", "com10", "console", "lpt", "xcon", " con"}) {
    EXPECT_FALSE(is_reserved_device_name(name)) << name;
  }
}

class PackageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dorvek_plugin_paths_" + std::to_string(::getpid()));
    // Clears what a run with the same process id may have left if it ended before TearDown.
    fs::remove_all(root_);
    // Creates root_ and bin on the way. The streams below need both, as std::ofstream makes no
    // folders and would fail without a word.
    fs::create_directories(root_ / "bin" / "tool.exe.d");
    std::ofstream(root_ / "bin" / "tool.exe") << "MZ";
    std::ofstream(root_ / "TOOL.EXE") << "MZ";
    std::ofstream(root_ / "tool.cmd") << "@echo off";
    fs::create_directories(root_ / "folder.exe");
    // Both links lead to places inside the package, so their refusal shows that being a link is
    // enough, wherever it points.
    fs::create_symlink(root_ / "bin", root_ / "linked");
    fs::create_symlink(root_ / "TOOL.EXE", root_ / "alias.exe");
    ::mkfifo((root_ / "pipe.exe").c_str(), 0600);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PackageFolder, ExecutablesStayInsideThePackage) {
  for (std::string_view ok : {"bin/tool.exe", "bin\\tool.exe", "TOOL.EXE"}) {
    auto path = resolve_command_executable(root_, ok);
    ASSERT_TRUE(path.has_value()) << ok << ": " << path.error();
    EXPECT_TRUE(fs::is_regular_file(*path));
  }
  // Some of these would reach a real file if handed to the system, such as "bin//tool.exe"; they
  // are refused for how they are written, and the message repeats them unchanged.
  for (std::string_view bad :
       {"", "/tool.exe", "bin//tool.exe", "bin/", "../tool.exe", "./tool.exe", "C:/tool.exe",
        "nul.exe", "a|b.exe", "bin /tool.exe", "bin./tool.exe", "a\x01.exe", "a\u0085.exe"}) {
    auto path = resolve_command_executable(root_, bad);
    ASSERT_FALSE(path.has_value()) << bad;
    EXPECT_EQ(path.error(),
              "Укажите относительный путь к команде внутри плагина: " + std::string(bad));
  }
}

TEST_F(PackageFolder, ExecutablesMustBeExistingExeFilesReachedWithoutLinks) {
  struct Case {
    std::string_view executable;
    std::string error;
  };
  // Taken from the library because the wording of system errors differs between platforms.
  const std::string missing = std::make_error_code(std::errc::no_such_file_or_directory).message();
  // Each entry breaks one rule. folder.exe and pipe.exe have the right extension, so only their
  // kind can refuse them, while tool.cmd is a regular file and fails on its extension. For
  // "none/tool.exe" the message names "none", the step where the walk stopped. "linked/tool.exe"
  // would find bin/tool.exe if the link were followed.
  const std::vector<Case> cases = {
      {"tool.cmd", "Ожидается исполняемый файл .exe: tool.cmd"},
      {"folder.exe", "Ожидается исполняемый файл: folder.exe"},
      {"pipe.exe", "Ожидается исполняемый файл: pipe.exe"},
      {"none/tool.exe", (root_ / "none").string() + ": " + missing},
      {"bin/none.exe", (root_ / "bin" / "none.exe").string() + ": " + missing},
      {"linked/tool.exe", "Ссылка или точка повторной обработки: " + (root_ / "linked").string()},
      {"alias.exe", "Ссылка или точка повторной обработки: " + (root_ / "alias.exe").string()},
  };
  for (const Case& c : cases) {
    auto path = resolve_command_executable(root_, c.executable);
    ASSERT_FALSE(path.has_value()) << c.executable;
    EXPECT_EQ(path.error(), c.error);
  }
}

}  // namespace
}  // namespace dorvek
