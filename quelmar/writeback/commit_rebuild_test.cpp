/*
 * Checks apply_replacements against a simpler assembly of the same edits, and checks the ranges it
 * must refuse. Accepted cases patch a 100-byte patterned payload, varying the spare capacity and
 * the change in length so that both reuse of the buffer and a new one come up.
 */
#include "quelmar/writeback/commit_rebuild.hpp"

#include <gtest/gtest.h>

namespace quelmar::commit_detail {
namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // Seven is odd, so the pattern repeats only after 256 bytes: in 100 bytes no two are equal, and
  // a byte shifted to the wrong place shows. Index 37 gives 260, stored as 4.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return v;
}

// What the replacements mean, written out the plain way.
std::vector<std::uint8_t> expected(const std::vector<std::uint8_t>& payload,
                                   const std::vector<StoredReplacement>& replacements) {
  std::vector<std::uint8_t> out;
  std::uint64_t at = 0;
  for (const StoredReplacement& r : replacements) {
    // Needs sorted ranges that don't overlap; with r.start below `at` the iterator pair would run
    // backwards.
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
               payload.begin() + static_cast<std::ptrdiff_t>(r.start));
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    at = r.end;
  }
  out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at), payload.end());
  return out;
}

// `len` is independent of the range it replaces: rep(5, 6, 9, ...) puts 9 bytes over 1, a growth
// of 8.
StoredReplacement rep(std::uint64_t start, std::uint64_t end, std::size_t len, std::uint8_t fill) {
  return {start, end, std::vector<std::uint8_t>(len, fill)};
}

// Each way the payload is assembled (in place from the front, from the
// back, or into a new buffer) writes the same bytes as the plain assembly;
// the in-place ways shift the bytes between changes over each other.
TEST(ApplyReplacements, EveryAssemblyWritesWhatTheReplacementsMean) {
  struct Case {
    const char* name;
    // Growth is weighed against this: 12 bytes over 1 adds 11 and fits a spare of 11, while 8 + 3
    // = 11 exceeds a spare of 3.
    std::size_t spare;  // capacity beyond the payload
    std::vector<StoredReplacement> replacements;
  };
  const std::vector<Case> cases = {
      {"same lengths", 0, {rep(3, 8, 5, 0xA1), rep(40, 41, 1, 0xA2)}},
      {"all shrink", 0, {rep(2, 12, 3, 0xB1), rep(20, 20, 0, 0xB2), rep(50, 90, 1, 0xB3)}},
      {"one shrinks to nothing", 0, {rep(10, 30, 0, 0xB4)}},
      {"all grow within the capacity", 64, {rep(5, 6, 9, 0xC1), rep(30, 33, 20, 0xC2)}},
      {"growth exactly fills the capacity", 11, {rep(0, 1, 12, 0xC3)}},
      {"growth past the capacity", 3, {rep(5, 6, 9, 0xD1), rep(99, 100, 4, 0xD2)}},
      {"mixed growth and shrinking", 64, {rep(5, 25, 2, 0xE1), rep(60, 61, 30, 0xE2)}},
      {"a change at the very end", 64, {rep(95, 100, 40, 0xF1)}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> payload = counting(100);
    // Computed before the move below, which gives the payload's buffer away.
    const std::vector<std::uint8_t> want = expected(payload, c.replacements);
    payload.reserve(payload.size() + c.spare);
    auto got = apply_replacements(std::move(payload), c.replacements);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, want) << c.name;
  }
}

TEST(ApplyReplacements, OverlappingOrOutOfRangeReplacementsAreRefused) {
  struct Case {
    const char* name;
    std::vector<StoredReplacement> replacements;
  };
  // Against 100 bytes: 10 lies before the previous end 20, 101 is past the end, and 20 > 10.
  const std::vector<Case> cases = {
      {"overlapping", {rep(5, 20, 1, 1), rep(10, 30, 1, 2)}},
      {"past the end", {rep(90, 101, 1, 1)}},
      {"reversed range", {rep(20, 10, 1, 1)}},
  };
  for (const Case& c : cases) {
    auto got = apply_replacements(counting(100), c.replacements);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().text(), "rebuilt frames overlap in the stream") << c.name;
  }
}

}  // namespace
}  // namespace quelmar::commit_detail
