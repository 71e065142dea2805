// The window's save command on models made by hand (nothing to write, so
// the bytes are the baseline's): where it writes, under which lock, what it
// refuses and what it reports.

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/window_save_job.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/drawn_plan_views.hpp"
#include "src/review_issues/issue_lifecycle.hpp"
#include "src/review_issues/review_source.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("dorvek_save_test_" + std::to_string(::getpid()) + "_" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

App make_app(const fs::path& dir) {
  // The texts are checked in their Russian source form.
  set_current_language(Language::Russian);
  ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
  return App::create({}, std::nullopt, false, dir / "data");
}

class SaveCommandTest : public ::testing::Test {
 protected:
  // The save command as the frame sees it: started, then its job waited for
  // and collected in the job polling.
  void save(bool save_as) {
    app.save_to_rvt(save_as);
    if (!app.document.window_save) return;
    app.document.window_save.wait();
    app.poll_jobs();
    ASSERT_FALSE(app.document.window_save);
  }
  void SetUp() override {
    dialogs = std::make_shared<HeadlessFileDialogs>();
    app.file_dialogs = dialogs;
    app.adopt_loaded_model(make_loaded_model("Дом", {{"Этаж 1", 0.0}}, 0));
    app.model->source = quelmar::SharedBytes(std::vector<std::uint8_t>{'n', 'e', 'w'});
    app.model->rvt_version = 2023;
  }
  TempDir dir;
  App app = make_app(dir.path);
  std::shared_ptr<HeadlessFileDialogs> dialogs;
};

TEST_F(SaveCommandTest, WithoutAPathTheSaveAsksForANameAndACancelWritesNothing) {
  save(false);
  ASSERT_EQ(dialogs->shown().size(), 1u);
  EXPECT_TRUE(dialogs->shown()[0].save);
  EXPECT_EQ(dialogs->shown()[0].request.filters.at(0).extensions,
            (std::vector<std::string>{"rvt"}));
  EXPECT_FALSE(app.dialogs.error_notice);
  EXPECT_FALSE(app.model->path);

  const fs::path chosen = dir.path / "Дом.rvt";
  dialogs->answer_next(chosen);
  save(false);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(read_text(chosen), "new");
  EXPECT_EQ(app.model->path, chosen);
  EXPECT_EQ(app.status, "Сохранено «Дом», Revit 2023.");
  ASSERT_TRUE(app.model->saved_file);
  EXPECT_EQ(app.model->saved_file->length, 3u);
}

// The views drawn on the plans are not written: each save says how many
// stay behind in the session, the compass elevations every model gets not
// counted.
TEST_F(SaveCommandTest, TheSaveNamesTheViewsDrawnOnThePlanAsNotWritten) {
  const fs::path chosen = dir.path / "Дом.rvt";
  const struct {
    bool section;
    bool camera;
    const char* status;
  } cases[] = {
      {false, false, "Сохранено «Дом», Revit 2023."},
      {true, false,
       "Сохранено «Дом», Revit 2023. Виды, нарисованные на плане (1), в файл не записаны: они "
       "живут только в этом сеансе."},
      {false, true,
       "Сохранено «Дом», Revit 2023. Виды, нарисованные на плане (2), в файл не записаны: они "
       "живут только в этом сеансе."},
  };
  for (const auto& c : cases) {
    if (c.section)
      add_drawn_plan_view(app.views->elevation_views, app.views->view3d_state, *app.scene,
                          {{0, 0}, {10, 0}, true});
    if (c.camera) add_camera_view(app.views->camera_views, {0, 0, 5.4}, {10, 0, 4.9});
    dialogs->answer_next(chosen);
    save(true);
    EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
    EXPECT_EQ(app.status, c.status);
  }
}

