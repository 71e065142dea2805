#include "src/plugins/plugin_install.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/plugins/plugin_registry.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // The refusals are checked in their Russian source form.
    set_current_language(Language::Russian);
    root_ = fs::temp_directory_path() / ("dorvek_plugin_install_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    package_ = root_ / "build" / "package";
    plugins_ = root_ / "data" / "Plugins";  // not there yet: the install creates it
    fs::create_directories(package_ / "bin" / "res");
    std::ofstream(package_ / "dorvek.plugin.json")
        << R"({"api_version":1,"id":"acme.tools","name":"Acme","version":"2.1",)"
           R"("commands":[{"id":"run","title":"Run","executable":"bin/run.exe"}]})";
    std::ofstream(package_ / "bin" / "run.exe") << "MZ";
    std::ofstream(package_ / "bin" / "res" / ".hidden") << "kept";
  }
  void TearDown() override { fs::remove_all(root_); }
  // Folder names in the plugins folder, hidden ones included.
  std::vector<std::string> installed_folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(plugins_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  fs::path root_, package_, plugins_;
};

TEST_F(Install, APackageInstallsWholeOnceAndIsListed) {
  auto installed = install_plugin_package(package_ / "dorvek.plugin.json", plugins_);
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(installed->version, "2.1");
  // Every file, hidden ones too, under the id's folder; no staging left.
  EXPECT_EQ(installed_folders(), std::vector<std::string>{"acme.tools"});
  EXPECT_TRUE(fs::is_regular_file(plugins_ / "acme.tools" / "bin" / "res" / ".hidden"));
  const PluginScan scan = scan_installed_plugins(plugins_);
  ASSERT_EQ(scan.plugins.size(), 1u);
  EXPECT_EQ(scan.plugins[0], *installed);
  // The same id again is refused and leaves nothing behind.
  auto again = install_plugin_package(package_ / "dorvek.plugin.json", plugins_);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Плагин acme.tools уже установлен в " +
                               fs::canonical(plugins_ / "acme.tools").string() + ".");
  EXPECT_EQ(installed_folders(), std::vector<std::string>{"acme.tools"});
}

TEST_F(Install, RefusalsLeaveThePluginsFolderAsItWas) {
  fs::create_directories(plugins_);
  // Not the manifest's own name.
  fs::copy_file(package_ / "dorvek.plugin.json", package_ / "manifest.json");
  EXPECT_EQ(install_plugin_package(package_ / "manifest.json", plugins_).error(),
            "Выберите файл dorvek.plugin.json из папки плагина.");
  // The refusal shows in the interface language.
  set_current_language(Language::English);
  EXPECT_EQ(install_plugin_package(package_ / "manifest.json", plugins_).error(),
            "Choose the file dorvek.plugin.json in the plug-in's folder.");
  set_current_language(Language::Russian);
  // A plugins folder inside the package would be copied into itself.
  EXPECT_EQ(install_plugin_package(package_ / "dorvek.plugin.json", package_ / "bin").error(),
            "Выберите отдельную папку пакета. В неё вложен каталог установленных плагинов.");
  // A link or a FIFO anywhere inside the package stops the copy.
  fs::create_symlink("/etc/hostname", package_ / "bin" / "res" / "outside");
  EXPECT_EQ(install_plugin_package(package_ / "dorvek.plugin.json", plugins_).error(),
            "Ссылка или точка повторной обработки: " +
                fs::canonical(package_ / "bin" / "res").string() + "/outside");
  EXPECT_TRUE(installed_folders().empty());
  fs::remove(package_ / "bin" / "res" / "outside");
  ASSERT_EQ(::mkfifo((package_ / "bin" / "pipe").c_str(), 0600), 0);
  auto piped = install_plugin_package(package_ / "dorvek.plugin.json", plugins_);
  ASSERT_FALSE(piped.has_value());
  EXPECT_TRUE(piped.error().starts_with(fs::canonical(package_ / "bin").string() + "/pipe: "))
      << piped.error();
  EXPECT_TRUE(installed_folders().empty());
  // An invalid package is refused before anything is copied.
  fs::remove(package_ / "bin" / "run.exe");
  EXPECT_FALSE(install_plugin_package(package_ / "dorvek.plugin.json", plugins_).has_value());
  EXPECT_TRUE(installed_folders().empty());
}

// The window's install button takes a package folder or its manifest; what
// is not a package is refused, and nothing shows in the plugins folder.
TEST_F(Install, APickedFolderOrManifestInstallsAnythingElseIsRefused) {
  fs::create_directories(root_ / "empty");
  std::ofstream(root_ / "notes.txt") << "hello";
  struct Case {
    const char* behaviour;
    fs::path picked;
    std::string error_start;
  } cases[] = {
      {"a folder without a manifest", root_ / "empty",
       (root_ / "empty" / "dorvek.plugin.json").string() + ": "},
      {"some other file", root_ / "notes.txt",
       "Выберите файл dorvek.plugin.json из папки плагина."},
      {"a path that is not there", root_ / "gone",
       "Выберите файл dorvek.plugin.json из папки плагина."},
  };
  for (const Case& c : cases) {
    auto installed = install_picked_plugin_package(c.picked, plugins_);
    ASSERT_FALSE(installed.has_value()) << c.behaviour;
    EXPECT_TRUE(installed.error().starts_with(c.error_start))
        << c.behaviour << ": " << installed.error();
    EXPECT_TRUE(!fs::exists(plugins_) || installed_folders().empty()) << c.behaviour;
  }
  auto by_folder = install_picked_plugin_package(package_, plugins_);
  ASSERT_TRUE(by_folder.has_value()) << by_folder.error();
  EXPECT_EQ(by_folder->id, "acme.tools");
  fs::remove_all(plugins_ / "acme.tools");
  auto by_manifest = install_picked_plugin_package(package_ / "dorvek.plugin.json", plugins_);
  ASSERT_TRUE(by_manifest.has_value()) << by_manifest.error();
  EXPECT_EQ(installed_folders(), std::vector<std::string>{"acme.tools"});
}

}  // namespace
}  // namespace dorvek
