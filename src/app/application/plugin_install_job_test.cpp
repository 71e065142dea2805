// "Установить плагин…" in the application: the open dialog asks for the
// manifest, a refused package leaves the plug-in list and folder as they
// were and says why in the window and the status line, and an installed
// one is listed at once.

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

// Turns the application's job loop by hand. The condition is tested first, so finished work
// returns without a poll, and running out of time raises no failure here: the caller's assertions
// report it.
template <typename Done>
void poll_until(App& app, Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The manifest is the same either way, so the presence of run.exe is the only difference between a
// good package and a broken one.
void write_package(const fs::path& folder, bool with_program) {
  fs::create_directories(folder);
  std::ofstream(folder / "dorvek.plugin.json")
      << R"({"api_version":1,"id":"acme.tools","name":"Acme Tools","version":"2.1",)"
         R"("commands":[{"id":"run","title":"Run","executable":"run.exe"}]})";
  if (with_program) std::ofstream(folder / "run.exe") << "MZ";
}

// Three installs run in order on one App, each taking the next queued dialog answer; the later
// rounds build on the state the earlier ones left.
TEST(PluginInstallJobTest, ARefusedPackageSaysWhyAndAnInstalledOneIsListed) {
  // The expected messages below are Russian text, so the language is fixed first.
  set_current_language(Language::Russian);
  const fs::path root =
      fs::temp_directory_path() / ("dorvek_plugin_install_job_" + std::to_string(::getpid()));
  fs::remove_all(root);
  write_package(root / "broken", false);  // its command's program is missing
  write_package(root / "package", true);
  App app = App::create({}, std::nullopt, false, root / "data");
  WindowServices services(app);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  dialogs->answer_next(std::nullopt);  // cancelled
  dialogs->answer_next(root / "broken" / "dorvek.plugin.json");
  dialogs->answer_next(root / "package");  // a package folder
  app.file_dialogs = dialogs;
  const auto install = [&] {
    pick_plugin_package(*app.extensions, services);
    // Waits for both fields: the pick ends before the install job it starts, and waiting for the
    // pick alone would return too early.
    poll_until(app,
               [&] { return !app.extensions->plugin_package_pick && !app.extensions->plugin_job; });
  };

  // The cancelled round: a dialog was shown, yet neither a result nor a status may appear.
  install();
  EXPECT_FALSE(app.extensions->last_plugin_result.has_value());
  EXPECT_TRUE(app.status.empty()) << app.status;
  ASSERT_EQ(dialogs->shown().size(), 1u);
  EXPECT_FALSE(dialogs->shown()[0].save);
  EXPECT_EQ(dialogs->shown()[0].request.filters,
            (std::vector<FileFilter>{{"dorvek.plugin.json", {"json"}}}));

  install();
  ASSERT_TRUE(app.extensions->last_plugin_result.has_value());
  ASSERT_FALSE(app.extensions->last_plugin_result->has_value());
  const std::string refusal = app.extensions->last_plugin_result->error();
  EXPECT_NE(refusal.find("run.exe"), std::string::npos) << refusal;
  // The status holds the refusal's first line. When there is no line break, find gives npos and
  // substr keeps the whole text.
  EXPECT_EQ(app.status, refusal.substr(0, refusal.find('\n')));
  EXPECT_TRUE(app.extensions->installed_plugins.empty());
  // A Plugins folder that was created but left empty counts as unchanged too.
  const bool nothing_there =
      !fs::exists(root / "data" / "Plugins") || fs::is_empty(root / "data" / "Plugins");
  EXPECT_TRUE(nothing_there);

  install();
  ASSERT_TRUE(app.extensions->last_plugin_result.has_value());
  ASSERT_TRUE(app.extensions->last_plugin_result->has_value())
      << app.extensions->last_plugin_result->error();
  // The first star opens the optional, the second the expected inside it.
  EXPECT_EQ(**app.extensions->last_plugin_result, "Установлен плагин Acme Tools.");
  EXPECT_EQ(app.status, "Установлен плагин Acme Tools.");
  ASSERT_EQ(app.extensions->installed_plugins.size(), 1u);
  EXPECT_EQ(app.extensions->installed_plugins[0].id, "acme.tools");
  EXPECT_TRUE(fs::is_regular_file(root / "data" / "Plugins" / "acme.tools" / "run.exe"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace dorvek