TEST_F(SaveCommandTest, TheOwnFileIsWrittenOnlyWhileItIsTheOneTheModelWasReadFrom) {
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");  // the file as read: the baseline's length and CRC
  app.model->path = own;
  app.model->source = quelmar::SharedBytes(std::vector<std::uint8_t>{'n', 'e', 'w'});
  save(false);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_TRUE(fs::exists(lock_path_for(own)));
  EXPECT_EQ(read_text(backup_path_for(own)), "new");

  write_text(own, "changed by someone else");
  save(false);
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Файл не записан");
  EXPECT_EQ(app.dialogs.error_notice->detail,
            "Файл на диске был изменён. Используйте «Сохранить как…» для отдельной копии.");
  EXPECT_EQ(read_text(own), "changed by someone else");
}

// Save-as onto another existing file replaces it, keeps its backup, and is
// refused while another editor holds that file's lock.
TEST_F(SaveCommandTest, SaveAsOntoAnotherFileTakesThatFilesLockAndKeepsItsBackup) {
  const fs::path other = dir.path / "other.rvt";
  write_text(other, "old");
  const int held = ::open(lock_path_for(other).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);

  dialogs->answer_next(other);
  save(true);
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Не удалось сохранить");
  EXPECT_EQ(app.dialogs.error_notice->detail,
            "Другой редактор записывает этот файл. Повторите сохранение.");
  EXPECT_EQ(read_text(other), "old");
  EXPECT_FALSE(app.model->path);
  ::close(held);

  app.dialogs.error_notice.reset();
  dialogs->answer_next(other);
  save(true);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(read_text(other), "new");
  EXPECT_EQ(read_text(backup_path_for(other)), "old");
  EXPECT_EQ(app.model->path, other);
}

TEST_F(SaveCommandTest, ChangesThatCannotBeWrittenAreReportedAndNothingIsWritten) {
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");
  app.model->path = own;
  app.model->dims.push_back({});
  save(false);
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Изменения остались в открытой модели");
  EXPECT_EQ(app.dialogs.error_notice->detail,
            "Для полной записи в Revit требуется обработать следующие изменения.\n"
            "• Размеры (1) — Для этих объектов отсутствует запись в нативные элементы RVT");
  EXPECT_FALSE(fs::exists(backup_path_for(own)));
}

TEST(UnwritableEditsReport, EditsRefusedAlikeAreOneLineWithTheirCount) {
  set_current_language(Language::Russian);
  const UnwritableEdits refused = {
      {"Линия детализации", "old release"}, {"Ось 1", "no grid to copy"},
      {"Линия детализации", "old release"}, {"Линия детализации", "no plan"},
      {"Линия детализации", "old release"},
  };
  EXPECT_EQ(unwritable_edits_report(refused),
            "Для полной записи в Revit требуется обработать следующие изменения.\n"
            "• Линия детализации (3) — old release\n"
            "• Ось 1 — no grid to copy\n"
            "• Линия детализации — no plan");
  EXPECT_EQ(unwritable_edits_report({}), std::nullopt);
}

TEST_F(SaveCommandTest, AChangedSheetListAloneIsReported) {
  EXPECT_EQ(app.report_unwritable_edits({}), std::nullopt);
  app.sheets.push_back({});
  EXPECT_EQ(app.report_unwritable_edits({}),
            "Для полной записи в Revit требуется обработать следующие изменения.\n"
            "• Изменённые листы — отсутствует нативная запись компоновки");
}

TEST_F(SaveCommandTest, ASaveUnderAnotherNameLetsTheReviewHistoryGo) {
  // A project with a file of its own: the first save of an untitled one
  // adopts its history instead (below).
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");
  app.model->path = own;
  app.review_store = ReviewStore{dir.path / "reviews" / "x.json", {}, {}, {}};
  dialogs->answer_next(dir.path / "copy.rvt");
  save(true);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_FALSE(app.review_store);
}

// An issue written in the window before Ctrl+S, on the area it marks.
Issue write_issue(ReviewStore& store) {
  ViewContext view;
  view.kind = "plan";
  auto made = create_issue(store, "Проверить", AreaAnchor{{0, 0, 0}, {1, 1, 0}, {}, {}}, view, 1,
                           "text", true);
  EXPECT_TRUE(made) << made.error();
  return made ? *made : Issue{};
}

