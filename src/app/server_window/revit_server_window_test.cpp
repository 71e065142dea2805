// The Revit Server window's state as its jobs' results change it.

#include "src/app/server_window/revit_server_window.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// Pins the interface language to Russian while a test runs, because the expected statuses below
// are literal Russian texts. The former language is saved before the switch and put back
// afterwards, so tests that run later in the same process are not affected.
class RevitServerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = current_language();
    set_current_language(Language::Russian);
  }
  void TearDown() override { set_current_language(saved_); }
  Language saved_{};
};

TEST_F(RevitServerWindowTest, TheYearComesFromTheFirstSavedProfile) {
  // The process id in the folder name keeps two test runs at the same time from sharing one
  // profiles file.
  const auto dir =
      std::filesystem::temp_directory_path() / ("dorvek_rs_window_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // With no profiles file in the folder the window still gets one profile, and the year 2026.
  EXPECT_EQ(make_revit_server_window(dir).active_year, 2026u);
  EXPECT_EQ(make_revit_server_window(dir).profiles.size(), 1u);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the window is made from it. The second profile leaves out its year.
  std::ofstream(dir / "revit-servers.json")
      << R"([{"label":"a","host":"h","year":2023},{"label":"b","host":"g"}])";
  const RevitServerWindow window = make_revit_server_window(dir);
  EXPECT_EQ(window.active_year, 2023u);
  ASSERT_EQ(window.profiles.size(), 2u);
  RevitServerWindow past = window;
  // Two profiles have the indices 0 and 1, so 2 lies past the end. The host then comes from
  // neither saved profile ("h", "g") but is 127.0.0.1.
  past.selected_index = 2;
  EXPECT_EQ(selected_revit_server_profile(past).host, "127.0.0.1");
  std::filesystem::remove_all(dir);
}

TEST_F(RevitServerWindowTest, ResultsChangeTheStateAndAskForTheNextStep) {
  RevitServerWindow window;
  // Set by hand as though a job were running, so that the result can be seen to clear it.
  window.busy = "…";
  ServerProperties newer, older;
  newer.year = 2025;
  older.year = 2023;
  auto follow = apply_revit_server_result(
      window, RevitServerServices{std::vector<ServerProperties>{newer, older}});
  EXPECT_FALSE(window.busy);
  EXPECT_EQ(window.active_year, 2025u);
  EXPECT_EQ(window.status, "Подключено! Обнаружены версии: RS 2025, RS 2023");
  EXPECT_TRUE(window.status_ok);
  EXPECT_EQ(follow.list_folder, "");  // the root of the newest version

  FolderContents listing;
  listing.path = "Projects";
  // The listing brings its own year, so the active year moves from 2025 to 2023 along with the
  // path.
  follow = apply_revit_server_result(window, RevitServerContents{2023, "Projects", listing});
  EXPECT_EQ(window.current_path, "Projects");
  EXPECT_EQ(window.active_year, 2023u);
  ASSERT_TRUE(window.contents);
  // A failed listing keeps the one shown.
  apply_revit_server_result(window,
                            RevitServerContents{2023, "X", std::unexpected(std::string("нет"))});
  EXPECT_EQ(window.current_path, "Projects");
  EXPECT_EQ(window.status, "нет");
  EXPECT_FALSE(window.status_ok);

  // Details that failed show nothing and say nothing.
  apply_revit_server_result(window,
                            RevitServerDetails{"Projects/T.rvt", std::unexpected(std::string("a")),
                                               std::unexpected(std::string("b"))});
  // The selection moves to the model even though both of its lookups failed. The status is still
  // "нет" from the failed listing above, so neither "a" nor "b" has replaced it.
  EXPECT_EQ(window.selected_model, "Projects/T.rvt");
  EXPECT_FALSE(window.model_info);
  EXPECT_EQ(window.status, "нет");

  follow = apply_revit_server_result(window, RevitServerOperationDone{"Папка 'N' создана.", true});
  // A finished operation asks for the folder on screen to be listed again, so that its change
  // shows.
  EXPECT_EQ(follow.list_folder, "Projects");

  // Opened by hand, since the two downloads below differ in this flag: a failure leaves the window
  // open and a success closes it.
  window.open = true;
  follow = apply_revit_server_result(
      window, RevitServerDownload{"Projects/T.rvt", std::unexpected(std::string("сбой"))});
  EXPECT_EQ(follow.main_status, "Ошибка Revit Server: сбой");
  EXPECT_FALSE(follow.open_model);
  EXPECT_TRUE(window.open);
  // The size is in bytes: 2048 / 1024 gives the "2 КБ" of the status.
  DownloadResult got{.path = "/tmp/T.rvt", .method = "net.tcp", .size = 2048, .streams = 3};
  follow = apply_revit_server_result(window, RevitServerDownload{"Projects/T.rvt", got});
  // The file to open is the local copy, while the status names the model by its path on the
  // server.
  EXPECT_EQ(follow.open_model, std::filesystem::path("/tmp/T.rvt"));
  EXPECT_EQ(follow.main_status,
            "Скачано 'Projects/T.rvt' (2 КБ, метод: net.tcp, потоков: 3) — открываю...");
  EXPECT_FALSE(window.open);

  // A failed discovery forgets the versions and the listing.
  apply_revit_server_result(window, RevitServerServices{std::unexpected(std::string("x"))});
  EXPECT_TRUE(window.versions.empty());
  EXPECT_FALSE(window.contents);
}

// A server that answers for no year is still connected, and its root is
// listed under the default year, not the one a former server had.
TEST_F(RevitServerWindowTest, AProbeThatFindsNoVersionStillListsTheRoot) {
  RevitServerWindow window;
  // Leftovers of a former server. Both must be gone after the probe: 2019 becomes 2026 and the
  // folder becomes the root.
  window.active_year = 2019;
  window.current_path = "Old/Folder";
  window.busy = "…";
  const auto follow =
      apply_revit_server_result(window, RevitServerServices{std::vector<ServerProperties>{}});
  EXPECT_EQ(window.active_year, 2026u);
  EXPECT_EQ(window.status, "Подключено! Обнаружены версии: ");
  EXPECT_TRUE(window.status_ok);
  EXPECT_FALSE(window.busy);
  EXPECT_EQ(window.current_path, "");
  EXPECT_EQ(follow.list_folder, "");
}

TEST(RevitServerWindowPathsTest, UpGoesToTheParentOrTheRoot) {
  EXPECT_EQ(revit_server_parent_path("a/b/c"), "a/b");
  EXPECT_EQ(revit_server_parent_path("a"), "");
  // The only slash is the leading one, and nothing stands before it, so the parent is again the
  // root, written as an empty path.
  EXPECT_EQ(revit_server_parent_path("/a"), "");
}

}  // namespace
}  // namespace dorvek
