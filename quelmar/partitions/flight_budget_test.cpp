// What a walk may admit beside the pieces it holds, and when they go.

#include "quelmar/partitions/flight_budget.hpp"

#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_group.h>

namespace quelmar {
namespace {

TEST(FlightBudget, AdmitsWithinTheLimitOrAloneAndReleasesWithTheLastTicket) {
  struct Case {
    const char* name;
    std::uint64_t limit;
    // Admitted in this order before the question is asked; has_room() sees only their sum.
    std::vector<std::uint64_t> held;
    std::uint64_t asked;
    bool room;
  };
  const Case cases[] = {
      {"nothing held: any piece, even past the limit", 100, {}, 1000, true},
      {"fits beside what is held", 100, {60}, 40, true},
      {"one byte past the limit", 100, {60}, 41, false},
      {"a piece past the limit waits for the others", 100, {10}, 1000, false},
      {"no room left at all", 100, {50, 50}, 1, false},
      {"a zero limit admits one piece at a time", 0, {1}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlightBudget budget(c.limit);
    std::vector<FlightBudget::Ticket> tickets;
    for (const std::uint64_t bytes : c.held) tickets.push_back(budget.admit(bytes));
    EXPECT_EQ(budget.has_room(c.asked), c.room);
    // These are the only copies, so clearing them runs every deleter and the count returns to
    // zero; then even 1000 against a limit of 100 has room.
    tickets.clear();
    EXPECT_EQ(budget.held_bytes(), 0u);
    EXPECT_TRUE(budget.has_room(c.asked));
  }
}

TEST(FlightBudget, PieceGoesWhenItsLastHolderLetsGoOnAnyThread) {
  FlightBudget budget(100);
  FlightBudget::Ticket first = budget.admit(70);
  // A copy shares the first ticket's deleter, so the 70 bytes are counted once and given back
  // once.
  FlightBudget::Ticket copy = first;
  first.reset();
  EXPECT_EQ(budget.held_bytes(), 70u) << "a copy still holds the piece";
  tbb::task_group pool;
  pool.run([&copy] { copy.reset(); });
  // Without this wait the count could still read 70, as the reset may not have run yet.
  pool.wait();
  EXPECT_EQ(budget.held_bytes(), 0u);
  const FlightBudget::Ticket second = budget.admit(30);
  const FlightBudget::Ticket third = budget.admit(50);
  // The marks never fall: 30 + 50 raises the peak from 70 to 80, while the largest single piece
  // stays the released 70.
  EXPECT_EQ(budget.most_held_bytes(), 80u);
  EXPECT_EQ(budget.largest_piece_bytes(), 70u);
}

}  // namespace
}  // namespace quelmar
