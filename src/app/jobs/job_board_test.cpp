/*
 * Drives a JobBoard with real workers, while the test's own thread plays the interface thread by
 * calling poll. Works that must stay unfinished for a while block on a shared future, an atomic
 * flag or a stop request, which the test releases when it is ready. Ending and collecting are
 * separate steps: wait returns once the result is in place, and the collector runs only in a later
 * poll. The last test sends the wait for a child process through the same board.
 */
#include "src/app/jobs/job_board.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <expected>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "src/app/jobs/reap_program.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/i18n/tr.hpp"

// Declared at global scope, since inside namespace dorvek the declaration would name a different
// variable.
extern char** environ;

namespace dorvek {
namespace {

using namespace std::chrono_literals;

// The refusal of the jobs here whose works never throw.
int refused_as_zero(std::string) { return 0; }

// Polls until `board` holds no job (or five seconds passed).
void poll_until_empty(JobBoard& board) {
  // Bounds the loop, so a job that hangs fails the check below instead of blocking the run.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (board.size() != 0 && std::chrono::steady_clock::now() < until) {
    board.poll();
    std::this_thread::sleep_for(1ms);
  }
  // A failed ASSERT returns only from this helper; the calling test goes on with its own checks.
  ASSERT_EQ(board.size(), 0u) << "a job never ended";
}

class JobBoardRunners : public ::testing::TestWithParam<JobRunner> {};

TEST_P(JobBoardRunners, CollectsEachResultOnceOnThePollingThreadInStartOrder) {
  JobBoard board;
  std::vector<int> order;
  std::vector<std::thread::id> collected_on;
  std::promise<void> release;
  // Each work copies this future and blocks on it, so no job can have ended at the first poll.
  std::shared_future<void> released = release.get_future().share();
  std::vector<JobHandle> handles;
  for (int i = 0; i < 3; ++i) {
    handles.push_back(start_job(
        board, JobOptions("job " + std::to_string(i)).on(GetParam()),
        [released, i](JobControl&) {
          released.wait();
          return i * 10;
        },
        [&](int result) {
          order.push_back(result);
          collected_on.push_back(std::this_thread::get_id());
        },
        refused_as_zero));
  }
  board.poll();
  EXPECT_TRUE(order.empty()) << "collected before the work ended";
  for (const JobHandle& handle : handles) EXPECT_TRUE(handle);
  release.set_value();
  // Once wait returns, the job is marked ended with its result in place, so the single poll below
  // can collect all three.
  for (const JobHandle& handle : handles) handle.wait();
  board.poll();
  // The works may end in any order; poll walks the board's list from the front, so the results
  // still arrive as 0, 10, 20.
  EXPECT_EQ(order, (std::vector<int>{0, 10, 20}));
  for (const std::thread::id id : collected_on) EXPECT_EQ(id, std::this_thread::get_id());
  for (const JobHandle& handle : handles) EXPECT_FALSE(handle) << handle.name();
  board.poll();
  EXPECT_EQ(order.size(), 3u) << "a result was collected twice";
  EXPECT_EQ(board.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ThreadAndPool, JobBoardRunners,
                         ::testing::Values(JobRunner::Thread, JobRunner::Pool));

TEST(JobBoard, ACancelledJobIsAskedToStopAndNeverCollected) {
  JobBoard board;
  std::atomic<bool> saw_stop = false;
  bool collected = false;
  JobHandle job = start_job(
      board, JobOptions("stoppable"),
      [&saw_stop](JobControl& control) {
        while (!control.stop_requested()) std::this_thread::sleep_for(1ms);
        saw_stop = true;
        return 1;
      },
      [&collected](int) { collected = true; }, refused_as_zero);
  job.cancel();
  EXPECT_FALSE(job);
  // A poll drops a cancelled job without looking whether it ended, so an empty board says nothing
  // about the work. This wait does, and it has to come before saw_stop is read or goes out of
  // scope.
  job.wait();
  poll_until_empty(board);
  EXPECT_TRUE(saw_stop);
  EXPECT_FALSE(collected);
}

TEST(JobBoard, ProgressWakesTheWindowOnlyWhenThePercentageChanges) {
  JobBoard board;
  std::atomic<int> wakes = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  JobHandle job = start_job(
      board, JobOptions("reader", [&wakes] { ++wakes; }),
      [released](JobControl& control) {
        // The percentage starts at 0, so 0 to 10 and 10 to 40 are the two changes; the three
        // repeats return before the wake.
        for (std::uint8_t percent : {10, 10, 10, 40, 40}) control.report_progress(percent);
        // Holds the end back, because ending wakes the window too and would add to the count.
        released.wait();
        return 0;
      },
      [](int) {}, refused_as_zero);
  while (job.progress() != 40) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(wakes, 2) << "one wake per change, not per report";
  release.set_value();
  job.wait();
  // The end's wake follows the result, just after the wait returns.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (wakes < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(wakes, 3) << "the end wakes the window once more";
  poll_until_empty(board);
}

// A work that throws still answers its collector: with the job's own
// refusal, or the generic text, whatever it threw and wherever it ran.
TEST(JobBoard, AWorkThatThrowsAnswersItsCollectorWithTheRefusal) {
  // In the interface language, as the collector shows it.
  const std::string generic =
      std::string(tr("Фоновая работа прервана из-за внутренней ошибки (подробности в журнале)."));
  struct Case {
    JobRunner runner;
    std::string own_refusal;  // empty: the generic text
    bool standard;            // throws a std::exception (or an int)
  };
  for (const Case& c : {Case{JobRunner::Thread, "", true}, Case{JobRunner::Pool, "", false},
                        Case{JobRunner::Thread, "Облако точек не загружено.", false},
                        Case{JobRunner::Pool, "Облако точек не загружено.", true}}) {
    JobBoard board;
    std::vector<std::expected<int, std::string>> answers;
    // No refusal function is passed here: the expected's string error can carry the text itself.
    JobHandle job = start_job(
        board, JobOptions("thrower").on(c.runner).refused_as(c.own_refusal),
        [standard = c.standard](JobControl&) -> std::expected<int, std::string> {
          if (standard) throw std::runtime_error("disk on fire");
          // An int is no std::exception, so a handler for that type alone would miss it.
          throw 7;
        },
        [&answers](std::expected<int, std::string> answer) { answers.push_back(answer); });
    job.wait();
    poll_until_empty(board);
    ASSERT_EQ(answers.size(), 1u) << c.own_refusal;
    ASSERT_FALSE(answers[0].has_value());
    // An empty refused_as leaves the option empty, and refusal_text then falls back to the generic
    // sentence.
    EXPECT_EQ(answers[0].error(), c.own_refusal.empty() ? generic : c.own_refusal);
    EXPECT_FALSE(job);
  }
}

// A result that cannot hold a text refuses the way its job says.
TEST(JobBoard, AResultWithoutRoomForATextRefusesAsItsJobSays) {
  struct Outcome {
    bool written = false;
    std::string detail;
  };
  JobBoard board;
  std::vector<Outcome> outcomes;
  start_job(
      board, JobOptions("writer"), [](JobControl&) -> Outcome { throw std::bad_alloc(); },
      [&outcomes](Outcome outcome) { outcomes.push_back(std::move(outcome)); },
      [](std::string text) {
        return Outcome{false, std::move(text)};
      });
  // A work that answers never goes through the refusal.
  start_job(
      board, JobOptions("writer"),
      [](JobControl&) {
        return Outcome{true, "ok"};
      },
      [&outcomes](Outcome outcome) { outcomes.push_back(std::move(outcome)); },
      [](std::string) -> Outcome { throw std::logic_error("refused a work that answered"); });
  poll_until_empty(board);
  // Either may end first.
  ASSERT_EQ(outcomes.size(), 2u);
  // Puts the refused outcome first, whichever job was collected first.
  if (outcomes[0].written) std::swap(outcomes[0], outcomes[1]);
  EXPECT_FALSE(outcomes[0].written);
  EXPECT_FALSE(outcomes[0].detail.empty());
  EXPECT_TRUE(outcomes[1].written);
  EXPECT_EQ(outcomes[1].detail, "ok");
}

TEST(JobBoard, ACancelledWorkThatThrowsIsNeverCollected) {
  JobBoard board;
  bool collected = false;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  JobHandle job = start_job(
      board, JobOptions("thrower"),
      [released](JobControl&) -> std::expected<int, std::string> {
        released.wait();
        throw std::runtime_error("late");
      },
      [&collected](std::expected<int, std::string>) { collected = true; });
  // Cancelled before the release, so the throw comes from a job already given up; collect tests
  // the cancel mark before it would deliver a refusal.
  job.cancel();
  release.set_value();
  job.wait();
  poll_until_empty(board);
  EXPECT_FALSE(collected);
}

TEST(JobBoard, ACollectorMayStartTheNextJob) {
  JobBoard board;
  std::vector<std::string> seen;
  start_job(
      board, JobOptions("first"), [](JobControl&) { return std::string("picked"); },
      [&](std::string answer) {
        seen.push_back(answer);
        // The new job joins the board while poll is still running the first collector, so
        // poll_until_empty does not stop before the second is collected too.
        start_job(
            board, JobOptions("second"), [](JobControl&) { return std::string("read"); },
            [&](std::string read) { seen.push_back(read); }, [](std::string text) { return text; });
      },
      [](std::string text) { return text; });
  poll_until_empty(board);
  EXPECT_EQ(seen, (std::vector<std::string>{"picked", "read"}));
}

TEST(JobBoard, MoveOnlyResultsAndWorks) {
  JobBoard board;
  // Capturing a unique_ptr makes the work move-only, which std::function would reject; the result,
  // 7 * 6 = 42, is move-only as well.
  auto held = std::make_unique<int>(7);
  int got = 0;
  start_job(
      board, JobOptions("move-only"),
      [held = std::move(held)](JobControl&) { return std::make_unique<int>(*held * 6); },
      [&got](std::unique_ptr<int> result) { got = *result; },
      [](std::string) { return std::unique_ptr<int>(); });
  poll_until_empty(board);
  EXPECT_EQ(got, 42);
}

// What dropping the board does to a job still running, by its options.
TEST(JobBoard, DroppingTheBoardWaitsStopsOrLeavesAJobAsItsOptionsSay) {
  struct Case {
    JobDrop drop;
    bool ended_at_drop;  // the work had ended when the board went
    bool saw_stop;
  };
  for (const Case& c : {Case{JobDrop::Wait, true, false}, Case{JobDrop::Stop, false, true},
                        Case{JobDrop::Detach, false, false}}) {
    // The flags are shared pointers copied into the work, because a work that is not waited for
    // can outlive the board and still needs somewhere valid to write.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    {
      // The inner scope runs the board's destructor at its closing brace. No handle is kept, so
      // the job's core goes with the board and its drop option takes effect there.
      JobBoard board;
      start_job(
          board, JobOptions("dropped").when_dropped(c.drop),
          [ended, stopped, release, drop = c.drop](JobControl& control) {
            const auto until = std::chrono::steady_clock::now() + 200ms;
            // A kept job runs its time; the others wait for the release.
            while (drop == JobDrop::Wait ? std::chrono::steady_clock::now() < until
                                         : !*release && !control.stop_requested())
              std::this_thread::sleep_for(1ms);
            *stopped = control.stop_requested();
            *ended = true;
            return 0;
          },
          [](int) {}, refused_as_zero);
    }
    // With Wait the destructor has joined the work; with Detach the work cannot have ended, as
    // release is still false and nobody asked it to stop.
    EXPECT_EQ(*ended, c.ended_at_drop) << static_cast<int>(c.drop);
    *release = true;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!*ended && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*ended);
    // The work stores stopped before ended, so the value is final once ended reads true.
    EXPECT_EQ(*stopped, c.saw_stop) << static_cast<int>(c.drop);
  }
}

