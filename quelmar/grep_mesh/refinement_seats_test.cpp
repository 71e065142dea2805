#include "quelmar/grep_mesh/refinement_seats.hpp"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using namespace std::chrono_literals;

// How many refinements hold a place at once when `takers` try together,
// each taking it with `take` and giving it back with `give`. A seated taker
// stays until `expected` sit together (or a long deadline passes), so that a
// loaded machine starting the threads slowly cannot make a sound gate look
// too narrow; then it stays a little longer, so that a gate letting in more
// than `expected` shows it.
template <class Take, class Give>
int most_at_once(int takers, int expected, Take take, Give give) {
  std::atomic<int> seated{0};
  std::atomic<int> most{0};
  std::atomic<bool> filled{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < takers; ++t)
    threads.emplace_back([&] {
      take();
      const int now = seated.fetch_add(1) + 1;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      if (now >= expected) filled.store(true);
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (!filled.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);
      seated.fetch_sub(1);
      give();
    });
  for (std::thread& thread : threads) thread.join();
  return most.load();
}

int most_seated_at_once(RefinementSeats& seats, int takers, int expected) {
  return most_at_once(
      takers, expected, [&] { seats.take(); }, [&] { seats.give(); });
}

TEST(RefinementSeats, AsManyRefineAtOnceAsTheSeatsTheyWereGiven) {
  for (const std::uint32_t given : {1u, 2u, 3u}) {
    RefinementSeats seats(given);
    EXPECT_EQ(most_seated_at_once(seats, 6, static_cast<int>(given)), static_cast<int>(given))
        << given << " seats";
  }
  // Out of range: at least one, so that a refinement can always go on, and
  // never more than the most.
  RefinementSeats none(0);
  EXPECT_EQ(most_seated_at_once(none, 3, 1), 1);
  RefinementSeats many(40);
  constexpr int kMost = static_cast<int>(RefinementSeats::kMostSeats);
  EXPECT_EQ(most_seated_at_once(many, 6, kMost), kMost);
}

TEST(RefinementSeats, FollowTheFilesSizeUpToTheMost) {
  struct Case {
    std::uint64_t file_bytes;
    std::uint32_t seats;
  };
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  for (const Case& c :
       {Case{0, 1}, Case{400 << 10, 1}, Case{8 * kMiB - 1, 1}, Case{8 * kMiB, 2},
        Case{16 * kMiB, 3}, Case{std::uint64_t{300} * kMiB, 3}, Case{UINT64_MAX, 3}})
    EXPECT_EQ(refinement_seats_for_file(c.file_bytes), c.seats) << c.file_bytes << " bytes";
}

// A small file's threads give their face buffers back after each body; a
// file from 1 MB on keeps them for the next.
TEST(FaceBuffers, AreKeptBetweenBodiesFromAMegabyteOn) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  struct Case {
    std::uint64_t file_bytes;
    bool kept;
  };
  for (const Case& c : {Case{0, false}, Case{426 << 10, false}, Case{kMiB - 1, false},
                        Case{kMiB, true}, Case{300 * kMiB, true}, Case{UINT64_MAX, true}})
    EXPECT_EQ(keeps_face_buffers_for_file(c.file_bytes), c.kept) << c.file_bytes << " bytes";
}

// A small file's refinements share places in one gate, one for every
// 512 KB; a file with as many places as threads could want has none.
TEST(RefinementGate, AFilesRefinementsShareItsPlaces) {
  constexpr std::uint64_t kKiB = 1024;
  struct Case {
    std::uint64_t file_bytes;
    int places;  // 0: no gate
  };
  for (const Case& c : {Case{0, 1}, Case{426 * kKiB, 1}, Case{512 * kKiB, 2}, Case{1800 * kKiB, 4},
                        Case{7 * 1024 * kKiB, 15}, Case{8 * 1024 * kKiB, 0}, Case{UINT64_MAX, 0}}) {
    const auto gate = refinement_gate_for_file(c.file_bytes);
    ASSERT_EQ(gate != nullptr, c.places != 0) << c.file_bytes << " bytes";
    if (!gate) continue;
    EXPECT_EQ(most_at_once(
                  c.places + 3, c.places, [&] { gate->enter(); }, [&] { gate->leave(); }),
              c.places)
        << c.file_bytes << " bytes";
  }
}

}  // namespace
}  // namespace quelmar
