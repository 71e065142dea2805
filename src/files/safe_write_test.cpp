#include "src/files/safe_write.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "src/files/temp_file.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void put_file(const fs::path& p, std::string_view content) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::uint32_t crc_of(std::string_view s) { return quelmar::crc32(as_bytes_of(s)); }

class SafeWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    dir_ = fs::temp_directory_path() /
           ("dorvek_safe_write_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SafeWriteTest, WritesANewFileWithoutBackup) {
  fs::path target = dir_ / "Model.rvt";
  auto written = write_file_atomic(target, as_bytes_of("first"), /*keep_backup=*/true);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(*written, target.string());
  EXPECT_EQ(read_file(target), "first");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"Model.rvt"});
}

TEST_F(SafeWriteTest, BackupHoldsThePreviousContent) {
  fs::path target = dir_ / "Model.rvt";
  ASSERT_TRUE(write_file_atomic(target, as_bytes_of("first"), true));
  ASSERT_TRUE(write_file_atomic(target, as_bytes_of("second"), true));
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(read_file(dir_ / "Model.backup.rvt"), "first");
  ASSERT_TRUE(write_file_atomic(target, as_bytes_of("third"), true));
  EXPECT_EQ(read_file(dir_ / "Model.backup.rvt"), "second");
  ASSERT_TRUE(write_file_atomic(target, as_bytes_of("export"), false));
  EXPECT_EQ(read_file(dir_ / "Model.backup.rvt"), "second");  // no backup asked
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Model.backup.rvt", "Model.rvt"}));
}

// The backup used to be copied straight onto its name, following a link
// planted there: the old content then overwrote whatever the link named (here
// another model). Now the backup is a new file renamed over the name.
TEST_F(SafeWriteTest, BackupReplacesALinkAtItsNameInsteadOfWritingThroughIt) {
  fs::path target = dir_ / "Model.csv";
  fs::path other = dir_ / "Other.rvt";
  ASSERT_TRUE(write_file_atomic(other, as_bytes_of("another model"), false));
  ASSERT_TRUE(write_file_atomic(target, as_bytes_of("first"), false));
  fs::create_symlink(other, dir_ / "Model.backup.csv");
  ASSERT_TRUE(write_file_atomic(target, as_bytes_of("second"), true));
  EXPECT_EQ(read_file(other), "another model");
  EXPECT_FALSE(fs::is_symlink(dir_ / "Model.backup.csv"));
  EXPECT_EQ(read_file(dir_ / "Model.backup.csv"), "first");
  EXPECT_EQ(read_file(target), "second");
  // A folder under the backup's name refuses the write and keeps the target.
  fs::create_directory(dir_ / "Held.backup.csv");
  ASSERT_TRUE(write_file_atomic(dir_ / "Held.csv", as_bytes_of("kept"), false));
  EXPECT_FALSE(write_file_atomic(dir_ / "Held.csv", as_bytes_of("lost"), true));
  EXPECT_EQ(read_file(dir_ / "Held.csv"), "kept");
  EXPECT_EQ(names_in(dir_).size(), 5u);  // no temporary file left
}

// The replaced content keeps its place on the disk under the backup name
// instead of being copied there (a save of a large model would otherwise
// write and flush it twice). A file that has another name as well is
// copied: writing through that other name later must not change the backup.
TEST_F(SafeWriteTest, BackupKeepsTheReplacedContentWithoutCopyingAFileOfOneName) {
  const auto inode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
  };
  const fs::path single = dir_ / "Single.rvt";
  ASSERT_TRUE(write_file_atomic(single, as_bytes_of("first"), false));
  const auto first_inode = inode(single);
  ASSERT_TRUE(write_file_atomic(single, as_bytes_of("second"), true));
  EXPECT_EQ(read_file(single), "second");
  EXPECT_EQ(read_file(dir_ / "Single.backup.rvt"), "first");
  EXPECT_EQ(inode(dir_ / "Single.backup.rvt"), first_inode);

  const fs::path shared = dir_ / "Shared.rvt";
  ASSERT_TRUE(write_file_atomic(shared, as_bytes_of("first"), false));
  fs::create_hard_link(shared, dir_ / "Elsewhere.rvt");
  ASSERT_TRUE(write_file_atomic(shared, as_bytes_of("second"), true));
  EXPECT_NE(inode(dir_ / "Shared.backup.rvt"), inode(dir_ / "Elsewhere.rvt"));
  std::ofstream(dir_ / "Elsewhere.rvt", std::ios::binary | std::ios::trunc) << "changed there";
  EXPECT_EQ(read_file(dir_ / "Shared.backup.rvt"), "first");
  EXPECT_EQ(read_file(shared), "second");
  // No temporary name is left beside them.
  EXPECT_EQ(names_in(dir_),
            (std::vector<std::string>{"Elsewhere.rvt", "Shared.backup.rvt", "Shared.rvt",
                                      "Single.backup.rvt", "Single.rvt"}));
}

