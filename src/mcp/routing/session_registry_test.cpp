/*
 * Runs the window registry against a real folder below the system temp directory, with real file
 * locks, threads and forked processes. A registration unregisters its window when it is destroyed,
 * so scopes, moves and resets decide which windows are live at each check. The fixture's helpers
 * then read back the live list and the window named as current. The listing helper takes the
 * registry lock itself, so a test has to let go of that lock before calling it.
 */
#include "src/mcp/routing/session_registry.hpp"

#include <fstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;

class SessionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run side by side out of each other's
    // folder.
    dir_ = fs::temp_directory_path() /
           ("dorvek_registry_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static SessionInfo info(std::uint16_t port, std::string instance) {
    return {"http://127.0.0.1:" + std::to_string(port) + "/mcp", port, 42, std::move(instance)};
  }
  // The lock stays held until the return, as list_mcp_sessions requires of its caller. An error
  // fails the test and yields an empty list.
  std::vector<SessionInfo> listing() {
    auto lock = lock_session_registry(dir_);
    EXPECT_TRUE(lock) << (lock ? "" : lock.error());
    auto live = list_mcp_sessions(dir_);
    EXPECT_TRUE(live) << (live ? "" : live.error());
    return live ? *live : std::vector<SessionInfo>{};
  }
  // Gives none for a missing file as well as for one that cannot be read.
  std::optional<std::string> current() {
    auto file = read_session_file(dir_);
    return file ? std::optional(file->instance) : std::nullopt;
  }

  fs::path dir_;
};

TEST_F(SessionRegistryTest, WindowsComeAndGoInOrder) {
  // The higher port registers first, so the sorted listing (26780, then 51234) differs from the
  // order of registration.
  auto first = register_mcp_session(dir_, info(51234, "1-1-0-aa"));
  ASSERT_TRUE(first) << first.error();
  {
    auto second = register_mcp_session(dir_, info(26780, "1-1-1-bb"));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(listing(), (std::vector{info(26780, "1-1-1-bb"), info(51234, "1-1-0-aa")}));
    EXPECT_EQ(current(), "1-1-1-bb");
  }
  // The newest window went: the lowest live port is named now.
  EXPECT_EQ(current(), "1-1-0-aa");
  EXPECT_EQ(listing(), std::vector{info(51234, "1-1-0-aa")});
  { SessionRegistration closing = std::move(*first); }
  EXPECT_FALSE(current());
  EXPECT_TRUE(listing().empty());
  // The lock file has to outlive the last window: were it unlinked, one process could hold the old
  // file's lock while another locks a newly created one.
  EXPECT_TRUE(fs::exists(dir_ / "mcp-sessions" / "registry.lock"));
}

TEST_F(SessionRegistryTest, ClosingAnotherWindowLeavesTheCurrentFile) {
  // The optional lets reset() run the destructor while the second window is still registered.
  std::optional<SessionRegistration> first(*register_mcp_session(dir_, info(1000, "a")));
  auto second = register_mcp_session(dir_, info(2000, "b"));
  ASSERT_TRUE(second);
  first.reset();
  EXPECT_EQ(current(), "b");
}

TEST_F(SessionRegistryTest, FilesAreTheUsersOwn) {
  auto registration = register_mcp_session(dir_, info(1000, "a"));
  ASSERT_TRUE(registration);
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask drops the file type bits, leaving just the permissions to compare.
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(dir_ / "mcp-sessions"), 0700u);
  EXPECT_EQ(mode(dir_ / "mcp-sessions" / "a.session.json"), 0600u);
  EXPECT_EQ(mode(dir_ / "mcp-sessions" / "registry.lock"), 0600u);
  EXPECT_EQ(mode(dir_ / "mcp-session.json"), 0600u);
  std::ifstream in(dir_ / "mcp-sessions" / "a.session.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, R"({"url":"http://127.0.0.1:1000/mcp","port":1000,"pid":42,"instance":"a"})");
  // The id becomes part of a file name, so "../x" would lead out of the folder.
  EXPECT_FALSE(register_mcp_session(dir_, info(1001, "../x")));
  EXPECT_FALSE(register_mcp_session(dir_, info(1001, "a")));  // the file exists
}