TEST_F(SaveCommandTest, CtrlSCarriesTheIssuesToTheBytesItWrote) {
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");
  app.model->path = own;
  auto opened = ReviewStore::open_for_document(*app.model);
  ASSERT_TRUE(opened) << opened.error();
  app.review_store = std::move(*opened);
  write_issue(*app.review_store);
  // A save whose bytes differ from what the model was read from.
  app.window_saver = [](WindowSaveRequest request) {
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w', 'e', 'r'};
    write_text(request.target, "newer");
    WindowSaveResult result;
    result.target = request.target;
    result.revision = request.model->revision;
    result.written = SavedFile{bytes.size(), quelmar::crc32(bytes)};
    result.revision_digest = revision_digest(bytes);
    result.review_lock = std::move(request.review_lock);
    return result;
  };
  save(false);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  ASSERT_TRUE(app.review_store);
  const std::string saved = revision_digest(std::vector<std::uint8_t>{'n', 'e', 'w', 'e', 'r'});
  EXPECT_EQ(app.review_store->source_id, saved);
  ASSERT_EQ(app.review_store->database.issues.size(), 1u);
  EXPECT_EQ(app.review_store->database.issues[0].source_id, saved);
  // The history on disk says the same to the next process.
  auto reread = load_review_history(app.review_store->path, app.review_store->model_id());
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->issues[0].source_id, saved);
}

TEST_F(SaveCommandTest, TheFirstSaveOfAnUntitledProjectKeepsItsIssues) {
  auto opened = ReviewStore::open_for_document(*app.model);
  ASSERT_TRUE(opened) << opened.error();
  app.review_store = std::move(*opened);
  const std::string untitled = app.review_store->model_id();
  const fs::path untitled_file = app.review_store->path;
  write_issue(*app.review_store);
  write_issue(*app.review_store);
  const std::string untitled_text = read_text(untitled_file);

  dialogs->answer_next(dir.path / "Дом.rvt");
  save(false);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  ASSERT_TRUE(app.review_store);
  EXPECT_EQ(app.review_store->database.adopted_from, untitled);
  EXPECT_EQ(app.review_store->database.issues.size(), 2u);
  EXPECT_EQ(app.review_store->database.next_id, 3u);
  EXPECT_EQ(app.review_store->source_id, revision_digest(std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(read_text(untitled_file), untitled_text);
}

// The window's links follow the project to its new name, and the old name
// keeps its own.
TEST_F(SaveCommandTest, ASaveUnderAnotherNameKeepsTheProjectsLinks) {
  ::setenv("DORVEK_LINKS_DIR", (dir.path / "links").c_str(), 1);
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");
  app.model->path = own;
  links::Record record;
  record.id = std::string(64, 'c');
  record.source = dir.path / "linked.rvt";
  record.revision = 2;
  record.baseline.source_hash = std::string(64, '0');
  record.next_identity = 1;
  const fs::path own_registry = links::link_registry_dir(own).value();
  fs::create_directories(own_registry);
  write_text(own_registry / (record.id + ".json"), links::write_live_links_record(record).value());
  app.links.live = std::make_shared<links::LiveLinks>();
  app.links.live->rebind(own);
  app.links.live->wait_idle();

  const fs::path copy = dir.path / "copy.rvt";
  dialogs->answer_next(copy);
  save(true);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(app.links.live->host_path, copy);
  EXPECT_EQ(links::accept_live_links_record(links::link_registry_dir(copy).value() /
                                            (record.id + ".json"))
                .value(),
            record);
  EXPECT_TRUE(fs::exists(own_registry / (record.id + ".json")));
  ::unsetenv("DORVEK_LINKS_DIR");
}

// A real link read in the window survives its Save As: the link keeps its
// reading in the window, the copy reopens with the same link and the record
// as written (identities, baseline), and the old name's registry stays byte
// for byte.
TEST_F(SaveCommandTest, ARealLinkReopensFromTheSavedCopyWithItsIdentities) {
  ::setenv("DORVEK_LINKS_DIR", (dir.path / "links").c_str(), 1);
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");
  app.model->path = own;
  const fs::path linked = dir.path / "linked.rvt";
  fs::copy_file(quelmar::corpus::corpus_file("2020_revit-walls_v20.rvt"), linked);
  app.links.live = std::make_shared<links::LiveLinks>();
  app.links.live->rebind(own);
  const std::string id = app.links.live->attach(std::nullopt, linked).value();
  app.links.live->wait_idle();
  app.links.live->poll();
  ASSERT_EQ(app.links.live->links.at(id).error, std::nullopt);
  const links::Record record = app.links.live->links.at(id).record;
  ASSERT_FALSE(record.identities.empty());
  const auto registry_texts = [](const fs::path& registry) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(registry))
      files[entry.path().filename()] = read_text(entry.path());
    return files;
  };
  const fs::path own_registry = links::link_registry_dir(own).value();
  const auto before = registry_texts(own_registry);

  const fs::path copy = dir.path / "copy.rvt";
  dialogs->answer_next(copy);
  save(true);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(app.links.live->host_path, copy);
  EXPECT_TRUE(app.links.live->links.at(id).elements) << "the reading stays in the window";
  links::LiveLinks reopened;
  reopened.rebind(copy);
  reopened.wait_idle();
  reopened.poll();
  ASSERT_TRUE(reopened.links.contains(id));
  EXPECT_EQ(reopened.links.at(id).error, std::nullopt);
  EXPECT_EQ(reopened.links.at(id).record, record);
  EXPECT_EQ(registry_texts(own_registry), before) << "the old name's registry is left alone";
  ::unsetenv("DORVEK_LINKS_DIR");
}