TEST(JobBoard, WaitForKeptWaitsOnlyForJobsThatMustEnd) {
  JobBoard board;
  std::atomic<bool> saved = false;
  std::promise<void> never;
  std::shared_future<void> dialog_closed = never.get_future().share();
  start_job(
      board, JobOptions("save").when_dropped(JobDrop::Wait),
      [&saved](JobControl&) {
        std::this_thread::sleep_for(50ms);
        saved = true;
        return 0;
      },
      [](int) {}, refused_as_zero);
  JobHandle dialog = start_job(
      board, JobOptions("dialog"),
      [dialog_closed](JobControl&) {
        // The two-second limit keeps the test from hanging if wait_for_kept waited for this job
        // too; the dialog would then have ended and the check on it would fail.
        return dialog_closed.wait_for(2s) == std::future_status::ready;
      },
      [](bool) {}, [](std::string) { return false; });
  // The save is joined because its option is Wait; the dialog keeps the default Detach and is
  // passed over.
  board.wait_for_kept();
  EXPECT_TRUE(saved);
  EXPECT_FALSE(dialog.ended());
  never.set_value();
  dialog.wait();
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

TEST(ReapProgram, AProgramTheWindowDoesNotWaitForLeavesNoZombie) {
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("0.05"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  JobBoard board;
  reap_program(board, pid);
  EXPECT_EQ(board.size(), 1u) << "the wait is no job of the board";
  poll_until_empty(board);
  // Reaped: the process table no longer holds the child.
  errno = 0;
  // With WNOHANG, waitpid gives 0 for a child still running and its pid for one that ended
  // unreaped; -1 with ECHILD means no such child is left.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace dorvek
