// The clash window's requests on the 3D view, on a real project with
// clashes: focus aims the camera at the clash point (in a section box when
// asked), isolating hides every other element, and restoring gives back the
// camera, hidden set and tab from before the first of them however many
// clashes were visited in between. Missing elements change nothing.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/clash_session.hpp"
#include "src/app/clash_window/clash_panel.hpp"
#include "src/app/clashes/clash_check.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/app/views/views_state.hpp"
#include "src/clash_review/clash_review_edits.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Answers every dialog with the next path given, none after the last.
class ScriptedDialogs : public FileDialogs {
 public:
  std::vector<std::optional<fs::path>> answers;
  std::vector<FileDialogRequest> asked;
  std::optional<fs::path> open_file(const FileDialogRequest& request) override {
    return next(request);
  }
  std::optional<fs::path> save_file(const FileDialogRequest& request) override {
    return next(request);
  }

 private:
  std::optional<fs::path> next(const FileDialogRequest& request) {
    asked.push_back(request);
    if (answers.empty()) return std::nullopt;
    std::optional<fs::path> answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ClashWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
    dir = fs::temp_directory_path() / ("dorvek_clash_window_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The review file goes to the per-user data folder: a private one.
    ::setenv("LOCALAPPDATA", dir.c_str(), 1);
    set_current_language(Language::Russian);
  }
  void TearDown() override {
    ::unsetenv("LOCALAPPDATA");
    if (!dir.empty()) fs::remove_all(dir);
  }
  App create_app() const {
    return App::create({}, quelmar::corpus::corpus_file("2020_hostedElements.rvt"), false, dir);
  }
  static void finish_load(App& app) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.document.model_load.active() && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The project open, the window opened on it and its check run.
  static void open_and_run(App& app) {
    app.start_model_load(std::move(*app.document.pending_open));
    finish_load(app);
    ASSERT_TRUE(app.model) << app.status;
    app.open_clash_window();
    ASSERT_TRUE(app.clashes && app.clashes->open);
    run_clash_check(*app.clashes, *app.model);
    ASSERT_TRUE(app.clashes->last_run);
    ASSERT_FALSE(app.clashes->last_run->run.hits.empty()) << "the project has clashes";
  }
  static glm::vec3 scene_point(const App& app, const quelmar::ClashHit& h) {
    return app.views->view3d_state.to_scene(
        std::array<double, 3>{h.fields.point[0], h.fields.point[1], h.fields.point[2]});
  }
  fs::path dir;
};

TEST_F(ClashWindowTest, FocusAimsAtTheClashAndRestoreBringsTheFirstViewBack) {
  App app = create_app();
  ASSERT_NO_FATAL_FAILURE(open_and_run(app));
  const auto& hits = app.clashes->last_run->run.hits;
  View3d& camera = app.views->view3d;
  camera.distance = 250.0f;
  camera.yaw = 0.3f;
  camera.section_box.reset();
  const View3d before = camera;
  const quelmar::ClashHit first = hits.front();

  ASSERT_TRUE(app.focus_clash(first, true));
  const glm::vec3 point = scene_point(app, first);
  EXPECT_LT(glm::length(camera.target - point), 1e-4f);
  EXPECT_LE(camera.distance, 16.4042f + 1e-4f) << "never farther than 5 m after a focus";
  ASSERT_TRUE(camera.section_box) << "the box was asked for";
  // The box holds the clash point with the margin on every side.
  const glm::vec4 cube = camera.section_box->clip_matrix() * glm::vec4(point, 1.0f);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(cube[axis], 0.5f, 0.5f) << axis;
  EXPECT_TRUE(app.selection.contains(first.a) || app.selection.contains(first.b));
  // A red, B green.
  EXPECT_TRUE(app.views->view3d_state.highlight_c.contains(first.a));
  EXPECT_TRUE(app.views->view3d_state.highlight_a.contains(first.b));
  EXPECT_NE(app.status.find(std::to_string(first.a)), std::string::npos);

  // Another clash, then isolate: restore still returns to the view from
  // before the first focus.
  app.focus_clash(hits.back(), false);
  app.isolate_clash_pair(first);
  const auto& hidden = app.views->per_view_display[app.views->current_3d_view].hidden;
  EXPECT_EQ(hidden.size() + 2, app.model->elements.size() +
                                   (app.model->elements.contains(first.a) ? 0 : 1) +
                                   (app.model->elements.contains(first.b) ? 0 : 1));
  EXPECT_FALSE(hidden.contains(first.a));
  EXPECT_FALSE(hidden.contains(first.b));
  EXPECT_FALSE(camera.section_box) << "isolating drops the box";
  ASSERT_TRUE(app.clashes->isolated_pair);

  app.restore_clash_view();
  EXPECT_NEAR(camera.distance, before.distance, 1e-6);
  EXPECT_NEAR(camera.yaw, before.yaw, 1e-6);
  EXPECT_LT(glm::length(camera.target - before.target), 1e-6f);
  EXPECT_FALSE(camera.section_box);
  EXPECT_TRUE(app.views->per_view_display[app.views->current_3d_view].hidden.empty());
  EXPECT_FALSE(app.clashes->isolated_pair);
  EXPECT_FALSE(app.clash_session->saved_view);
  EXPECT_TRUE(app.views->view3d_state.highlight_a.empty() &&
              app.views->view3d_state.highlight_c.empty());
  EXPECT_EQ(app.status, "Исходный 3D-вид восстановлен.");

  // Without a saved view, restoring clears the box and the temporary hiding.
  camera.section_box = SectionBox{{0, 0, 0}, {0, 0, 0}, {-1, -1, -1}, {1, 1, 1}};
  app.views->per_view_display[app.views->current_3d_view].hidden = {first.a};
  app.restore_clash_view();
  EXPECT_FALSE(camera.section_box);
  EXPECT_TRUE(app.views->per_view_display[app.views->current_3d_view].hidden.empty());
  EXPECT_EQ(app.status, "Срез и временная изоляция сброшены.");
}

TEST_F(ClashWindowTest, ElementsThatAreGoneChangeNothing) {
  App app = create_app();
  ASSERT_NO_FATAL_FAILURE(open_and_run(app));
  const auto& hits = app.clashes->last_run->run.hits;
  quelmar::ClashHit gone = hits.front();
  gone.a = 990000001;
  gone.b = 990000002;
  const View3d before = app.views->view3d;
  const std::set<std::int64_t> selection = app.selection;
  struct Case {
    const char* action;
    std::function<void()> run;
    const char* status;
  };
  const Case cases[] = {
      {"focus", [&] { EXPECT_FALSE(app.focus_clash(gone, true)); },
       "Элементы коллизии отсутствуют в текущей модели. Запустите проверку снова."},
      {"select", [&] { app.select_clash_pair(gone); },
       "Элементы #990000001 и #990000002 не найдены в текущей модели."},
      {"isolate", [&] { app.isolate_clash_pair(gone); },
       "Элементы коллизии отсутствуют в текущей модели."},
  };
  for (const Case& c : cases) {
    c.run();
    EXPECT_EQ(app.status, c.status) << c.action;
    EXPECT_EQ(app.selection, selection) << c.action;
    EXPECT_EQ(app.views->view3d.distance, before.distance) << c.action;
    EXPECT_FALSE(app.clash_session->saved_view) << c.action;
    EXPECT_FALSE(app.clashes->isolated_pair) << c.action;
  }

  // One element left: focus selects it alone but colours both ids.
  quelmar::ClashHit half = hits.front();
  half.b = 990000002;
  ASSERT_TRUE(app.focus_clash(half, false));
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{half.a}));
  EXPECT_TRUE(app.views->view3d_state.highlight_a.contains(half.b));
  // Isolating it selects both ids and hides everything else.
  app.isolate_clash_pair(half);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{half.a, half.b}));
}

