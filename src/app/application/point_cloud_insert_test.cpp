// The point-cloud command as the window runs it: the dialog, the background
// load, the arrival of the cloud and its placement file.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Drives the point-cloud command through a real App with no window: each test queues a dialog
// answer, runs the command and polls jobs until the pick and the load it may start are over, then
// reads the clouds and the status line. SetUp writes small cloud and placement files into a
// scratch folder, which also holds the app's data. Nothing arrives unless poll_jobs is called on
// the test's own thread, so every wait is a polling loop with a deadline.
class PointCloudInsertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The status checks compare whole Russian sentences, so the language is fixed before the app
    // can write any text.
    set_current_language(Language::Russian);
    // The process id keeps test processes running at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("dorvek_cloud_app_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "hall.ply") << "ply\nformat ascii 1.0\nelement vertex 4\n"
                                        "property float x\nproperty float y\nproperty float z\n"
                                        "end_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    std::ofstream(dir_ / "yard.xyz") << "5 5 5 10 20 30\n6 6 6 10 20 30\n";
    // The upper-case extension is deliberate: the file must still be taken as a placement, not as
    // a cloud.
    std::ofstream(dir_ / "Place.JSON")
        << R"({"transform": {"rotate_z_deg": 90, "translate": [1, 2, 3]}, "title": "Двор"})";
    // Two numbers where a translation needs three, which makes the block incomplete.
    std::ofstream(dir_ / "broken.json") << R"({"transform": {"translate": [1, 2]}})";
    app_.emplace(App::create({}, std::nullopt, false, dir_ / "data"));
    // Shared with the app, so a test can queue answers and later read which dialogs were shown.
    dialogs_ = std::make_shared<HeadlessFileDialogs>();
    app_->file_dialogs = dialogs_;
    services_.emplace(*app_);
  }
  void TearDown() override {
    // Reverse order of SetUp: the services were built on the app, and the app's data folder lies
    // inside dir_.
    services_.reset();
    app_.reset();
    fs::remove_all(dir_);
  }
  // Picks `file` in the command's dialog and waits for what it started.
  void insert(const std::optional<fs::path>& file) {
    // Queued before the command runs, so the dialog finds its answer waiting; nullopt plays a
    // cancelled dialog.
    dialogs_->answer_next(file);
    app_->execute_command(Command::of(CommandId::PointClouds));
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Both flags are watched because a finished pick can turn into a load. After a minute the loop
    // gives up, so a stuck job fails the checks that follow instead of hanging the run.
    do {
      app_->poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while ((app_->cloud_panel->file_pick || app_->cloud_panel->load) &&
             std::chrono::steady_clock::now() < until);
  }
  fs::path dir_;
  std::optional<App> app_;
  std::optional<WindowServices> services_;
  std::shared_ptr<HeadlessFileDialogs> dialogs_;
};

TEST_F(PointCloudInsertTest, TheCommandIsAvailableWithoutAModel) {
  const Command command = Command::of(CommandId::PointClouds);
  EXPECT_FALSE(commands::command_unavailable_reason(command));
  EXPECT_TRUE(commands::command_runs_without_model(command));
}

TEST_F(PointCloudInsertTest, ACloudLoadsInTheBackgroundAndIsAppended) {
  insert(dir_ / "hall.ply");
  ASSERT_EQ(dialogs_->shown().size(), 1u);
  EXPECT_EQ(dialogs_->shown()[0].request, point_cloud_file_request());
  // Fatal on failure, since the lines below index the list; the status is printed because it
  // carries the load error.
  ASSERT_EQ(app_->cloud_panel->point_clouds.size(), 1u) << app_->status;
  EXPECT_EQ(app_->status,
            "Облако «hall» (PLY, 4 → 4 точек GPU). Откройте панель совмещения для точной посадки "
            "на модель.");
  EXPECT_TRUE(app_->cloud_panel->open);

  insert(std::nullopt);
  EXPECT_EQ(app_->cloud_panel->point_clouds.size(), 1u) << "a cancelled dialog loads nothing";

  insert(dir_ / "yard.xyz");
  ASSERT_EQ(app_->cloud_panel->point_clouds.size(), 2u);
  EXPECT_EQ(app_->cloud_panel->point_clouds[1].title, "yard");
  EXPECT_NE(app_->cloud_panel->point_clouds[0].points_id,
            app_->cloud_panel->point_clouds[1].points_id);
}

TEST_F(PointCloudInsertTest, APlacementFilePlacesTheLastCloud) {
  insert(dir_ / "Place.JSON");
  EXPECT_TRUE(app_->cloud_panel->point_clouds.empty());
  EXPECT_TRUE(app_->status.empty()) << "no cloud: the placement is dropped silently";

  insert(dir_ / "hall.ply");
  insert(dir_ / "broken.json");
  EXPECT_EQ(app_->status, "В выбранном JSON не найдена секция transform/zero.");
  EXPECT_EQ(app_->cloud_panel->point_clouds[0].transform.rotate_z_deg, 0.0)
      << "an incomplete block never applies";

  insert(dir_ / "Place.JSON");
  // The bracketed name is the title inside the JSON, not the name of the picked file.
  EXPECT_EQ(app_->status,
            "Применена трансформация из object.json (Двор): Rz=90.00°, Δ=[1.00, 2.00, 3.00] м");
  EXPECT_EQ(app_->cloud_panel->point_clouds[0].transform.rotate_z_deg, 90.0);
  EXPECT_TRUE(app_->cloud_panel->point_clouds[0].placed);
}

