// Lists gathered on the pool come in the order of the positions, whatever
// the pool's size and however the positions fall into slices: none, fewer
// than a slice, slices that give nothing, and an uneven count.

#include "quelmar/grep_mesh/gather_in_order.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

TEST(GatherInOrder, GivesWhatOneThreadTakingThePositionsInOrderGives) {
  struct Case {
    const char* what;
    std::size_t count;
    // How many values a position gives.
    std::size_t (*given)(std::size_t);
  };
  const Case cases[] = {
      {"no position", 0, [](std::size_t) -> std::size_t { return 1; }},
      {"fewer than a slice", 10, [](std::size_t i) -> std::size_t { return i % 3; }},
      {"whole slices that give nothing", 30000,
       [](std::size_t i) -> std::size_t { return (i / 4096) % 2 == 0 ? 0 : i % 4; }},
      {"an uneven count, every position", 12289, [](std::size_t) -> std::size_t { return 1; }},
      {"nothing at all", 9000, [](std::size_t) -> std::size_t { return 0; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < c.count; ++i)
      for (std::size_t n = 0; n < c.given(i); ++n) expected.push_back(i * 8 + n);
    for (const int threads : {1, 3, 8}) {
      std::vector<std::uint64_t> got;
      tbb::task_arena(threads).execute([&] {
        got = gather_in_order<std::uint64_t>(c.count, [&](std::size_t i, auto& part) {
          for (std::size_t n = 0; n < c.given(i); ++n) part.push_back(i * 8 + n);
        });
      });
      EXPECT_EQ(got, expected) << c.what << " on " << threads;
    }
  }
}

}  // namespace
}  // namespace quelmar