TEST_F(ClashWindowTest, TheCheckRunsAsAJobAndAStopKeepsTheLastRun) {
  App app = create_app();
  ASSERT_NO_FATAL_FAILURE(open_and_run(app));
  const quelmar::ClashRun in_frame = app.clashes->last_run->run;
  using Kind = ClashPanelAction::Kind;
  const auto poll_until_idle = [&app] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.clash_session->check_job && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };

  // The button's request starts a job; the click's frame keeps the old run.
  app.clashes->last_run.reset();
  app.run_clash_action({Kind::RunCheck, {}, false});
  ASSERT_TRUE(app.clash_session->check_job.active() || app.clashes->last_run);
  EXPECT_FALSE(app.clashes->last_run) << "nothing is kept before the poll";
  poll_until_idle();
  ASSERT_TRUE(app.clashes->last_run);
  const auto& hits = app.clashes->last_run->run.hits;
  ASSERT_EQ(hits.size(), in_frame.hits.size()) << "the job finds what the frame's run found";
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].a, in_frame.hits[i].a);
    EXPECT_EQ(hits[i].b, in_frame.hits[i].b);
    EXPECT_EQ(hits[i].fields.kind, in_frame.hits[i].fields.kind);
  }
  EXPECT_NE(app.status.find(std::to_string(hits.size())), std::string::npos) << app.status;

  // Stopped at once: the new settings' run never replaces the last one.
  app.clashes->settings.tolerance_mm = 7.5;
  app.run_clash_action({Kind::RunCheck, {}, false});
  app.run_clash_action({Kind::StopCheck, {}, false});
  EXPECT_FALSE(app.clash_session->check_job);
  poll_until_idle();
  app.poll_jobs();
  EXPECT_EQ(app.clashes->last_run->settings.tolerance_mm, 2.0);
  EXPECT_FALSE(run_is_current(*app.clashes, *app.model)) << "the window asks for a new run";

  // A run still going when another model opens is dropped with the state.
  app.run_clash_action({Kind::RunCheck, {}, false});
  app.start_model_load(quelmar::corpus::corpus_file("2019_walls-tutorial.rvt"));
  finish_load(app);
  poll_until_idle();
  EXPECT_FALSE(app.clashes);
}

