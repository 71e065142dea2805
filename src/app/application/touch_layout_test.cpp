// The layout by device class and the plug-in job of the application object,
// without a window.

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch directory that lives as long as the object. The process id keeps parallel runs apart
// and the clock reading keeps tests within one process apart. Declare it before the `App` that
// uses it, so that it is removed after the `App` is destroyed.
struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("dorvek_touch_test_" + std::to_string(::getpid()) + "_" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(TouchLayoutTest, ResizingAcrossClassesClosesTheSheetAndWithinOneKeepsIt) {
  TouchLayout layout;
  detect_device_class(layout, 900, 700, false);
  EXPECT_EQ(layout.device_class, DeviceClass::Tablet);
  // Set after the first call, because that call may change the class itself and would then clear
  // the sheet.
  layout.touch_sheet = TouchSheet::Views;
  detect_device_class(layout, 960, 700, false);  // still a tablet
  EXPECT_EQ(layout.touch_sheet, TouchSheet::Views);
  detect_device_class(layout, 420, 760, false);
  EXPECT_EQ(layout.device_class, DeviceClass::Phone);
  EXPECT_FALSE(layout.touch_sheet);
  layout.touch_sheet = TouchSheet::Edits;
  // Without touch the same function calls this width a desktop; the touch cases below show how the
  // flag shifts the limits.
  detect_device_class(layout, 1500, 920, false);
  EXPECT_EQ(layout.device_class, DeviceClass::Desktop);
  EXPECT_FALSE(layout.touch_sheet);
  // With touch a window up to 1440 wide is a tablet, a low one a phone.
  detect_device_class(layout, 1440, 900, true);
  EXPECT_EQ(layout.device_class, DeviceClass::Tablet);
  // Wide enough for a tablet, so it is the height of 499 that makes this a phone.
  detect_device_class(layout, 999, 499, true);
  EXPECT_EQ(layout.device_class, DeviceClass::Phone);
}

TEST(TouchLayoutTest, TheBottomSheetTakesNearlyHalfOfWhatIsLeftUpTo360Points) {
  // A phone 800 high whose controls and actions take 100.
  EXPECT_FLOAT_EQ(touch_bottom_sheet_height(700), 322);
  // The share alone would be 460, so this checks the cap; the case above gives 0.46 * 700 = 322
  // and stays under it.
  EXPECT_FLOAT_EQ(touch_bottom_sheet_height(1000), 360);
  EXPECT_FLOAT_EQ(touch_bottom_sheet_height(0), 0);
}

TEST(TouchLayoutTest, TheFileMenusChoicesReachTheWindowsTheyName) {
  TempDir dir;
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, dir.path);
  WindowServices services(app);
  // Opened first, so that its closing below proves something.
  app.layout.touch_sheet = TouchSheet::Views;
  // The first member, the command, is left empty, so only the action is exercised.
  run_file_menu_choice(app, {std::nullopt, commands::FileMenuAction::CloudAnalysis});
  // One step: the sheet closes as the analysis panel opens.
  EXPECT_FALSE(app.layout.touch_sheet);
  EXPECT_TRUE(app.cloud_panel->open);
  run_file_menu_choice(app, {std::nullopt, commands::FileMenuAction::NewProject});
  EXPECT_TRUE(app.dialogs.new_project_dialog_open);
  // Without a model there is no sheet to prepare.
  run_file_menu_choice(app, {std::nullopt, commands::FileMenuAction::NewSheet});
  EXPECT_FALSE(app.dialogs.sheet_dialog);
}

