#include "quelmar/base/fault_in_on_pool.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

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

}  // namespace
}  // namespace quelmar