// Holds the save's worker until released, so that a test acts while the
// save runs as a user would: typing, pressing Ctrl+S again, opening a file.
struct SaveGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  void release() {
    {
      const std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return open; });
  }
};

class HeldSaveTest : public SaveCommandTest {
 protected:
  void SetUp() override {
    SaveCommandTest::SetUp();
    app.window_saver = [gate = gate](WindowSaveRequest request) {
      gate->wait();
      return run_window_save(std::move(request));
    };
    own = dir.path / "own.rvt";
    write_text(own, "new");
    app.model->path = own;
  }
  void finish() {
    gate->release();
    ASSERT_TRUE(app.document.window_save);
    app.document.window_save.wait();
    app.poll_jobs();
    EXPECT_FALSE(app.document.window_save);
  }
  std::shared_ptr<SaveGate> gate = std::make_shared<SaveGate>();
  fs::path own;
};

// The save writes the model as it was at Ctrl+S; a change the open model
// takes meanwhile (an agent's edit) is kept there and stays unsaved. A
// change no save writes, made during the save, would refuse it had it
// reached the copy.
TEST_F(HeldSaveTest, EditsMadeWhileTheSaveRunsAreKeptAndStayUnsaved) {
  write_text(own, "old!");
  app.model->source = quelmar::SharedBytes(std::vector<std::uint8_t>{'o', 'l', 'd', '!'});
  app.status.clear();
  app.save_to_rvt(false);
  ASSERT_TRUE(app.document.window_save);
  EXPECT_TRUE(app.save_running());
  EXPECT_TRUE(app.status.empty()) << app.status;
  const std::uint64_t saved_revision = app.model->revision;
  app.model->dims.push_back({});
  ++app.model->revision;
  EXPECT_FALSE(fs::exists(backup_path_for(own))) << "the file is written only once released";

  finish();
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(app.status, "Сохранено «Дом», Revit 2023.");
  EXPECT_EQ(read_text(own), "old!");
  EXPECT_EQ(read_text(backup_path_for(own)), "old!");
  EXPECT_EQ(app.model->saved_revision, saved_revision);
  EXPECT_TRUE(app.model->has_unsaved_changes());
  EXPECT_EQ(app.model->dims.size(), 1u);
  ASSERT_TRUE(app.model->saved_file);
  EXPECT_EQ(app.model->saved_file->length, 4u);
}

