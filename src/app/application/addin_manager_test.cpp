// The Revit add-in manager's requests as the window hands them over after a
// frame: a fresh reading of the folders, the folder preparation, the hook
// scripts, an import picked in the open dialog, and one host job a frame.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/plugins/addin_folder_tasks.hpp"
#include "src/plugins/host_programs.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::string command_manifest(std::string_view name, const fs::path& assembly) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RevitAddIns><AddIn Type=\"Command\"><Name>" +
         std::string(name) + "</Name><Assembly>" + assembly.string() +
         "</Assembly><FullClassName>Vendor." + std::string(name) +
         "</FullClassName></AddIn></RevitAddIns>\n";
}

AddinManagerAction asking(bool AddinManagerAction::*what) {
  AddinManagerAction action;
  action.*what = true;
  return action;
}

// A window whose data folder (and so its add-in folder) is a fresh temporary
// one, as LOCALAPPDATA names it for the folder search.
class AddinManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_interfaces_available()) GTEST_SKIP() << "Autodesk's folders are real here";
    set_current_language(Language::Russian);
    root_ = fs::temp_directory_path() / ("dorvek_addin_manager_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    addins_ = root_ / "dorvek" / "Addins";
    fs::create_directories(addins_);
    if (const char* saved = std::getenv("LOCALAPPDATA")) saved_ = saved;
    ::setenv("LOCALAPPDATA", root_.c_str(), 1);
    std::ofstream(addins_ / "Tool.dll") << "MZ";
    std::ofstream(addins_ / "first.addin") << command_manifest("First", addins_ / "Tool.dll");
  }
  void TearDown() override {
    if (root_.empty()) return;
    if (saved_)
      ::setenv("LOCALAPPDATA", saved_->c_str(), 1);
    else
      ::unsetenv("LOCALAPPDATA");
    fs::remove_all(root_);
  }
  App make_app() { return App::create({}, std::nullopt, false, root_ / "dorvek"); }
  fs::path root_, addins_;
  std::optional<std::string> saved_;
};

TEST_F(AddinManagerTest, OpeningReadsTheFoldersAndARefreshSaysHowManyWithoutALogLine) {
  App app = make_app();
  WindowServices services(app);
  open_addin_manager(*app.extensions);
  EXPECT_TRUE(app.extensions->addin_manager_open);
  ASSERT_EQ(app.extensions->revit_addins.size(), 1u);
  // Probed buttons survive the refresh; the watch does not report it again.
  app.extensions->revit_addins[0].ribbon_buttons.push_back(
      {"T", "P", "n", "Кнопка", "/a.dll", "A.B", ""});
  std::ofstream(addins_ / "second.addin") << command_manifest("Second", addins_ / "Tool.dll");
  apply_addin_manager_action(*app.extensions, services, asking(&AddinManagerAction::refresh));
  ASSERT_EQ(app.extensions->revit_addins.size(), 2u);
  const auto first = std::ranges::find(app.extensions->revit_addins, "First", &RevitAddin::name);
  ASSERT_NE(first, app.extensions->revit_addins.end());
  EXPECT_EQ(first->ribbon_buttons.size(), 1u);
  ASSERT_TRUE(app.extensions->addin_status);
  EXPECT_TRUE(app.extensions->addin_status->ok);
  EXPECT_EQ(app.extensions->addin_status->text, "Список обновлён: найдено плагинов 2.");
  EXPECT_TRUE(app.extensions->addin_log.empty());
  watch_addin_folders(*app.extensions, services,
                      std::chrono::steady_clock::now() + std::chrono::seconds(5));
  EXPECT_TRUE(app.extensions->addin_log.empty()) << "the watch reported the refresh's own reading";
}

TEST_F(AddinManagerTest, PreparationAndHookScriptsAreLoggedWithWhatTheyDid) {
  App app = make_app();
  WindowServices services(app);
  fs::remove_all(addins_);
  apply_addin_manager_action(*app.extensions, services,
                             asking(&AddinManagerAction::prepare_folders));
  EXPECT_TRUE(fs::is_directory(addins_));
  ASSERT_EQ(app.extensions->addin_log.size(), 1u);
  // This system has no Autodesk folders and no registry: only the editor's
  // own folder is made.
  EXPECT_EQ(app.extensions->addin_log[0],
            "Готово! Создано папок: 1, уже существовало: 0, HKCU-версий: [], нетронутые "
            "установки Revit: []");
  EXPECT_TRUE(app.extensions->addin_status->ok);

  apply_addin_manager_action(*app.extensions, services,
                             asking(&AddinManagerAction::write_hook_scripts));
  const fs::path hooks = root_ / "dorvek" / "installer-hooks";
  ASSERT_EQ(app.extensions->addin_log.size(), 2u);
  EXPECT_EQ(app.extensions->addin_log[1],
            "Скрипты созданы:\n  Установка: " + (hooks / "register_virtual_revit.ps1").string() +
                "\n  Откат: " + (hooks / "unregister_virtual_revit.ps1").string());
  EXPECT_TRUE(fs::is_regular_file(hooks / "unregister_virtual_revit.ps1"));
  EXPECT_TRUE(app.extensions->addin_status->ok);
}