TEST_F(ClashWindowTest, AnotherModelDropsTheClashState) {
  App app = create_app();
  ASSERT_NO_FATAL_FAILURE(open_and_run(app));
  const auto& hits = app.clashes->last_run->run.hits;
  app.focus_clash(hits.front(), true);
  ASSERT_TRUE(app.clash_session->saved_view);
  app.start_model_load(quelmar::corpus::corpus_file("2019_walls-tutorial.rvt"));
  finish_load(app);
  EXPECT_FALSE(app.clashes) << "runs and reviews belong to the last document";
  EXPECT_FALSE(app.clash_session->saved_view);
}

TEST_F(ClashWindowTest, TheReportMenuWritesTheListAndReadsTheBundleBackOnce) {
  App app = create_app();
  ASSERT_NO_FATAL_FAILURE(open_and_run(app));
  auto dialogs = std::make_shared<ScriptedDialogs>();
  app.file_dialogs = dialogs;
  ClashReviewState& state = *app.clashes;
  const std::size_t hits = state.last_run->run.hits.size();
  const ClashKey key = clash_key_of(state.last_run->run.hits.front());
  ASSERT_TRUE(add_clash_comment(state.reviews, key, app.model->name, "перенести трубу"));

  using Kind = ClashPanelAction::Kind;
  const fs::path xml = dir / "out.xml", csv = dir / "out.csv", bundle = dir / "out.json";
  dialogs->answers = {xml, csv, bundle};
  app.clash_report_action(Kind::ExportNavisworksXml);
  EXPECT_NE(app.status.find("out.xml"), std::string::npos) << app.status;
  app.clash_report_action(Kind::ExportCsv);
  app.clash_report_action(Kind::ExportReviewJson);
  ASSERT_EQ(dialogs->asked.size(), 3u);
  EXPECT_EQ(dialogs->asked[0].suggested_name, app.model->name + "_clashes.xml");
  EXPECT_EQ(dialogs->asked[2].suggested_name, app.model->name + "_clash_reviews.json");
  EXPECT_NE(file_text(xml).find("<clashtest"), std::string::npos);
  // A header and one line per clash.
  const std::string csv_text = file_text(csv);
  EXPECT_EQ(static_cast<std::size_t>(std::count(csv_text.begin(), csv_text.end(), '\n')), hits + 1)
      << csv_text;
  EXPECT_NE(file_text(bundle).find("перенести трубу"), std::string::npos);

  // The bundle read back twice adds its comment once.
  dialogs->answers = {bundle, bundle};
  app.clash_report_action(Kind::ImportReviewJson);
  app.clash_report_action(Kind::ImportReviewJson);
  EXPECT_EQ(state.reviews.at(key).comments.size(), 1u) << app.status;
  EXPECT_EQ(app.status.rfind("Подгружены статусы и комментарии коллег (", 0), 0u) << app.status;
  EXPECT_NE(app.status.find("«out.json»"), std::string::npos) << app.status;
  EXPECT_EQ(dialogs->asked.back().filters.at(0).label,
            "Комментарии и статусы коллизий DORVEK (JSON)");

  // The exported report imports as a test of the same clashes.
  dialogs->answers = {xml};
  app.clash_report_action(Kind::ImportNavisworksXml);
  ASSERT_EQ(state.imported_tests.size(), 1u) << app.status;
  EXPECT_EQ(state.imported_tests.front().results.size(), hits);
  EXPECT_EQ(app.status, tr_format("Импортирован XML-отчёт Navisworks ({0} коллизий) из «{1}».",
                                  hits, "out.xml"));
  EXPECT_EQ(dialogs->asked.back().filters.at(0).label, "Отчёт коллизий Navisworks XML");

  // A file that does not read says so on the status line; a bundle that
  // does not parse opens the error box; neither touches the reviews.
  {
    const ClashReviewMap kept = state.reviews;
    app.dialogs.report_window.reset();
    dialogs->answers = {dir / "missing.xml"};
    app.clash_report_action(Kind::ImportNavisworksXml);
    EXPECT_EQ(app.status.rfind("Не удалось прочитать XML: ", 0), 0u) << app.status;
    EXPECT_FALSE(app.dialogs.report_window);
    const fs::path bad = dir / "bad.json";
    std::ofstream(bad, std::ios::binary) << "\xEF\xBB\xBF{}";
    dialogs->answers = {bad};
    app.clash_report_action(Kind::ImportReviewJson);
    ASSERT_TRUE(app.dialogs.report_window);
    EXPECT_EQ(app.dialogs.report_window->title, "Ошибка загрузки комментариев");
    EXPECT_EQ(app.dialogs.report_window->text.rfind("Некорректный JSON отчёта коллизий: ", 0), 0u)
        << app.dialogs.report_window->text;
    EXPECT_EQ(state.reviews, kept);
    EXPECT_EQ(state.imported_tests.size(), 1u);
    app.dialogs.report_window.reset();
  }

  // A write that fails opens the error box and leaves the reviews alone; a
  // cancelled dialog writes nothing and says nothing.
  const ClashReviewMap before = state.reviews;
  dialogs->answers = {dir / "no such folder" / "out.csv"};
  app.clash_report_action(Kind::ExportCsv);
  ASSERT_TRUE(app.dialogs.report_window);
  EXPECT_EQ(app.dialogs.report_window->title, "Ошибка экспорта CSV");
  EXPECT_EQ(state.reviews, before);
  app.status = "before";
  app.clash_report_action(Kind::ExportReviewJson);
  EXPECT_EQ(app.status, "before");
  // Nothing listed: no dialog, the status says so.
  const std::size_t asked = dialogs->asked.size();
  state.source = ClashResultSource::Run;
  state.last_run.reset();
  app.clash_report_action(Kind::ExportNavisworksXml);
  EXPECT_EQ(app.status, "Нет коллизий для экспорта в XML.");
  EXPECT_EQ(dialogs->asked.size(), asked);
}

}  // namespace
}  // namespace dorvek
