/*
 * Checks the member offsets frames_to_read returns for one small partition stream built in memory.
 * A table varies the kept flags, the wanted and mentioned ids and whether mentions are indexed;
 * each row builds its own locations and rewritten list before comparing. A last test asks for a
 * stream name the locations lack.
 */
#include "src/model/save/frames_to_read.hpp"

#include <gtest/gtest.h>

#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace dorvek {
namespace {

// One partition stream of seven frames: records in three segments (frames
// 0-1, frame 2, frames 3-5; ids 10 and 11, 20, 30 and 31), then a frame of
// another kind. Frame k's member lies at 1000 + 100 k.
constexpr std::uint32_t kOtherKind = 7;
quelmar::RecordLocations one_stream(bool mentions_indexed) {
  quelmar::RecordLocations out;
  // Four-byte ids give the lookup mask 0xFFFFFFFF, so ids as small as these pass through it
  // unchanged.
  out.id_width = 4;
  quelmar::LocatedStream stream;
  stream.name = "Partitions/5";
  for (std::uint32_t k = 0; k < 7; ++k) {
    quelmar::PartitionFrame f;
    f.member_offset = 1000 + 100 * k;
    f.frame_kind = k == 6 ? kOtherKind : quelmar::kElementFrameKind;
    stream.frames.push_back(f);
  }
  out.streams.push_back(stream);
  const auto at = [](std::uint64_t id, std::uint32_t first, std::uint32_t frames) {
    return quelmar::RecordLocation{id, quelmar::kElementFrameKind, 0, first, frames};
  };
  // Records sharing a segment repeat its first frame and length, so wanting 11 alone still pulls
  // in frames 0 and 1.
  out.records = {at(10, 0, 2), at(11, 0, 2), at(20, 2, 1), at(30, 3, 3), at(31, 3, 3)};
  out.mentions_indexed = mentions_indexed;
  // Segment 3-5 holds the bytes of id 20 (a record there refers to it).
  if (mentions_indexed) out.mentions = {{20, 0, 3, 3}};
  return out;
}

// Order matters, since results are compared as vectors: frames {2, 3} must give {1200, 1300}.
std::vector<std::uint64_t> offsets(std::initializer_list<int> frames) {
  std::vector<std::uint64_t> out;
  for (int k : frames) out.push_back(1000 + 100 * static_cast<std::uint64_t>(k));
  return out;
}

TEST(FramesToRead, WalksTheRebuiltFramesAndTheSegmentsOfWhatIsRead) {
  struct Case {
    const char* what;
    std::vector<bool> kept;  // empty: the stream was not rewritten
    std::unordered_set<std::int64_t> wanted;
    std::set<std::uint64_t> mentioned;
    bool mentions_indexed;
    std::optional<std::vector<std::uint64_t>> walked;  // none: the stream is walked whole
  };
  const std::vector<bool> all(7, true);
  // Frame 4 lies in segment 3-5, so losing it forces all three frames to be walked even when only
  // id 10 is wanted; frame 2 stays out.
  std::vector<bool> one_rebuilt = all;
  one_rebuilt[4] = false;
  const std::vector<Case> cases = {
      {"a kept stream: only the segment of what is read", all, {20}, {}, true, offsets({2})},
      {"a record in a longer segment: all its frames", all, {11}, {}, true, offsets({0, 1})},
      {"a rebuilt frame: its whole segment", one_rebuilt, {10}, {}, true, offsets({0, 1, 3, 4, 5})},
      {"nothing read, nothing rebuilt", all, {}, {}, true, offsets({})},
      {"a stream the save did not rewrite counts as kept", {}, {30}, {}, true, offsets({3, 4, 5})},
      {"a segment mentioning a changed element", all, {20}, {20}, true, offsets({2, 3, 4, 5})},
      {"mentions not indexed are not guessed", all, {20}, {20}, false, offsets({2})},
      {"every record frame needed: walked whole", all, {10, 20, 30}, {}, true, std::nullopt},
      {"a changed frame count: walked whole",
       std::vector<bool>(8, true),
       {20},
       {},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const quelmar::RecordLocations locations = one_stream(c.mentions_indexed);
    std::vector<RewrittenFrames> rewritten;
    if (!c.kept.empty()) {
      RewrittenFrames r{"Partitions/5", {}, c.kept};
      // The written offsets equal the opened file's, so one expected list serves rewritten and
      // untouched streams. The row with eight flags gets eight offsets against seven located
      // frames, and that mismatch drops the stream from the result.
      for (std::size_t k = 0; k < c.kept.size(); ++k) r.written_offsets.push_back(1000 + 100 * k);
      rewritten.push_back(r);
    }
    const auto walked =
        frames_to_read({"Partitions/5"}, rewritten, locations, c.wanted, c.mentioned);
    const auto found = walked.find("Partitions/5");
    // A missing entry means walk the whole stream, while an entry with an empty list means walk
    // nothing, so the two are checked apart.
    if (!c.walked) {
      EXPECT_EQ(found, walked.end());
      continue;
    }
    ASSERT_NE(found, walked.end());
    EXPECT_EQ(found->second, *c.walked);
  }
}

// Id 20 does exist in the located stream, but the name lookup fails first and the stream gets no
// entry.
TEST(FramesToRead, AStreamTheLocationsDoNotDescribeIsWalkedWhole) {
  const quelmar::RecordLocations locations = one_stream(true);
  const auto walked = frames_to_read({"Partitions/9"}, {}, locations, {20}, {});
  EXPECT_TRUE(walked.empty());
}

}  // namespace
}  // namespace dorvek