TEST(PluginJobTest, TheStatusLineShowsTheFirstLineOfAtMost240Characters) {
  // The carriage return before the line feed is dropped with the line end, while a lone one in the
  // next case stays in the text.
  EXPECT_EQ(plugin_status_line("готово\r\nвторая"), "готово");
  EXPECT_EQ(plugin_status_line("a\rb"), "a\rb");
  EXPECT_EQ(plugin_status_line(""), "");
  std::string long_line;
  for (int i = 0; i < 300; ++i) long_line += "ж";
  // Each "ж" takes two bytes in UTF-8, so 240 characters are 480 bytes. The limit counts
  // characters; a limit in bytes would give half as much.
  EXPECT_EQ(plugin_status_line(long_line), long_line.substr(0, 480));
  // Output of nothing but white space counts as none, and the title with "Готово" stands in for
  // it.
  EXPECT_EQ(*plugin_command_result(std::string(" \n"), "Сводка"), "Сводка \u2014 Готово");
  EXPECT_EQ(*plugin_command_result(std::string("x"), "Сводка"), "x");
  EXPECT_EQ(plugin_command_result(std::unexpected(std::string("e")), "Сводка").error(), "e");
}

// Covers the refusal without a session, then two real runs: one without output and one with two
// lines. The package is written before `App::create`, since the test expects the plug-in to be
// installed as soon as the application exists.
TEST(PluginJobTest, ACommandRunsOnItsThreadAndItsResultReachesTheStatusLine) {
  TempDir dir;
  set_current_language(Language::Russian);
  const fs::path package = dir.path / "Plugins" / "acme.tools";
  fs::create_directories(package);
  std::ofstream(package / "dorvek.plugin.json")
      << R"({"api_version":1,"id":"acme.tools","name":"Acme","version":"1.0","commands":[)"
         R"({"id":"quiet","title":"Тихо","executable":"quiet.exe"},)"
         R"({"id":"lines","title":"Строки","executable":"lines.exe"}]})";
  // The files are shell scripts despite their names. The doubled backslash leaves `\n` for the
  // script's `printf`, which turns it into a line break.
  for (const auto& [name, body] :
       {std::pair{"quiet.exe", "exit 0"}, std::pair{"lines.exe", "printf 'first\\nsecond'"}}) {
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before it is made executable.
    std::ofstream(package / name) << "#!/bin/sh\n" << body << "\n";
    ::chmod((package / name).c_str(), 0755);
  }
  App app = App::create({}, std::nullopt, false, dir.path);
  WindowServices services(app);
  ASSERT_EQ(app.extensions->installed_plugins.size(), 1u);
  // A window without an MCP server has no session to give a plug-in.
  spawn_plugin_command(*app.extensions, services, "acme.tools", "quiet", "Тихо");
  // No job was started: the refusal is stored at once as the last result.
  EXPECT_FALSE(app.extensions->plugin_job);
  ASSERT_TRUE(app.extensions->last_plugin_result);
  EXPECT_EQ(app.extensions->last_plugin_result->error(),
            "Команде требуется локальный MCP-сеанс открытого редактора.");

  // Calls `start_plugin_command` directly with a made-up session, which gets past the server check
  // that stopped the call above. The scripts never contact the endpoint.
  const auto run = [&](const std::string& id, const std::string& title) {
    EXPECT_TRUE(start_plugin_command(
        *app.extensions, services,
        {dir.path / "Plugins", "acme.tools", id, title, "http://127.0.0.1:9/mcp", "i-1"}));
    EXPECT_EQ(app.extensions->plugin_job.name(), "Выполнение " + title + "...");
    EXPECT_EQ(app.status, app.extensions->plugin_job.name());
    // A deadline, so a job that hangs fails the expectation after the loop instead of blocking the
    // test run.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (app.extensions->plugin_job && std::chrono::steady_clock::now() < until) {
      // The job finishes on its own thread, but its result reaches `app` only through this
      // polling.
      app.poll_jobs();
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(app.extensions->plugin_job);
  };
  run("quiet", "Тихо");
  EXPECT_EQ(app.status, "Тихо \u2014 Готово");
  run("lines", "Строки");
  EXPECT_EQ(app.status, "first");
  // The first `*` opens the optional and the second the expected value. The stored result keeps
  // both lines, although the status shows only the first.
  EXPECT_EQ(**app.extensions->last_plugin_result, "first\nsecond");
}

}  // namespace
}  // namespace dorvek
