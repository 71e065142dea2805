// The plug-in panel's own actions in the application: a starter project
// written where the folder dialog points, the plugins folder handed to
// Explorer, and the SDK command for the clipboard.

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder and Russian messages. The folder name depends on the process id
// alone, so tests in one process share it and SetUp clears it first. TearDown also unsets WINDIR,
// which keeps one test's value from reaching the next.
class PluginPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    root_ = fs::temp_directory_path() / ("dorvek_plugin_panel_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    ::unsetenv("WINDIR");
    fs::remove_all(root_);
  }
  fs::path root_;
};

// One App goes through three rounds: a cancel, a project written to a new folder, and a refusal
// because that folder is no longer empty.
TEST_F(PluginPanel, AStarterProjectGoesWhereTheFolderDialogPoints) {
  App app = App::create({}, std::nullopt, false, root_ / "data");
  WindowServices services(app);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  dialogs->answer_next(std::nullopt);  // cancelled
  dialogs->answer_next(root_ / "my plugin");
  dialogs->answer_next(root_ / "my plugin");  // the same folder, now full
  app.file_dialogs = dialogs;
  const auto create = [&] {
    create_starter_plugin_project(*app.extensions, services);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only the pick is waited for, so the result has to be in place by the time the pick is
    // cleared. The time limit keeps a stuck job from hanging the test.
    while (app.extensions->plugin_project_pick && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  create();
  EXPECT_FALSE(app.extensions->last_plugin_result.has_value());
  ASSERT_EQ(dialogs->shown().size(), 1u);
  EXPECT_TRUE(dialogs->shown()[0].request.folder);
  EXPECT_EQ(dialogs->shown()[0].request.title, "Выберите пустую папку для проекта Rust");

  create();
  ASSERT_TRUE(app.extensions->last_plugin_result.has_value());
  ASSERT_TRUE(app.extensions->last_plugin_result->has_value())
      << app.extensions->last_plugin_result->error();
  const std::string made = "Шаблон Rust создан в " + (root_ / "my plugin").string() + ".";
  // The whole result carries a second line with the next step, while the status below is compared
  // with the first line alone.
  EXPECT_EQ(**app.extensions->last_plugin_result,
            made +
                "\nЗапустите build-plugin.ps1 и выберите package/dorvek.plugin.json при "
                "установке.");
  EXPECT_EQ(app.status, made);  // the first line only
  EXPECT_TRUE(fs::is_regular_file(root_ / "my plugin" / "src" / "main.rs"));

  create();
  // The previous round left a result too, so it is the error state that shows this round was
  // refused.
  ASSERT_FALSE(app.extensions->last_plugin_result->has_value());
  EXPECT_EQ(app.status, "Для шаблона нужна пустая папка: " + (root_ / "my plugin").string());
}

// Explorer is looked for in WINDIR, as Windows names it; where there is
// none the system's reason is the result, and the folder is made anyway.
TEST_F(PluginPanel, ThePluginsFolderIsHandedToExplorerOrSaysWhyNot) {
  App app = App::create({}, std::nullopt, false, root_ / "data");
  WindowServices services(app);
  ::unsetenv("WINDIR");
  open_plugins_folder(*app.extensions, services);
  // The folder is created even though the launch fails, as no WINDIR is set at this point.
  EXPECT_TRUE(fs::is_directory(root_ / "data" / "Plugins"));
  ASSERT_TRUE(app.extensions->last_plugin_result.has_value());
  // The C library's text for ENOENT, which the interface language set above does not translate.
  EXPECT_EQ(app.extensions->last_plugin_result->error(), "No such file or directory");

  // "<WINDIR>\explorer.exe" is one odd file name here: a stand-in.
  const fs::path explorer = root_ / "win\\explorer.exe";
  // The script writes its first argument to a temporary name and then renames it, so the wait
  // below never finds a half-written file. printf %s adds no line break, which lets the path be
  // compared exactly.
  std::ofstream(explorer) << "#!/bin/sh\nprintf %s \"$1\" > \"" << (root_ / "shown").string()
                          << ".tmp\" && mv \"" << (root_ / "shown").string() << ".tmp\" \""
                          << (root_ / "shown").string() << "\"\n";
  // The stream above was a temporary, so the script is already flushed and closed here; it still
  // needs the execute bit to be started.
  fs::permissions(explorer, fs::perms::owner_all);
  ::setenv("WINDIR", (root_ / "win").c_str(), 1);
  // Cleared so that the next check sees this call's outcome and not the earlier error.
  app.extensions->last_plugin_result.reset();
  open_plugins_folder(*app.extensions, services);
  EXPECT_FALSE(app.extensions->last_plugin_result.has_value());  // success says nothing
  // The launched script runs on its own, so its file may appear after the call returns. If it
  // never does, the read gives an empty string and the comparison fails.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(root_ / "shown") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream shown(root_ / "shown");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(shown), {}),
            (root_ / "data" / "Plugins").string());
}

// Inside single quotes PowerShell treats only the quote itself as special, and doubling it gives a
// literal one. A path made of two quotes thus becomes four, six with the enclosing pair. The
// leading & is needed because a quoted string alone is a value, not a call. Without a known path
// the bare program name is used.
TEST(PluginSdkCommand, TheExecutablePathIsQuotedForPowerShell) {
  const struct {
    std::optional<fs::path> executable;
    std::string command;
  } cases[] = {
      {fs::path("C:\\Program Files\\DORVEK\\dorvek.exe"),
       "& 'C:\\Program Files\\DORVEK\\dorvek.exe' --plugin-sdk | Out-String"},
      {fs::path("C:\\Users\\O'Neil\\dorvek.exe"),
       "& 'C:\\Users\\O''Neil\\dorvek.exe' --plugin-sdk | Out-String"},
      {fs::path("''"), "& '''''' --plugin-sdk | Out-String"},
      {std::nullopt, "& 'dorvek.exe' --plugin-sdk | Out-String"},
  };
  for (const auto& c : cases) EXPECT_EQ(plugin_sdk_copy_command(c.executable), c.command);
}

}  // namespace
}  // namespace dorvek
