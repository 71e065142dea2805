// The window's save command on models made by hand (nothing to write, so
// the bytes are the baseline's): where it writes, under which lock, what it
// refuses and what it reports.

#include <chrono>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"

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
  app.save_to_rvt(false);
  ASSERT_EQ(dialogs->shown().size(), 1u);
  EXPECT_TRUE(dialogs->shown()[0].save);
  EXPECT_EQ(dialogs->shown()[0].request.filters.at(0).extensions,
            (std::vector<std::string>{"rvt"}));
  EXPECT_FALSE(app.error_notice);
  EXPECT_FALSE(app.model->path);

  const fs::path chosen = dir.path / "Дом.rvt";
  dialogs->answer_next(chosen);
  app.save_to_rvt(false);
  EXPECT_FALSE(app.error_notice) << app.error_notice->detail;
  EXPECT_EQ(read_text(chosen), "new");
  EXPECT_EQ(app.model->path, chosen);
  EXPECT_EQ(app.status, "Сохранено «Дом», Revit 2023.");
  ASSERT_TRUE(app.model->saved_file);
  EXPECT_EQ(app.model->saved_file->length, 3u);
}

TEST_F(SaveCommandTest, TheOwnFileIsWrittenOnlyWhileItIsTheOneTheModelWasReadFrom) {
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");  // the file as read: the baseline's length and CRC
  app.model->path = own;
  app.model->source = quelmar::SharedBytes(std::vector<std::uint8_t>{'n', 'e', 'w'});
  app.save_to_rvt(false);
  EXPECT_FALSE(app.error_notice) << app.error_notice->detail;
  EXPECT_TRUE(fs::exists(lock_path_for(own)));
  EXPECT_EQ(read_text(backup_path_for(own)), "new");

  write_text(own, "changed by someone else");
  app.save_to_rvt(false);
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, "Файл не записан");
  EXPECT_EQ(app.error_notice->detail,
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
  app.save_to_rvt(true);
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, "Не удалось сохранить");
  EXPECT_EQ(app.error_notice->detail, "Другой редактор записывает этот файл. Повторите сохранение.");
  EXPECT_EQ(read_text(other), "old");
  EXPECT_FALSE(app.model->path);
  ::close(held);

  app.error_notice.reset();
  dialogs->answer_next(other);
  app.save_to_rvt(true);
  EXPECT_FALSE(app.error_notice) << app.error_notice->detail;
  EXPECT_EQ(read_text(other), "new");
  EXPECT_EQ(read_text(backup_path_for(other)), "old");
  EXPECT_EQ(app.model->path, other);
}

TEST_F(SaveCommandTest, ChangesThatCannotBeWrittenAreReportedAndNothingIsWritten) {
  const fs::path own = dir.path / "own.rvt";
  write_text(own, "new");
  app.model->path = own;
  app.model->dims.push_back({});
  app.save_to_rvt(false);
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, "Изменения остались в открытой модели");
  EXPECT_EQ(app.error_notice->detail,
            "Для полной записи в Revit требуется обработать следующие изменения.\n"
            "• Размеры (1) — Для этих объектов отсутствует запись в нативные элементы RVT");
  EXPECT_FALSE(fs::exists(backup_path_for(own)));
}

TEST_F(SaveCommandTest, AChangedSheetListAloneIsReported) {
  EXPECT_EQ(app.report_unwritable_edits({}), std::nullopt);
  app.sheets.push_back({});
  EXPECT_EQ(app.report_unwritable_edits({}),
            "Для полной записи в Revit требуется обработать следующие изменения.\n"
            "• Изменённые листы — отсутствует нативная запись компоновки");
}

TEST_F(SaveCommandTest, ASaveUnderAnotherNameLetsTheReviewHistoryGo) {
  app.review_store = ReviewStore{dir.path / "reviews" / "x.json", {}, {}, {}};
  dialogs->answer_next(dir.path / "copy.rvt");
  app.save_to_rvt(true);
  EXPECT_FALSE(app.error_notice) << app.error_notice->detail;
  EXPECT_FALSE(app.review_store);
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
  app.live_links = std::make_shared<links::LiveLinks>();
  app.live_links->rebind(own);
  app.live_links->wait_idle();

  const fs::path copy = dir.path / "copy.rvt";
  dialogs->answer_next(copy);
  app.save_to_rvt(true);
  EXPECT_FALSE(app.error_notice) << app.error_notice->detail;
  EXPECT_EQ(app.live_links->host_path, copy);
  EXPECT_EQ(links::accept_live_links_record(links::link_registry_dir(copy).value() /
                                            (record.id + ".json"))
                .value(),
            record);
  EXPECT_TRUE(fs::exists(own_registry / (record.id + ".json")));
  ::unsetenv("DORVEK_LINKS_DIR");
}

}  // namespace
}  // namespace dorvek
