#include "quelmar/schema/class_plan_slot.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/schema/class_list.hpp"

namespace quelmar {
namespace {

// Counts the plans alive, so that a test sees which were dropped.
struct Counted : ClassPlanSlot::Held {
  explicit Counted(std::atomic<int>& alive) : alive(alive) { ++alive; }
  ~Counted() override { --alive; }
  std::atomic<int>& alive;
};

TEST(ClassPlanSlot, ThreadsThatRaceToKeepAPlanAllGetTheOneKept) {
  std::atomic<int> alive{0};
  {
    const ClassPlanSlot slot;
    constexpr int kThreads = 8;
    std::vector<const ClassPlanSlot::Held*> got(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        while (!go.load()) {
        }
        got[t] = slot.keep(std::make_unique<Counted>(alive));
      });
    go = true;
    for (auto& thread : threads) thread.join();
    for (const auto* held : got) EXPECT_EQ(held, got[0]);
    EXPECT_EQ(slot.get(), got[0]);
    EXPECT_EQ(alive.load(), 1);  // the losers' plans are gone
  }
  EXPECT_EQ(alive.load(), 0);  // and the kept one with its slot
}

// The uses are counted until the `times`-th, from any number of threads at
// once, and then until something is kept; a slot that holds something
// counts no more.
TEST(ClassPlanSlot, UsesAreCountedUpToTheirNumberOnEveryThread) {
  const ClassPlanSlot slot;
  constexpr int kThreads = 8;
  constexpr std::uint32_t kTimes = 1000;
  std::atomic<int> reached{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (std::uint32_t i = 0; i < kTimes / kThreads * 2; ++i)
        if (slot.count_use(kTimes)) ++reached;
    });
  for (auto& thread : threads) thread.join();
  // 2000 uses: every one from the thousandth on reached the number.
  EXPECT_EQ(reached.load(), static_cast<int>(kTimes / kThreads * 2 * kThreads - (kTimes - 1)));
  EXPECT_EQ(slot.get(), nullptr);  // counting keeps nothing

  std::atomic<int> alive{0};
  const ClassPlanSlot fresh;
  EXPECT_FALSE(fresh.count_use(3));
  const ClassPlanSlot::Held* kept = fresh.keep(std::make_unique<Counted>(alive));
  EXPECT_EQ(fresh.get(), kept);  // kept over the count
  EXPECT_TRUE(fresh.count_use(3));
  EXPECT_EQ(fresh.get(), kept);
}

// A class copied, moved or written over holds no plan made from the fields
// it had (or another class had): its plan is made anew from its own.
TEST(ClassPlanSlot, AClassCopiedMovedOrWrittenOverStartsWithoutAPlan) {
  std::atomic<int> alive{0};
  ClassDef planned;
  planned.name = "Planned";
  ASSERT_NE(planned.decode_plan.keep(std::make_unique<Counted>(alive)), nullptr);

  const ClassDef copy = planned;
  EXPECT_EQ(copy.decode_plan.get(), nullptr);
  EXPECT_EQ(copy, planned);  // the plan is no part of what a class is
  ClassDef written_over;
  written_over.decode_plan.keep(std::make_unique<Counted>(alive));
  EXPECT_EQ(alive.load(), 2);
  written_over = planned;
  EXPECT_EQ(written_over.decode_plan.get(), nullptr);
  EXPECT_EQ(alive.load(), 1);
  ClassDef moved = std::move(planned);
  EXPECT_EQ(moved.decode_plan.get(), nullptr);
  planned = ClassDef();
  EXPECT_EQ(alive.load(), 0);
}

}  // namespace
}  // namespace quelmar
