// The search for records naming a floor, on hand-made runs: the floor's id
// inside another record's body names it, the same bytes in the words
// between bodies or in the floor's and its sketch's own records do not.

#include <gtest/gtest.h>

#include "quelmar/native_floors/floor_offset.hpp"

namespace quelmar {
namespace {

constexpr std::uint32_t kFloor = 0x01020304;

// Bodies of 8 bytes at offsets 8, 24, 40 (ids 10, 11, 12), the words
// before each one standing for its length and id.
InflatedRun run_of(std::size_t put_at) {
  InflatedRun run;
  run.bytes.assign(48, 0xAA);
  for (std::uint64_t k = 0; k < 3; ++k) run.records.push_back({10 + k, 8 + 16 * k, 8, 0});
  for (int i = 0; i < 4; ++i) run.bytes[put_at + i] = static_cast<std::uint8_t>(kFloor >> (8 * i));
  return run;
}

TEST(FloorDependents, OnlyBodiesOfOtherRecordsNameTheFloor) {
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<std::int64_t> sketch;
    std::optional<std::int64_t> named;
  };
  const Case cases[] = {
      {"inside the first body", 8, {}, 10},
      {"at the end of the second body", 28, {}, 11},
      {"across two bodies and the words between", 14, {}, std::nullopt},
      {"in the words before a body", 2, {}, std::nullopt},
      {"in the floor's sketch", 40, {12}, std::nullopt},
      {"in the last body, beside a sketch body", 44, {10, 11}, 12},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_body_holding(run_of(c.at), kFloor, 99, c.sketch), c.named) << c.what;
  // The floor's own records never name it.
  EXPECT_EQ(first_body_holding(run_of(8), kFloor, 10, {}), std::nullopt);
}

}  // namespace
}  // namespace quelmar
