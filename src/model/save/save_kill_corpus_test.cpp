// A save killed at random points: a child process opens a copy of a real
// project, makes the session's edits and saves into that copy under the
// lock; the parent kills it with SIGKILL at a random moment, fifty times.
// Each time the file must be the original byte for byte or the complete
// saved file (which opens and holds the session), never anything between;
// and after the next save nothing but the file, its lock file and its
// backup lies in the folder (a temporary file the kill left is removed).

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"

extern char** environ;

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kTargetVariable = "DORVEK_SAVE_KILL_TARGET";
constexpr int kKills = 50;

// The project the kills run on: one that takes the whole session.
std::optional<std::string> kill_project() {
  for (const char* name : {"2020_revit-elements_v20.rvt", "2022_RoomsAndExits.rvt"})
    if (fs::exists(quelmar::corpus::corpus_file(name))) return std::string(name);
  return std::nullopt;
}

// The save the child makes; also what the parent expects the file to become.
std::expected<std::vector<std::uint8_t>, std::string> save_session(const fs::path& target,
                                                                   bool write) {
  const std::vector<std::uint8_t> bytes = quelmar::corpus::read_file_bytes(target);
  auto opened = Model::from_rvt_bytes(bytes, target.string());
  if (!opened) return std::unexpected(opened.error());
  Model& m = opened->first;
  m.path = target;
  const test::SaveSession session = test::make_save_session(m);
  if (!session.commented && !session.level && !session.deleted)
    return std::unexpected(std::string("the session does not apply"));
  auto saved = save_native(m);
  if (!saved) return std::unexpected(saved.error());
  if (!saved->unwritable.empty()) return std::unexpected(saved->unwritable.front().reason);
  std::vector<std::uint8_t> out(saved->bytes.span().begin(), saved->bytes.span().end());
  if (write) {
    const auto [length, crc] = m.baseline_file_stamp();
    if (auto written = save_file_with_lock(target, out, length, crc); !written)
      return std::unexpected(written.error());
  }
  return out;
}

// Run by the parent in a process of its own.
TEST(SaveKillCorpus, ChildSave) {
  const char* target = std::getenv(kTargetVariable);
  if (target == nullptr) GTEST_SKIP() << "run by SaveKillCorpus.KilledSavesNeverDamageTheFile";
  auto saved = save_session(target, true);
  ASSERT_TRUE(saved.has_value()) << saved.error();
}

pid_t spawn_child(const fs::path& target) {
  const std::string filter = "--gtest_filter=SaveKillCorpus.ChildSave";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env_texts;
  // Without the sharding of the parent's run, which could filter the one
  // test out of the child.
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("GTEST_")) env_texts.emplace_back(*e);
  env_texts.push_back(std::string(kTargetVariable) + "=" + target.string());
  std::vector<char*> env;
  for (std::string& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);
  std::string arg0 = self, arg1 = filter;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

TEST(SaveKillCorpus, KilledSavesNeverDamageTheFile) {
  if (std::getenv(kTargetVariable) != nullptr) GTEST_SKIP() << "inside the child";
  const auto name = kill_project();
  if (!name) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  const std::vector<std::uint8_t> original =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(*name));
  quelmar::testing::TempFolder folder("save-kill");
  const fs::path target = folder.path / *name;

  // The file a finished save leaves, and how long a whole save takes.
  quelmar::testing::write_file(target, original);
  auto expected = save_session(target, false);
  ASSERT_TRUE(expected.has_value()) << expected.error();
  const auto started = Clock::now();
  const pid_t timed = spawn_child(target);
  ASSERT_GT(timed, 0);
  int status = 0;
  ASSERT_EQ(waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's save failed";
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  ASSERT_EQ(quelmar::corpus::read_file_bytes(target), *expected);

  // Half the kills fall anywhere in the save, half while it writes: once a
  // temporary file appears beside the project, within the next few
  // milliseconds (the writing of the new file, its flush and the backup).
  std::mt19937 random(20261217);
  std::uniform_int_distribution<std::int64_t> moment(0, whole.count() * 11 / 10);
  std::uniform_int_distribution<std::int64_t> into_the_write(0, 3000);
  const auto names_beside = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  // False when the child ended (and was reaped) before it wrote.
  const auto wait_for_the_write = [&](pid_t child) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
      for (const std::string& name : names_beside())
        if (name.starts_with(".tmp")) return true;
      if (::waitpid(child, nullptr, WNOHANG) == child) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  };
  std::vector<std::string> kept = {target.filename(), backup_path_for(target).filename(),
                                   lock_path_for(target).filename()};
  std::sort(kept.begin(), kept.end());
  int intact = 0, replaced = 0, left_temporary = 0;
  for (int k = 0; k < kKills; ++k) {
    quelmar::testing::write_file(target, original);
    std::error_code ignored;
    fs::remove(backup_path_for(target), ignored);
    const pid_t child = spawn_child(target);
    ASSERT_GT(child, 0);
    bool running = true;
    if (k % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    } else {
      running = wait_for_the_write(child);
      std::this_thread::sleep_for(std::chrono::microseconds(into_the_write(random)));
    }
    if (running) {
      ::kill(child, SIGKILL);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    const std::vector<std::uint8_t> now = quelmar::corpus::read_file_bytes(target);
    if (now == original) {
      ++intact;
    } else {
      ASSERT_EQ(now, *expected) << "kill " << k << " left a file that is neither the original "
                                << "nor the saved one (" << now.size() << " bytes)";
      ++replaced;
    }
    for (const std::string& name : names_beside())
      if (name.starts_with(".tmp")) ++left_temporary;
    // The next save of the project (of the same bytes: only what it does
    // beside the file matters here) leaves the file, its lock and backup.
    ASSERT_TRUE(save_file_with_lock(target, now, now.size(), quelmar::crc32(now))) << "kill " << k;
    ASSERT_EQ(names_beside(), kept) << "kill " << k;
  }
  std::printf(
      "killed saves: %d left the original, %d the saved file, %d temporary files removed by the "
      "next save (a save takes %lld ms)\n",
      intact, replaced, left_temporary, static_cast<long long>(whole.count() / 1000));
  EXPECT_EQ(intact + replaced, kKills);
}

}  // namespace
}  // namespace dorvek
