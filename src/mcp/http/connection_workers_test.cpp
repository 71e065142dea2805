#include "src/mcp/http/connection_workers.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace dorvek::mcp {
namespace {

using namespace std::chrono_literals;

// The connection threads of this process, by the name each gives itself.
// Only those: the program's other tests start and end threads of their own,
// which may still be ending while this one counts.
std::size_t connection_threads() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "dorvek-mcp-conn") ++count;
  }
  return count;
}

// Whether `condition` held within two seconds.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(ConnectionWorkersTest, ThreadOfAnEndedConnectionServesTheNext) {
  ConnectionWorkers workers(4, 10s);
  // By the kernel's thread id, which a new thread would not be given so soon.
  std::promise<pid_t> first, second;
  ASSERT_TRUE(workers.run([&] { first.set_value(::gettid()); }));
  const pid_t first_thread = first.get_future().get();
  ASSERT_TRUE(eventually([&] { return workers.idle() == 1; }));
  ASSERT_TRUE(workers.run([&] { second.set_value(::gettid()); }));
  EXPECT_EQ(second.get_future().get(), first_thread);
  EXPECT_TRUE(eventually([&] { return workers.idle() == 1; }));
}

// A connection never waits for another to end: with every thread busy a
// new one is made, and a job is handed only to a thread that is waiting.
TEST(ConnectionWorkersTest, BusyThreadsDoNotHoldUpANewConnection) {
  ConnectionWorkers workers(4, 10s);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  constexpr int kBusy = 3;
  for (int i = 0; i < kBusy; ++i) {
    ASSERT_TRUE(workers.run([&, released] {
      started.fetch_add(1);
      released.wait();
    }));
  }
  EXPECT_TRUE(eventually([&] { return started.load() == kBusy; }));
  EXPECT_EQ(workers.idle(), 0u);
  release.set_value();
  ASSERT_TRUE(eventually([&] { return workers.idle() == kBusy; }));
  // Two jobs queued at once while three threads wait: both run, each on a
  // thread of its own.
  std::promise<void> release_again;
  std::shared_future<void> released_again = release_again.get_future().share();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(workers.run([&, released_again] {
      started.fetch_add(1);
      released_again.wait();
    }));
  }
  EXPECT_TRUE(eventually([&] { return started.load() == kBusy + 2; }));
  release_again.set_value();
}

// Waiting threads are few and end: beyond the bound they end with their
// connection, the rest after their idle time or when the listener stops.
TEST(ConnectionWorkersTest, WaitingThreadsAreBoundedAndEnd) {
  // Connection threads an earlier test's workers left end at once with them.
  ASSERT_TRUE(eventually([] { return connection_threads() == 0; }));
  struct Case {
    const char* name;
    std::chrono::milliseconds idle_time;
    bool stop_early;
  };
  const Case cases[] = {
      {"idle time runs out", 1500ms, false},
      {"the listener stops", 60s, true},
  };
  for (const Case& c : cases) {
    std::optional<ConnectionWorkers> workers(std::in_place, 2, c.idle_time);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(workers->run([&, released] {
        started.fetch_add(1);
        released.wait();
      })) << c.name;
    ASSERT_TRUE(eventually([&] { return started.load() == 4; })) << c.name;
    release.set_value();
    EXPECT_TRUE(eventually([&] { return connection_threads() == 2; })) << c.name;
    EXPECT_EQ(workers->idle(), 2u) << c.name;
    if (c.stop_early) workers.reset();
    EXPECT_TRUE(eventually([&] { return connection_threads() == 0; })) << c.name;
  }
}

}  // namespace
}  // namespace dorvek::mcp