TEST_F(SafeWriteTest, ReplacedFileKeepsItsPermissions) {
  fs::path target = dir_ / "private.rvt";
  put_file(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(target, as_bytes_of("new"), false));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SafeWriteTest, NoTargetTouchesNothing) {
  auto written = write_file_atomic(std::nullopt, as_bytes_of("x"), true);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "не выбран файл");
  set_current_language(Language::English);
  EXPECT_EQ(write_file_atomic(std::nullopt, as_bytes_of("x"), true).error(), "no file selected");
}

TEST_F(SafeWriteTest, MissingFolderFailsAtTheTemporaryFile) {
  fs::path target = dir_ / "no such folder" / "plan.csv";
  auto written = write_file_atomic(target, as_bytes_of("x"), false);
  ASSERT_FALSE(written.has_value());
  const std::string prefix =
      "No such file or directory at path \"" + (dir_ / "no such folder").string() + "/.tmp";
  EXPECT_TRUE(written.error().starts_with(prefix)) << written.error();
  // Six random characters, the writer's mark and process id, and a quote.
  const std::string writer = "-dorvek-" + std::to_string(::getpid()) + "\"";
  EXPECT_EQ(written.error().size(), prefix.size() + 6 + writer.size());
  EXPECT_TRUE(written.error().ends_with(writer)) << written.error();
}

TEST_F(SafeWriteTest, NewFileNeverReplaces) {
  fs::path target = dir_ / "graph.dyn";
  ASSERT_TRUE(write_file_atomic_new(target, as_bytes_of("one")).has_value());
  EXPECT_EQ(read_file(target), "one");
  auto again = write_file_atomic_new(target, as_bytes_of("two"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "File exists");
  EXPECT_EQ(read_file(target), "one");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"graph.dyn"});  // no .tmp left
}

TEST_F(SafeWriteTest, RenameFailureLeavesNoTemporaryFile) {
  fs::path target = dir_ / "a folder";
  fs::create_directories(target / "inside");  // a non-empty folder cannot be replaced by a file
  auto written = write_file_atomic(target, as_bytes_of("x"), false);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"a folder"});
}

TEST(BackupPathTest, ReplacesTheExtension) {
  struct Case {
    const char* target;
    const char* backup;
  };
  const Case cases[] = {
      {"/p/Project.rvt", "/p/Project.backup.rvt"}, {"/p/Project", "/p/Project.backup.rvt"},
      {"/p/family.rfa", "/p/family.backup.rfa"},   {"/p/a.tar.gz", "/p/a.tar.backup.gz"},
      {"/p/bad.\xff", "/p/bad.backup.rvt"},        {"Project.rte", "Project.backup.rte"},
  };
  for (const Case& c : cases) EXPECT_EQ(backup_path_for(c.target), fs::path(c.backup)) << c.target;
  EXPECT_EQ(lock_path_for("/p/Project.rvt"), fs::path("/p/Project.rvt.lock"));
}