// A save whose worker only reports the revision it was given (the model's
// own elements need no native writer), held until released.
class HeldInputTest : public HeldSaveTest {
 protected:
  void SetUp() override {
    HeldSaveTest::SetUp();
    // The gate is read when the worker starts: each save gets a new one.
    app.window_saver = [this](WindowSaveRequest request) {
      gate->wait();
      WindowSaveResult result;
      result.target = request.target;
      result.revision = request.model->revision;
      result.review_lock = std::move(request.review_lock);
      return result;
    };
    for (const double x : {0.0, 2000.0}) {
      auto added = app.model->add_box_element("IfcBuildingElementProxy", "Короб", 0, {x, 0},
                                              {x + 1000, 1000}, 0, 1000, {200, 200, 200, 255});
      ASSERT_TRUE(added) << added.error();
      boxes.push_back(*added);
    }
  }
  void start_save() {
    gate = std::make_shared<SaveGate>();
    app.status.clear();
    app.save_to_rvt(false);
    ASSERT_TRUE(app.document.window_save);
    saved_revision = app.model->revision;
  }
  std::vector<ElementId> boxes;
  std::uint64_t saved_revision = 0;
};

// What the user asks of the model while the save runs waits for it: the
// model saved is the one of Ctrl+S, the open model shows no change until
// the file is written, and then every held change is made in order, on
// the selection it was asked with.
TEST_F(HeldInputTest, ChangesAskedForDuringTheSaveWaitAndFollowIt) {
  const std::string held_one = "Сохранение «Дом»…: изменение будет применено после записи (1).";
  const std::string held_two = "Сохранение «Дом»…: изменение будет применено после записи (2).";
  start_save();
  app.selection = {boxes[0]};
  app.execute_command(Command::of(CommandId::Delete));
  EXPECT_EQ(app.status, held_one);
  ASSERT_TRUE(app.model->element(boxes[0])) << "deleted while the save ran";
  // The user selects the other box before the save ends: the held delete
  // still takes the box it was given.
  app.selection = {boxes[1]};
  app.undo_or_redo(/*redo=*/false);
  EXPECT_EQ(app.status, held_two);
  EXPECT_EQ(app.model->revision, saved_revision) << "the open model changed during the save";
  // What does not change the model is not held.
  app.execute_command(Command::of(CommandId::ThinLines));
  EXPECT_EQ(app.document.held_changes.size(), 2u);

  finish();
  EXPECT_EQ(app.model->saved_revision, saved_revision);
  EXPECT_TRUE(app.document.held_changes.empty());
  // Deleted, then the deletion undone: both boxes are back, the model
  // changed since its save.
  EXPECT_TRUE(app.model->element(boxes[0]));
  EXPECT_TRUE(app.model->element(boxes[1]));
  EXPECT_TRUE(app.model->has_unsaved_changes());
  EXPECT_EQ(app.status, "Сохранено «Дом», Revit 2023. Изменение отменено (Ctrl+Z).");

  // A delete alone, collected after the save: one box fewer.
  start_save();
  app.selection = {boxes[1]};
  app.execute_command(Command::of(CommandId::Delete));
  app.selection.clear();
  finish();
  EXPECT_TRUE(app.model->element(boxes[0]));
  EXPECT_FALSE(app.model->element(boxes[1]));
  EXPECT_EQ(app.status, "Сохранено «" + app.model->name + "», Revit 2023. Удалено: 1");
}

// A change held for a model that is gone when the save ends (a load that
// started before the save and finished during it) acts on nothing.
TEST_F(HeldInputTest, ChangesHeldForAModelThatWentAreDropped) {
  start_save();
  app.selection = {boxes[0]};
  app.execute_command(Command::of(CommandId::Delete));
  app.adopt_loaded_model(make_loaded_model("Другой", {{"Этаж 1", 0.0}}, 0));
  const std::uint64_t revision = app.model->revision;
  finish();
  EXPECT_TRUE(app.document.held_changes.empty());
  EXPECT_EQ(app.model->revision, revision);
  EXPECT_EQ(app.status, "Файл записан, но в окне уже другая модель: она не отмечена сохранённой.");
}