TEST_F(SessionRegistryTest, AFolderOfAnotherUserIsRefused) {
  // Only root can give a folder away with chown.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  fs::create_directories(dir_ / "mcp-sessions");
  ASSERT_EQ(::chown((dir_ / "mcp-sessions").c_str(), 12345, 12345), 0);
  auto registration = register_mcp_session(dir_, info(1000, "a"));
  ASSERT_FALSE(registration);
  EXPECT_NE(registration.error().find("belongs to another user"), std::string::npos);
}

TEST_F(SessionRegistryTest, ACrashedWindowIsClearedByTheNextListing) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto registration = register_mcp_session(dir_, info(3000, "dead"));
    std::_Exit(registration ? 0 : 1);  // no unregistration: as if killed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A zero exit status shows that the child did register; the checks below mean nothing otherwise.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(dir_ / "mcp-sessions" / "dead.session.json"));
  // The kernel dropped the child's lock when it exited, so the listing can lock the descriptor
  // exclusively and deletes it.
  EXPECT_TRUE(listing().empty());
  EXPECT_FALSE(fs::exists(dir_ / "mcp-sessions" / "dead.session.json"));
  EXPECT_EQ(current(), "dead");  // names a dead window until the next change
}

TEST_F(SessionRegistryTest, ABrokenLiveDescriptorFailsTheListing) {
  // Called for its side effect of creating the folder; the temporary lock is released again at the
  // end of the statement.
  ASSERT_TRUE(lock_session_registry(dir_));
  const fs::path broken = dir_ / "mcp-sessions" / "x.session.json";
  std::ofstream(broken) << "{not json";
  std::ofstream(dir_ / "mcp-sessions" / "notes.txt") << "never opened";
  const int fd = ::open(broken.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Plays the part of a live window. A flock belongs to the open file description, so this one
  // blocks an exclusive lock taken through another open, even in the same process.
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  {
    auto lock = lock_session_registry(dir_);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(list_mcp_sessions(dir_));
  }
  ::close(fd);
  // With the shared lock gone the descriptor is merely stale, and its broken text no longer
  // matters.
  EXPECT_TRUE(listing().empty());
  EXPECT_TRUE(fs::exists(dir_ / "mcp-sessions" / "notes.txt"));
}

TEST_F(SessionRegistryTest, ConcurrentWritersInThreadsAndProcesses) {
  constexpr int kRounds = 15;
  auto churn = [this](int who) {
    for (int round = 0; round < kRounds; ++round) {
      // Unique across processes, workers and rounds, such as "4711-100-0", since a second
      // registration under an existing id is refused.
      const std::string id =
          std::to_string(::getpid()) + "-" + std::to_string(who) + "-" + std::to_string(round);
      auto registration =
          register_mcp_session(dir_, info(static_cast<std::uint16_t>(1000 + who), id));
      if (!registration) return false;
      // Declared after the registration, so it is destroyed first: the registry is unlocked again
      // by the time the registration's destructor has to change it.
      auto lock = lock_session_registry(dir_);
      if (!lock) return false;
      auto live = list_mcp_sessions(dir_);
      if (!live) return false;
      const bool listed = std::any_of(live->begin(), live->end(),
                                      [&](const SessionInfo& s) { return s.instance == id; });
      if (!listed) return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  // The children are forked before any thread starts, because a fork copies only the calling
  // thread and could leave locks held by the others.
  for (int p = 0; p < 3; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::_Exit(churn(100 + p) ? 0 : 1);
    children.push_back(child);
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      if (!churn(t)) ++failures;
    });
  }
  for (std::thread& t : threads) t.join();
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures.load(), 0);
  // Nine workers with 15 rounds each made 135 registrations, and none may leave a trace.
  EXPECT_TRUE(listing().empty());
  EXPECT_FALSE(current());
}

}  // namespace
}  // namespace dorvek::mcp
