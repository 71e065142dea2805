#include "src/plugins/addin_folder_tasks.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/plugins/host_programs.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::string command_manifest(std::string_view assembly) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RevitAddIns><AddIn Type=\"Command\">"
         "<Name>Tool</Name><Assembly>" +
         std::string(assembly) +
         "</Assembly><FullClassName>Acme.Tool</FullClassName></AddIn></RevitAddIns>\n";
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AddinFolderTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    root_ = fs::temp_directory_path() / ("dorvek_addin_tasks_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path write(const fs::path& relative, std::string_view text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Every file under `folder`, relative to it, in order.
  std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file())
        files.push_back(entry.path().lexically_relative(folder).string());
    std::ranges::sort(files);
    return files;
  }
  fs::path root_;
};

TEST_F(AddinFolderTasks, AnImportCopiesTheManifestAndTheAssembliesThatLieBesideIt) {
  write("outside/Far.dll", "MZ far");
  struct Case {
    const char* behaviour;
    std::string manifest;
    std::vector<std::string> files;  // in the editor's add-in folder afterwards
  };
  const Case cases[] = {
      {"an assembly in a sub-folder brings that whole folder",
       command_manifest("bin/Tool.dll"),
       {"bin/Tool.dll", "bin/res/ru.dll", "tool.addin"}},
      {"an assembly beside the manifest comes alone",
       command_manifest("Tool.dll"),
       {"Tool.dll", "tool.addin"}},
      {"an assembly elsewhere on the disk stays there",
       command_manifest((root_ / "outside/Far.dll").string()),
       {"tool.addin"}},
      {"a way out of the folder with .. is not followed",
       command_manifest("../outside/Far.dll"),
       {"tool.addin"}},
      {"a manifest that does not read is imported on its own",
       "<RevitAddIns><AddIn",
       {"tool.addin"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "pick");
    fs::remove_all(root_ / "editor");
    write("pick/Tool.dll", "MZ beside");
    write("pick/Other.dll", "MZ not named");
    write("pick/bin/Tool.dll", "MZ in bin");
    write("pick/bin/res/ru.dll", "MZ resources");
    const fs::path manifest = write("pick/tool.addin", c.manifest);
    const auto imported = import_addin_file(manifest, root_ / "editor" / "Addins");
    ASSERT_TRUE(imported) << c.behaviour << ": " << imported.error();
    EXPECT_EQ(*imported, root_ / "editor" / "Addins" / "tool.addin") << c.behaviour;
    EXPECT_EQ(read_all(*imported), c.manifest) << c.behaviour;
    EXPECT_EQ(files_under(root_ / "editor" / "Addins"), c.files) << c.behaviour;
  }
}

TEST_F(AddinFolderTasks, AnImportReplacesAnEarlierCopyAndRefusesWithoutAFileName) {
  const fs::path manifest = write("pick/tool.addin", command_manifest("Tool.dll"));
  write("pick/Tool.dll", "MZ first");
  ASSERT_TRUE(import_addin_file(manifest, root_ / "Addins"));
  write("pick/Tool.dll", "MZ second");
  ASSERT_TRUE(import_addin_file(manifest, root_ / "Addins"));
  EXPECT_EQ(read_all(root_ / "Addins" / "Tool.dll"), "MZ second");

  const auto nameless = import_addin_file(root_ / "pick" / "", root_ / "Addins");
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error(), "Некорректное имя .addin файла");
  const auto missing = import_addin_file(root_ / "pick" / "gone.addin", root_ / "Addins");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Ошибка копирования .addin: ")) << missing.error();
  EXPECT_FALSE(fs::exists(root_ / "Addins" / "gone.addin"));
}