TEST_F(AddinManagerTest, AnImportPickedInTheDialogIsCopiedLoggedAndListed) {
  App app = make_app();
  WindowServices services(app);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  app.file_dialogs = dialogs;
  fs::create_directories(root_ / "Downloads" / "Acme");
  std::ofstream(root_ / "Downloads" / "Acme" / "Acme.dll") << "MZ";
  const fs::path picked = root_ / "Downloads" / "acme.addin";
  std::ofstream(picked) << command_manifest("Acme", "Acme/Acme.dll");
  dialogs->answer_next(picked);
  dialogs->answer_next(std::nullopt);  // the second pick is cancelled

  for (int pick = 0; pick < 2; ++pick) {
    apply_addin_manager_action(*app.extensions, services,
                               asking(&AddinManagerAction::import_manifest));
    ASSERT_TRUE(app.extensions->addin_manifest_pick);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app.extensions->addin_manifest_pick && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(app.extensions->addin_manifest_pick) << "the dialog never answered";
  }
  ASSERT_EQ(dialogs->shown().size(), 2u);
  ASSERT_EQ(dialogs->shown()[0].request.filters.size(), 1u);
  EXPECT_EQ(dialogs->shown()[0].request.filters[0].label, "Revit Add-In Manifest");
  EXPECT_EQ(app.extensions->addin_log,
            std::vector<std::string>{"Плагин импортирован в " + (addins_ / "acme.addin").string()});
  EXPECT_TRUE(fs::is_regular_file(addins_ / "Acme" / "Acme.dll"));
  const auto acme = std::ranges::find(app.extensions->revit_addins, "Acme", &RevitAddin::name);
  ASSERT_NE(acme, app.extensions->revit_addins.end());
  EXPECT_TRUE(acme->assembly_exists);

  // A failed import is a failed status and no log line.
  import_addin_manifest(*app.extensions, services, root_ / "Downloads" / "gone.addin");
  EXPECT_FALSE(app.extensions->addin_status->ok);
  EXPECT_TRUE(app.extensions->addin_status->text.starts_with("Ошибка копирования .addin: "));
  EXPECT_EQ(app.extensions->addin_log.size(), 1u);
}

TEST_F(AddinManagerTest, ImportWithoutAnOpenDialogSaysWhyAndACommandWinsOverAProbe) {
  App app = make_app();
  WindowServices services(app);
  app.file_dialogs.reset();
  apply_addin_manager_action(*app.extensions, services,
                             asking(&AddinManagerAction::import_manifest));
  EXPECT_FALSE(app.extensions->addin_manifest_pick);
  ASSERT_TRUE(app.extensions->addin_status);
  EXPECT_FALSE(app.extensions->addin_status->ok);
  EXPECT_EQ(app.extensions->addin_status->text, "Окно выбора файла недоступно.");

  RevitAddin application;
  application.name = "Acme";
  application.full_class_name = "Acme.App";
  application.assembly = "/nonexistent/Acme.dll";
  application.is_application = true;
  AddinManagerAction both;
  both.run = commands::AddinRunRequest{"Запуск", "/nonexistent/Acme.dll", "Acme.Run"};
  both.probe = application;
  apply_addin_manager_action(*app.extensions, services, both);
  EXPECT_EQ(app.extensions->addin_busy_text, "Выполнение Запуск...");
  AddinManagerAction probe_only;
  probe_only.probe = application;
  apply_addin_manager_action(*app.extensions, services, probe_only);
  EXPECT_EQ(app.extensions->addin_busy_text, "OnStartup: Acme...");
  // The job's refusal on this system comes in as the next event.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (app.extensions->addin_host_events && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(app.extensions->addin_busy_text);
}

}  // namespace
}  // namespace dorvek
