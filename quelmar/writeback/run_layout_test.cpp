// Frame boundaries of a joined run after records are written again, on a
// run laid out as Revit slices a large record: one record in frames
// [0, 40), a large record at [40, ...) sliced over three frames, one more
// record in the last frame.

#include "quelmar/writeback/run_layout.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr std::uint64_t kHeader = 12;  // 4-byte ids, tagged

// Record extents: small [0, 40) with body [12, 36); large from 40, body of
// 2 * kSliceBodyBytes + 100 bytes; small after it, 30 bytes.
constexpr std::uint64_t kLargeStart = 40;
constexpr std::uint64_t kLargeBody = 2 * kSliceBodyBytes + 100;
constexpr std::uint64_t kLargeEnd = kLargeStart + kHeader + kLargeBody + 4;
constexpr std::uint64_t kTailEnd = kLargeEnd + 30;

const std::vector<std::uint64_t> kEnds = {
    kLargeStart,                                  // the small record alone
    kLargeStart + kHeader + kSliceBodyBytes,      // header + first slice
    kLargeStart + kHeader + 2 * kSliceBodyBytes,  // second slice
    kTailEnd,                                     // rest, its length, the next record
};

std::vector<RecordSpan> records_of(std::uint64_t large_body) {
  const std::uint64_t large_end = kLargeStart + kHeader + large_body + 4;
  return {{1, kHeader, 24, 0},
          {2, kLargeStart + kHeader, large_body, 0},
          {3, large_end + kHeader, 30 - kHeader - 4, 0}};
}

TEST(RunLayout, FramesTouchedByARange) {
  EXPECT_EQ(frames_touched(kEnds, 0, kLargeStart), std::make_pair(std::size_t{0}, std::size_t{0}));
  EXPECT_EQ(frames_touched(kEnds, kLargeStart, kLargeEnd),
            std::make_pair(std::size_t{1}, std::size_t{3}));
  EXPECT_EQ(frames_touched(kEnds, kLargeEnd, kTailEnd),
            std::make_pair(std::size_t{3}, std::size_t{3}));
}

TEST(RunLayout, LengthWordsAreTheBodyBytesOfEachFrame) {
  EXPECT_EQ(body_bytes_per_frame(records_of(kLargeBody), kEnds),
            (std::vector<std::uint64_t>{24, kSliceBodyBytes, kSliceBodyBytes, 100 + 14}));
}

TEST(RunLayout, SameLengthKeepsEveryBoundary) {
  const RecordReplacement rep{kLargeStart, kLargeEnd, kLargeEnd - kLargeStart};
  EXPECT_EQ(relayout_run(kEnds, std::span(&rep, 1)), kEnds);
}

TEST(RunLayout, AChangeOfLengthLandsInTheRecordsLastFrame) {
  for (const std::int64_t delta : {-99, -1, 1, 5000}) {
    const std::uint64_t body =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(kLargeBody) + delta);
    const RecordReplacement rep{kLargeStart, kLargeEnd, kHeader + body + 4};
    auto ends = relayout_run(kEnds, std::span(&rep, 1));
    ASSERT_TRUE(ends.has_value()) << delta;
    EXPECT_EQ((*ends)[0], kEnds[0]);
    EXPECT_EQ((*ends)[1], kEnds[1]);
    EXPECT_EQ((*ends)[2], kEnds[2]);
    EXPECT_EQ((*ends)[3], static_cast<std::uint64_t>(static_cast<std::int64_t>(kTailEnd) + delta));
    const auto bodies = body_bytes_per_frame(records_of(body), *ends);
    EXPECT_EQ(bodies[1], kSliceBodyBytes);
    EXPECT_EQ(bodies[2], kSliceBodyBytes);
    EXPECT_EQ(bodies[3], static_cast<std::uint64_t>(114 + delta));
  }
}

TEST(RunLayout, AChangeBeforeARecordMovesItsBoundaries) {
  const RecordReplacement rep{0, kLargeStart, kLargeStart + 8};
  auto ends = relayout_run(kEnds, std::span(&rep, 1));
  ASSERT_TRUE(ends.has_value());
  for (std::size_t k = 0; k < kEnds.size(); ++k) EXPECT_EQ((*ends)[k], kEnds[k] + 8);
}

TEST(RunLayout, AShrinkThatEmptiesTheLastSliceIsRefused) {
  // 100 body bytes in the last slice: shrinking by 100 leaves none.
  for (const std::uint64_t shrink : {std::uint64_t{100}, std::uint64_t{5000}}) {
    const RecordReplacement rep{kLargeStart, kLargeEnd, kLargeEnd - kLargeStart - shrink};
    auto ends = relayout_run(kEnds, std::span(&rep, 1));
    ASSERT_FALSE(ends.has_value()) << shrink;
    EXPECT_EQ(ends.error(), "new length does not fit the frames the record spans");
  }
}

// The counts a commit takes once per run answer what each frame alone
// answers: which frames a record crosses into or out of (sliced frames),
// and the definition each stored length word follows.
TEST(RunLayout, CountsOfARunAreThoseOfEachFrameAlone) {
  const std::vector<std::uint8_t> joined(kTailEnd, 0);
  const auto records = records_of(kLargeBody);
  const RunCounts sliced =
      count_run(records, kEnds, joined, body_bytes_per_frame(records, kEnds), 4, false);
  EXPECT_EQ(sliced.crossed, (std::vector<bool>{false, true, true}));
  for (std::size_t k = 0; k < kEnds.size(); ++k) EXPECT_EQ(sliced.slice(k), k > 0) << k;
  EXPECT_EQ(sliced.records, (std::vector<std::uint64_t>{1, 1, 0, 1}));

  // Records that end exactly where their frames end slice nothing.
  const std::vector<std::uint64_t> whole_ends = {40, 70};
  const std::vector<RecordSpan> whole = {{1, kHeader, 24, 0}, {2, 40 + kHeader, 14, 0}};
  const RunCounts unsliced =
      count_run(whole, whole_ends, joined, std::vector<std::uint64_t>{24, 14}, 4, false);
  EXPECT_EQ(unsliced.crossed, (std::vector<bool>{false}));
  EXPECT_FALSE(unsliced.slice(0));
  EXPECT_FALSE(unsliced.slice(1));

  const auto bodies = body_bytes_per_frame(records, kEnds);
  const auto record_bytes = record_bytes_per_frame(records, kEnds, joined, 4, false);
  const std::vector<std::vector<std::uint64_t>> stored_words = {
      bodies, record_bytes, {1, 2, 3, 4}, {bodies[0], record_bytes[1], 7, record_bytes[3]}};
  for (const auto& stored : stored_words) {
    const auto words = count_run(records, kEnds, joined, stored, 4, false).words;
    ASSERT_EQ(words.size(), kEnds.size());
    for (std::size_t k = 0; k < kEnds.size(); ++k)
      EXPECT_EQ(words[k], stored_length_word(records, kEnds, joined, k, stored[k], 4, false))
          << "frame " << k << " stored " << stored[k];
  }
}

}  // namespace
}  // namespace quelmar