TEST_F(SafeWriteTest, LockedSaveChecksTheBaseline) {
  fs::path target = dir_ / "Project.rvt";
  put_file(target, "baseline");
  auto saved = save_file_with_lock(target, as_bytes_of("edited"), 8, crc_of("baseline"));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(read_file(target), "edited");
  EXPECT_EQ(read_file(dir_ / "Project.backup.rvt"), "baseline");
  EXPECT_TRUE(fs::exists(dir_ / "Project.rvt.lock"));  // stays after the save

  // Another program rewrote the file with the same length.
  put_file(target, "EDITED");
  auto refused = save_file_with_lock(target, as_bytes_of("mine"), 6, crc_of("edited"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "Файл на диске был изменён. Используйте «Сохранить как…» для отдельной копии.");
  EXPECT_EQ(read_file(target), "EDITED");
  EXPECT_EQ(read_file(dir_ / "Project.backup.rvt"), "baseline");

  auto shorter = save_file_with_lock(target, as_bytes_of("mine"), 5, crc_of("EDITED"));
  ASSERT_FALSE(shorter.has_value());
  EXPECT_EQ(read_file(target), "EDITED");

  fs::path missing = dir_ / "gone.rvt";
  auto gone = save_file_with_lock(missing, as_bytes_of("x"), 0, 0);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(SafeWriteTest, SecondSaverFailsAtOnceWhileTheLockIsHeld) {
  fs::path target = dir_ / "Project.rvt";
  put_file(target, "baseline");
  // Another editor window: its own open of the lock file, holding the lock.
  int other = ::open(lock_path_for(target).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);

  auto start = std::chrono::steady_clock::now();
  auto refused = save_file_with_lock(target, as_bytes_of("mine"), 8, crc_of("baseline"));
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Другой редактор записывает этот файл. Повторите сохранение.");
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(read_file(target), "baseline");

  ::close(other);  // the other window finished
  EXPECT_TRUE(save_file_with_lock(target, as_bytes_of("mine"), 8, crc_of("baseline")).has_value());
  EXPECT_EQ(read_file(target), "mine");
  EXPECT_TRUE(fs::exists(lock_path_for(target)));
}

// "Save as" onto another file: no on-disk check (the user chose to replace
// it), but the same lock, and the replaced content kept in the backup.
TEST_F(SafeWriteTest, ReplacingAnotherFileTakesItsLockAndKeepsItsBackup) {
  fs::path target = dir_ / "Other.rvt";
  put_file(target, "theirs");
  int other = ::open(lock_path_for(target).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
  auto refused = replace_file_with_lock(target, as_bytes_of("mine"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Другой редактор записывает этот файл. Повторите сохранение.");
  EXPECT_EQ(read_file(target), "theirs");
  ::close(other);

  ASSERT_TRUE(replace_file_with_lock(target, as_bytes_of("mine")).has_value());
  EXPECT_EQ(read_file(target), "mine");
  EXPECT_EQ(read_file(backup_path_for(target)), "theirs");
  // A name that did not exist yet: written, nothing to back up.
  fs::path fresh = dir_ / "New.rvt";
  ASSERT_TRUE(replace_file_with_lock(fresh, as_bytes_of("new")).has_value());
  EXPECT_EQ(read_file(fresh), "new");
  EXPECT_FALSE(fs::exists(backup_path_for(fresh)));
}

// The promise the writers exist for: whatever moment the process dies at, the
// target holds one complete version, never a mix or a truncated file.
TEST_F(SafeWriteTest, KilledWriterNeverLeavesAHalfWrittenTarget) {
  fs::path target = dir_ / "Model.rvt";
  constexpr std::size_t kSize = 1 << 20;
  put_file(target, std::string(kSize, 'A'));
  std::mt19937 random(12345);
  int rounds_with_new_content = 0;
  for (int round = 0; round < 12; ++round) {
    // The writer says through a pipe when its first version is complete. On a
    // loaded machine a write and its flush can take longer than the random
    // pause, so every kill could land before the first rename; odd rounds
    // therefore count the pause from that first version.
    int written[2];
    ASSERT_EQ(::pipe(written), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(written[0]);
      // Rounds that do not wait close the pipe at once: the note must not
      // end the writer.
      ::signal(SIGPIPE, SIG_IGN);
      std::vector<std::uint8_t> bytes(kSize);
      for (int version = 0;; ++version) {
        std::fill(bytes.begin(), bytes.end(), static_cast<std::uint8_t>('B' + version % 20));
        if (!write_file_atomic(target, bytes, version % 2 == 0)) ::_exit(3);
        if (version == 0) static_cast<void>(::write(written[1], "w", 1));
      }
    }
    ::close(written[1]);
    if (round % 2 == 1) {
      char done = 0;
      ASSERT_EQ(::read(written[0], &done, 1), 1) << "the writer never finished a version";
    }
    ::close(written[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + random() % 80000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself: " << status;

    std::string content = read_file(target);
    ASSERT_EQ(content.size(), kSize) << "round " << round;
    ASSERT_EQ(content.find_first_not_of(content[0]), std::string::npos) << "mixed content";
    if (content[0] != 'A') ++rounds_with_new_content;
    std::string backup = read_file(dir_ / "Model.backup.rvt");
    if (!backup.empty()) {
      // The backup copy is not atomic; it may be cut short by the kill, but
      // it is never needed to read the target.
      EXPECT_EQ(backup.find_first_not_of(backup[0]), std::string::npos);
    }
    // A killed process cannot delete its temporary file: the next writer
    // finds it by its name and removes it.
    remove_stale_temp_files(dir_);
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_FALSE(e.path().filename().string().starts_with(".tmp")) << e.path();
  }
  // Kills that all landed before the first rename would prove nothing.
  EXPECT_GT(rounds_with_new_content, 0);
}

// A save is refused before anything is written when its target cannot take
// it: the original stays as it was, and not even a lock file appears beside
// a refused target.
TEST_F(SafeWriteTest, SaveTargetsThatCannotTakeTheSaveAreRefusedBeforeTheWrite) {
  set_current_language(Language::English);
  const fs::path model = dir_ / "Project.rvt";
  put_file(model, "model");
  struct Case {
    const char* name;
    fs::path target;
    std::function<void(const fs::path&)> make;
    std::string reason;  // the start of the refusal
  };
  const Case cases[] = {
      {"the open model's backup", dir_ / "Project.backup.rvt",
       [](const fs::path& p) { put_file(p, "last good copy"); }, "“"},
      {"a folder", dir_ / "Folder.rvt", [](const fs::path& p) { fs::create_directory(p); }, "“"},
      {"a read-only file", dir_ / "Locked.rvt",
       [](const fs::path& p) {
         put_file(p, "kept");
         ::chmod(p.c_str(), 0444);
       },
       "The file “"},
      {"a FIFO", dir_ / "pipe.rvt", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "“"},
      {"a NUL in the name",
       fs::path((dir_ / "Project.backup.rvt").string() + std::string("\0.x", 3)),
       [](const fs::path&) {}, "The path contains the control character U+0000"},
  };
  const std::string_view endings[] = {"is the backup of the open model", "is a folder, not a file",
                                      "is read-only", "is not a regular file",
                                      "choose another path"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    c.make(c.target);
    const auto before = names_in(dir_);
    const std::string content = fs::is_regular_file(c.target) ? read_file(c.target) : "";
    auto refused = replace_file_with_lock(c.target, as_bytes_of("new bytes"), model);
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_TRUE(refused.error().starts_with(c.reason)) << c.name << ": " << refused.error();
    EXPECT_NE(refused.error().find(endings[i]), std::string::npos)
        << c.name << ": " << refused.error();
    EXPECT_EQ(names_in(dir_), before) << c.name;
    if (fs::is_regular_file(c.target)) {
      EXPECT_EQ(read_file(c.target), content) << c.name;
    }
  }
  // The model's own file marked read-only refuses its own save too.
  ::chmod(model.c_str(), 0444);
  auto own = save_file_with_lock(model, as_bytes_of("edited"), 5, crc_of("model"));
  ASSERT_FALSE(own.has_value());
  EXPECT_NE(own.error().find("is read-only"), std::string::npos) << own.error();
  EXPECT_EQ(read_file(model), "model");
  EXPECT_FALSE(fs::exists(lock_path_for(model)));
}

TEST_F(SafeWriteTest, ASaveLargerThanTheFreeSpaceIsRefused) {
  set_current_language(Language::English);
  const fs::path target = dir_ / "Project.rvt";
  put_file(target, "model");
  const std::uint64_t beyond_any_disk = std::uint64_t{1} << 62;
  const auto refused = save_target_refusal(target, beyond_any_disk, std::nullopt);
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->starts_with("Not enough disk space to save “")) << *refused;
  // The backup of the old content counts: it is written before the old goes.
  EXPECT_FALSE(save_target_refusal(target, 5, std::nullopt).has_value());
  EXPECT_FALSE(save_target_refusal(dir_ / "New.rvt", 5, target).has_value());
}

// A disk that fills during the write (here a file-size limit, which fails
// the write as a full disk does): the save reports it, the original and its
// backup are untouched, and no temporary file stays.
TEST_F(SafeWriteTest, AWriteThatFailsMidwayLeavesTheOriginalAndNoTemporaryFile) {
  const fs::path target = dir_ / "Project.rvt";
  const std::string original(4096, 'o');
  put_file(target, original);
  const std::vector<std::uint8_t> bigger(1 << 20, 'n');
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous_signal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto failed = save_file_with_lock(target, bigger, original.size(), crc_of(original));
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous_signal);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("File too large"), std::string::npos) << failed.error();
  EXPECT_EQ(read_file(target), original);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Project.rvt", "Project.rvt.lock"}));
}

}  // namespace
}  // namespace dorvek