TEST_F(AddinFolderTasks, ThePreparationMakesTheMissingFoldersAndCountsTheOthers) {
  // Without an APPDATA folder only the editor's own folder is prepared.
  AutodeskFolderReport own =
      prepare_autodesk_addin_folders(root_ / "dorvek" / "Addins", std::nullopt, {});
  EXPECT_EQ(own.created, std::vector<fs::path>{root_ / "dorvek" / "Addins"});
  EXPECT_EQ(own.existed, 0u);
  EXPECT_TRUE(own.errors.empty());

  const fs::path appdata = root_ / "AppData";
  fs::create_directories(appdata / "Autodesk" / "Revit" / "Addins" / "2024");
  AutodeskFolderReport report =
      prepare_autodesk_addin_folders(root_ / "dorvek" / "Addins", appdata, {2025});
  // 2027 down to 2019 and ApplicationPlugins; 2024 and the editor's were there.
  ASSERT_EQ(report.created.size(), 9u);
  EXPECT_EQ(report.created.front(), appdata / "Autodesk" / "Revit" / "Addins" / "2027");
  EXPECT_EQ(report.created[2], appdata / "Autodesk" / "Revit" / "Addins" / "2025");
  EXPECT_EQ(report.created[3], appdata / "Autodesk" / "Revit" / "Addins" / "2023");
  EXPECT_EQ(report.created.back(), appdata / "Autodesk" / "ApplicationPlugins");
  EXPECT_EQ(report.existed, 2u);
  EXPECT_EQ(report.installed_years, std::vector<std::uint32_t>{2025});
  // Only Windows has a registry to mark the releases in.
  if (!windows_interfaces_available()) {
    EXPECT_TRUE(report.hkcu_years.empty());
  }

  // A folder that cannot be made is reported, and the next one still tried.
  write("blocked", "a file where a folder should be");
  AutodeskFolderReport blocked =
      prepare_autodesk_addin_folders(root_ / "blocked" / "Addins", appdata, {});
  ASSERT_EQ(blocked.errors.size(), 1u);
  EXPECT_TRUE(blocked.errors[0].starts_with((root_ / "blocked" / "Addins").string() + ": "))
      << blocked.errors[0];
  EXPECT_EQ(blocked.existed, 10u);
}

TEST_F(AddinFolderTasks, TheHookScriptsAreWrittenAgainTheSameAndTouchOnlyMarkedKeys) {
  const auto first = write_virtual_revit_scripts(root_ / "dorvek");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->register_script,
            root_ / "dorvek" / "installer-hooks" / "register_virtual_revit.ps1");
  EXPECT_EQ(first->unregister_script,
            root_ / "dorvek" / "installer-hooks" / "unregister_virtual_revit.ps1");
  const std::string registering = read_all(first->register_script);
  const std::string removing = read_all(first->unregister_script);
  EXPECT_EQ(registering, virtual_revit_register_script());
  EXPECT_EQ(removing, virtual_revit_unregister_script());
  EXPECT_FALSE(registering.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
  for (const char* part :
       {"param([int[]]$Years = @(2025, 2026))", "C:\\Program Files\\Autodesk\\Revit $y\\Revit.exe",
        "{7346B4A0-${yy}00-0510-0000-705C0D862004}", "REVIT-05:0409", "DorvekVirtual -Value 1",
        "[SKIP] Genuine Autodesk Revit $y detected at $realExe — untouched."})
    EXPECT_NE(registering.find(part), std::string::npos) << part;
  for (const char* part :
       {"param([int[]]$Years = @(2024, 2025, 2026, 2027))", "if ($mark -eq 1)",
        "HKCU:\\Software\\Autodesk\\Revit\\Autodesk Revit $y",
        "Rollback complete. Genuine Autodesk installations were never modified."})
    EXPECT_NE(removing.find(part), std::string::npos) << part;

  std::ofstream(first->register_script) << "changed by hand";
  const auto second = write_virtual_revit_scripts(root_ / "dorvek");
  ASSERT_TRUE(second);
  EXPECT_EQ(read_all(second->register_script), registering);

  write("file_home", "x");
  const auto refused = write_virtual_revit_scripts(root_ / "file_home");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with((root_ / "file_home" / "installer-hooks").string()))
      << refused.error();
}

TEST(AddinStatesTest, ProbedButtonsFollowTheirManifestAndClassTheLaterEntryWinning) {
  const AddinRibbonButton a{"T", "P", "a", "A", "/x.dll", "X.A", ""};
  const AddinRibbonButton b{"T", "P", "b", "B", "/x.dll", "X.B", ""};
  RevitAddin first;
  first.manifest = "/m/one.addin";
  first.full_class_name = "X.App";
  first.ribbon_buttons = {a};
  RevitAddin again = first;
  again.ribbon_buttons = {b};
  RevitAddin unprobed = first;
  unprobed.full_class_name = "X.Other";
  unprobed.ribbon_buttons.clear();
  AddinStates states;
  collect_addin_states(std::vector<RevitAddin>{first, again, unprobed}, states);
  ASSERT_EQ(states.size(), 1u);

  RevitAddin same = first;
  same.ribbon_buttons.clear();
  RevitAddin renamed = same;
  renamed.manifest = "/m/two.addin";
  RevitAddin other_class = same;
  other_class.full_class_name = "X.App2";
  std::vector<RevitAddin> rescanned{same, renamed, other_class};
  restore_addin_states(rescanned, states);
  EXPECT_EQ(rescanned[0].ribbon_buttons, std::vector<AddinRibbonButton>{b});
  EXPECT_TRUE(rescanned[1].ribbon_buttons.empty());
  EXPECT_TRUE(rescanned[2].ribbon_buttons.empty());
}

}  // namespace
}  // namespace dorvek