TEST_F(PointCloudInsertTest, AChosenCloudIsPlacedByTheDeclarationNamingIt) {
  insert(dir_ / "hall.ply");
  insert(dir_ / "yard.xyz");
  ASSERT_EQ(app_->cloud_panel->point_clouds.size(), 2u);
  // The JSON string reads scans\yard.xyz: a source with a Windows-style folder must still match
  // the cloud "yard".
  std::ofstream(dir_ / "survey.json")
      << R"({"sources": ["scans\\yard.xyz"], "transform": {"translate": [5, 0, 0]}})";
  // Both sources fit the cloud loaded from yard.xyz: letter case is ignored, and .pts and .txt
  // count as the same format as .xyz. Two matches are ambiguous, so the file is refused.
  std::ofstream(dir_ / "twice.json")
      << R"({"sources": ["a/yard.pts", "b/YARD.txt"], "transform": {"translate": [9, 0, 0]}})";
  // Like insert, but for the cloud at a given index; a placement file starts no cloud load, so
  // only the pick is waited for.
  auto pick_for = [&](std::size_t index, std::optional<fs::path> file) {
    dialogs_->answer_next(std::move(file));
    pick_object_json_for_cloud(*app_->cloud_panel, *services_, index);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (app_->cloud_panel->file_pick && std::chrono::steady_clock::now() < until) {
      app_->poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  // Removing the first cloud before the answer comes does not misplace it.
  dialogs_->answer_next(dir_ / "survey.json");
  // "yard" is at index 1 when picked and at index 0 once "hall" is removed. Polling starts only
  // after the removal, so the placement must follow the cloud itself, not its old position.
  pick_object_json_for_cloud(*app_->cloud_panel, *services_, 1);
  remove_point_cloud(*app_->cloud_panel, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app_->cloud_panel->file_pick && std::chrono::steady_clock::now() < until) {
    app_->poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(app_->cloud_panel->point_clouds.size(), 1u);
  EXPECT_EQ(app_->cloud_panel->point_clouds[0].transform.translate[0], 5.0);
  EXPECT_TRUE(app_->cloud_panel->point_clouds[0].placed);
  EXPECT_EQ(app_->status, "Загружена трансформация: Rz=0.00°, Δ=[5.000, 0.000, 0.000] м");

  pick_for(0, dir_ / "twice.json");
  EXPECT_EQ(app_->status, "В JSON несколько объявлений с именем и форматом выбранного облака.");
  EXPECT_EQ(app_->cloud_panel->point_clouds[0].transform.translate[0], 5.0)
      << "a refusal changes nothing";

  // A target left behind here would steer the next pick made by the command.
  pick_for(0, std::nullopt);
  EXPECT_FALSE(app_->cloud_panel->json_target) << "a cancelled pick forgets its cloud";
  insert(dir_ / "Place.JSON");
  EXPECT_EQ(app_->cloud_panel->point_clouds[0].transform.rotate_z_deg, 90.0)
      << "the command's own pick places the last cloud as before";
}

TEST_F(PointCloudInsertTest, FailuresAndSupersededLoadsAreReported) {
  std::ofstream(dir_ / "scan.las") << "not a las file";
  insert(dir_ / "scan.las");
  EXPECT_TRUE(app_->cloud_panel->point_clouds.empty());
  EXPECT_EQ(app_->status, "Облако точек не загружено: Некорректный заголовок LAS.");

  // A second load before the first arrived: only the second one counts.
  spawn_cloud_load(*app_->cloud_panel, *services_, dir_ / "hall.ply");
  // The status names the newer file at once, before any poll.
  spawn_cloud_load(*app_->cloud_panel, *services_, dir_ / "yard.xyz");
  EXPECT_EQ(app_->status, "Загрузка облака точек «yard.xyz»…");
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app_->cloud_panel->load && std::chrono::steady_clock::now() < until) {
    app_->poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The load flag clears with the second load; the pause and one more poll give a late result of
  // the first a chance to show up as an extra cloud.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  app_->poll_jobs();
  ASSERT_EQ(app_->cloud_panel->point_clouds.size(), 1u);
  EXPECT_EQ(app_->cloud_panel->point_clouds[0].title, "yard");

  // These bytes are not valid UTF-8, so the message falls back to "cloud". The file does not
  // exist, but the status is read before a poll could report that.
  spawn_cloud_load(*app_->cloud_panel, *services_, fs::path(dir_ / "\xff\xfe.xyz"));
  EXPECT_EQ(app_->status, "Загрузка облака точек «cloud»…");
}

}  // namespace
}  // namespace dorvek