// While a save runs, what would start another write or replace the model
// only says so; nothing is asked for and nothing is lost.
TEST_F(HeldSaveTest, ASecondSaveOrAnOpenWhileTheSaveRunsOnlySaysSo) {
  struct Case {
    const char* what;
    std::function<void(App&)> act;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"Ctrl+S", [](App& a) { a.save_to_rvt(false); },
       "Сохранение уже идёт: дождитесь его окончания."},
      {"Ctrl+Shift+S", [](App& a) { a.save_to_rvt(true); },
       "Сохранение уже идёт: дождитесь его окончания."},
      {"the command", [](App& a) { a.execute_command(Command::of(CommandId::SaveRvt)); },
       "Сохранение уже идёт: дождитесь его окончания."},
      {"an open", [this](App& a) { a.start_model_load(dir.path / "other.rvt"); },
       "Дождитесь окончания сохранения, затем откройте другую модель."},
  };
  app.save_to_rvt(false);
  ASSERT_TRUE(app.document.window_save);
  const JobHandle running = app.document.window_save;
  for (const Case& c : cases) {
    app.status.clear();
    c.act(app);
    EXPECT_EQ(app.status, c.status) << c.what;
    EXPECT_TRUE(app.document.window_save == running) << c.what;
    EXPECT_TRUE(dialogs->shown().empty()) << c.what;
    EXPECT_FALSE(app.document.model_load.active()) << c.what;
  }
  finish();
  EXPECT_EQ(app.status, "Сохранено «Дом», Revit 2023.");
  EXPECT_FALSE(app.save_running());
}

// The window's save waits for an agent's open or save, which would replace
// the model or race it for the file.
TEST_F(SaveCommandTest, AnAgentsOpenOrSaveHoldsTheWindowsSave) {
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "old");
  app.model->path = own;
  app.document.agent_save_running = true;
  app.save_to_rvt(false);
  EXPECT_EQ(app.status, "Сохранение уже идёт: дождитесь его окончания.");
  app.document.agent_save_running = false;
  app.document.agent_open_running = true;
  app.save_to_rvt(false);
  EXPECT_EQ(app.status, "Модель открывается: сохраните после окончания открытия.");
  EXPECT_FALSE(app.document.window_save);
  EXPECT_EQ(read_text(own), "old");
}

TEST_F(HeldSaveTest, ASaveCollectedAfterTheModelWasReplacedMarksNothing) {
  app.save_to_rvt(false);
  ASSERT_TRUE(app.document.window_save);
  app.adopt_loaded_model(make_loaded_model("Другой", {{"Этаж 1", 0.0}}, 0));
  finish();
  EXPECT_EQ(app.status, "Файл записан, но в окне уже другая модель: она не отмечена сохранённой.");
  EXPECT_FALSE(app.model->path);
  EXPECT_FALSE(app.model->saved_file);
  EXPECT_EQ(read_text(own), "new");
}

// A refusal found on the worker reaches the notice exactly as before.
TEST_F(HeldSaveTest, ARefusalOnTheWorkerReachesTheNotice) {
  app.save_to_rvt(false);
  write_text(own, "changed by someone else");
  finish();
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Файл не записан");
  EXPECT_FALSE(app.model->saved_file);
  EXPECT_EQ(read_text(own), "changed by someone else");
}

// Closing the window drops its jobs: that waits for the file to be written
// whole instead of stopping the save half-way.
TEST_F(HeldSaveTest, DroppingTheRunningSaveWaitsForItsFile) {
  write_text(own, "old!");
  app.model->source = quelmar::SharedBytes(std::vector<std::uint8_t>{'o', 'l', 'd', '!'});
  app.save_to_rvt(false);
  ASSERT_TRUE(app.document.window_save);
  std::thread later([gate = gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate->release();
  });
  app.jobs.wait_for_kept();
  EXPECT_TRUE(fs::exists(backup_path_for(own)));
  EXPECT_EQ(read_text(own), "old!");
  later.join();
}

}  // namespace
}  // namespace dorvek
