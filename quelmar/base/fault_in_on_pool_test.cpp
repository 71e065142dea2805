#include "quelmar/base/fault_in_on_pool.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Backing the pages must leave every byte as it was, the partial pages at
// both ends and what lies around the range included: a list half filled
// before its rest is backed keeps its entries.
TEST(FaultInOnPool, LeavesEveryByteAsItWas) {
  constexpr std::size_t bytes = std::size_t{40} << 20;
  const auto buffer = std::make_unique<std::uint8_t[]>(bytes);
  const auto pattern = [](std::size_t i) { return static_cast<std::uint8_t>(i * 131 + 7); };
  for (std::size_t i = 0; i < bytes; ++i) buffer[i] = pattern(i);
  struct Range {
    std::size_t from, size;
  };
  // Unaligned at both ends; below the size that is backed; nothing.
  for (const Range range :
       {Range{123, bytes - 4567}, Range{5, std::size_t{1} << 20}, Range{0, 0}}) {
    fault_in_on_pool(buffer.get() + range.from, range.size);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < bytes; ++i) changed += buffer[i] != pattern(i);
    EXPECT_EQ(changed, 0u) << "from " << range.from << " size " << range.size;
  }
  fault_in_on_pool(nullptr, bytes);  // no list: nothing to back
}

// A list sized with its new pages backed first is the list `resize` makes:
// the entries it had keep their values, the new ones are value-initialized
// (the backing must not stand in for their making, nor write over what the
// list held before its end), and a shorter size cuts it.
TEST(FaultInOnPool, ResizeBackedKeepsEntriesAndMakesTheNewOnes) {
  struct Case {
    const char* what;
    std::size_t had, size;
    bool room = true;  // the list had room for `size` before (else it moves)
  };
  constexpr std::size_t large = (std::size_t{6} << 20) / sizeof(std::uint64_t);
  for (const Case c : {Case{"from empty past the backed size", 0, large},
                       Case{"grown past the backed size", 1000, large},
                       Case{"grown below the backed size", 1000, 5000},
                       Case{"grown within its room", large - 10, large}, Case{"cut", large, 1000},
                       Case{"emptied", 1000, 0},
                       Case{"moved to a larger block past the backed size", 1000, large, false}}) {
    // The room past the size held other values, as a reused block does.
    std::vector<std::uint64_t> list(c.room ? std::max(c.had, c.size) : c.had,
                                    0xABABABABABABABABull);
    list.resize(c.had);
    if (!c.room) list.shrink_to_fit();
    for (std::size_t i = 0; i < c.had; ++i) list[i] = i * 7 + 1;
    resize_backed_on_pool(list, c.size);
    ASSERT_EQ(list.size(), c.size) << c.what;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.size; ++i) wrong += list[i] != (i < c.had ? i * 7 + 1 : 0);
    EXPECT_EQ(wrong, 0u) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
