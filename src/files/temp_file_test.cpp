#include "src/files/temp_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/files/killed_writer_test_support.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("dorvek_temp_file_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

// The id of a process that has ended and been reaped.
pid_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(TempFileNameTest, TheWriterIsReadFromNamesOfThisNamingOnly) {
  struct Case {
    const char* name;
    std::optional<long> pid;
  };
  const Case cases[] = {
      {".tmpQ3xT9a-dorvek-4711", 4711},
      {".tmpQ3xT9a-dorvek-1", 1},
      {".tmpQ3xT9a", std::nullopt},              // another program's, or an older editor's
      {".tmpQ3xT9-dorvek-4711", std::nullopt},   // five letters
      {".tmpQ3x_9a-dorvek-4711", std::nullopt},  // not a letter or digit
      {".tmpQ3xT9a-dorvek-", std::nullopt},      // no id
      {".tmpQ3xT9a-dorvek-0471", std::nullopt},  // never written with a leading zero
      {".tmpQ3xT9a-dorvek-47x", std::nullopt},   // trailing text
      {".tmpQ3xT9a-dorvek--47", std::nullopt},   // negative
      {"tmpQ3xT9a-dorvek-4711", std::nullopt},   // not hidden
      {".tmpQ3xT9a-dorvek-99999999999999999999", std::nullopt},  // too long for a number
  };
  for (const Case& c : cases) EXPECT_EQ(temp_file_writer_pid(c.name), c.pid) << c.name;
}

TEST_F(TempFileTest, ATemporaryFileNamesItsWriter) {
  auto temp = TempFile::create(dir_);
  ASSERT_TRUE(temp.has_value()) << temp.error();
  EXPECT_EQ(temp_file_writer_pid(temp->path().filename().string()), ::getpid());
  EXPECT_EQ(temp->path().parent_path(), dir_);
}

// What a killed writer leaves is removed; whatever a live writer may still
// use, or that is not of this naming, or not a plain file, stays.
TEST_F(TempFileTest, OnlyFilesOfWritersThatAreGoneAreRemoved) {
  // A writer killed mid-write: its temporary file outlives it.
  const auto killed = test::leave_killed_writers_temp_file(dir_);
  ASSERT_TRUE(killed.has_value());
  const std::string killed_name = killed->filename();
  ASSERT_EQ(names(), std::vector<std::string>{killed_name});

  const pid_t gone = gone_pid();
  const std::string gone_text = std::to_string(gone);
  // Still open and locked by a writer on another computer sharing the
  // folder, where the id means nothing here.
  const fs::path held = dir_ / (".tmpHeLd01-dorvek-" + gone_text);
  const int held_fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held_fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held_fd, F_OFD_SETLK, &lock), 0);
  // Ours, being written right now.
  auto ours = TempFile::create(dir_);
  ASSERT_TRUE(ours.has_value());
  // Another program's temporary file and an older editor's (no writer named).
  std::ofstream(dir_ / ".tmpAbCdEf") << "x";
  // Not plain files: a link, whose target must not go, and a folder.
  std::ofstream(dir_ / "target.rvt") << "model";
  fs::create_symlink(dir_ / "target.rvt", dir_ / (".tmpLiNk01-dorvek-" + gone_text));
  fs::create_directory(dir_ / (".tmpDiR001-dorvek-" + gone_text));
  // A plain stale one with the same dead writer.
  std::ofstream(dir_ / (".tmpStAlE1-dorvek-" + gone_text)) << "stale";

  const std::vector<fs::path> removed = remove_stale_temp_files(dir_);
  std::vector<std::string> removed_names;
  for (const fs::path& p : removed) removed_names.push_back(p.filename().string());
  std::sort(removed_names.begin(), removed_names.end());
  std::vector<std::string> expected = {killed_name, ".tmpStAlE1-dorvek-" + gone_text};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed_names, expected);
  for (const std::string& name : expected) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(ours->path()));
  EXPECT_TRUE(fs::exists(dir_ / ".tmpAbCdEf"));
  EXPECT_TRUE(fs::exists(dir_ / "target.rvt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / (".tmpLiNk01-dorvek-" + gone_text)));
  EXPECT_TRUE(fs::is_directory(dir_ / (".tmpDiR001-dorvek-" + gone_text)));
  ::close(held_fd);
  // Once the other computer's writer let go, its file is stale too.
  EXPECT_EQ(remove_stale_temp_files(dir_), std::vector<fs::path>{held});
}

TEST_F(TempFileTest, AFolderThatCannotBeListedRemovesNothing) {
  EXPECT_TRUE(remove_stale_temp_files(dir_ / "missing").empty());
}

}  // namespace
}  // namespace dorvek
