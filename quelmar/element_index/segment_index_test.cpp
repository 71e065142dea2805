// The segment index on a small made-up layout: what a scan's segments give
// (copies, class tags, the segments holding an id's bytes), and the index of
// bytes a commit rewrote, which must be the index of the new layout made
// from scratch or nothing at all.

#include "quelmar/element_index/segment_index.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr std::uint32_t kHeader = kPlainFrameKind, kElement = kElementFrameKind,
                        kGraphics = kGraphicsFrameKind;

PartitionFrame frame(std::uint32_t kind, std::uint32_t stored_len) {
  PartitionFrame f;
  f.frame_kind = kind;
  f.stored_len = stored_len;
  f.records_len = stored_len * 3;
  return f;
}

// A segment's bytes: each record's body a class tag and the ids it refers
// to, four bytes each, one after another.
struct Body {
  std::uint64_t id;
  std::uint16_t tag;
  std::vector<std::uint32_t> refers_to;
};

struct Segment {
  std::uint32_t stream = 0;
  std::uint32_t kind = 0;
  std::uint32_t first_frame = 0;
  std::uint32_t frames = 1;
  std::vector<Body> bodies;

  std::vector<std::uint8_t> bytes{};
  std::vector<RecordSpan> records{};

  Segment& made() {
    bytes.clear();
    records.clear();
    for (const Body& b : bodies) {
      const std::uint64_t at = bytes.size();
      bytes.push_back(static_cast<std::uint8_t>(b.tag));
      bytes.push_back(static_cast<std::uint8_t>(b.tag >> 8));
      for (const std::uint32_t id : b.refers_to)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
      records.push_back({b.id, at, bytes.size() - at, 0});
    }
    return *this;
  }
  ScannedSegment scanned() const { return {stream, kind, first_frame, frames, bytes, records}; }
};

std::vector<ScannedSegment> scanned(std::vector<Segment>& segments) {
  std::vector<ScannedSegment> out;
  for (Segment& s : segments) out.push_back(s.made().scanned());
  return out;
}

SegmentIndex index_of(const std::vector<std::vector<PartitionFrame>>& frames,
                      std::vector<Segment> segments) {
  std::vector<std::span<const PartitionFrame>> spans(frames.begin(), frames.end());
  const auto s = scanned(segments);
  std::vector<std::string> streams;
  for (std::size_t i = 0; i < frames.size(); ++i)
    streams.push_back("Partitions/" + std::to_string(i));
  return build_segment_index(streams, spans, s);
}

// One partition: two header frames holding one segment, two element
// segments of a frame each, a graphics frame, and a frame of another kind.
std::vector<std::vector<PartitionFrame>> stored_frames() {
  return {{frame(kHeader, 10), frame(kHeader, 11), frame(kElement, 12), frame(kElement, 13),
           frame(kGraphics, 14), frame(0x99, 15)}};
}
Segment headers() { return {0, kHeader, 0, 2, {{5, 20, {}}, {6, 21, {5}}}}; }
Segment elements_a() { return {0, kElement, 2, 1, {{5, 30, {7}}, {7, 31, {}}}}; }
Segment elements_b() { return {0, kElement, 3, 1, {{8, 32, {5, 5}}}}; }
Segment graphics() { return {0, kGraphics, 4, 1, {{5, 40, {6}}}}; }
std::vector<Segment> stored_segments() {
  return {headers(), elements_a(), elements_b(), graphics()};
}

TEST(SegmentIndex, ListsEveryCopyTagAndMention) {
  std::vector<Segment> both = stored_segments();
  // Element 7 stored once more, in a second partition.
  both.push_back({1, kElement, 0, 1, {{7, 33, {6}}}});
  auto frames = stored_frames();
  frames.push_back({frame(kElement, 9)});
  const SegmentIndex index = index_of(frames, both);

  ASSERT_EQ(index.find(7, kElement).size(), 2u);
  EXPECT_EQ(index.segments[index.find(7, kElement)[0].segment].stream, 0u);
  EXPECT_EQ(index.segments[index.find(7, kElement)[1].segment].stream, 1u);
  EXPECT_EQ(index.find(7, kElement)[1].class_tag, 33);
  EXPECT_TRUE(index.find(7, kHeader).empty());
  EXPECT_TRUE(index.find(9, kElement).empty());
  EXPECT_EQ(index.find(5, kGraphics).size(), 1u);

  // The segments holding an id's bytes, header and element records only:
  // 5 is in the headers (element 6 refers to it) and in the second element
  // segment; 6 in the second partition's, but not in the graphics one.
  const auto segments_of = [&](std::uint32_t form) {
    std::vector<IndexedSegment> out;
    for (const IndexedMention& m : index.mentions_of(form))
      out.push_back(index.segments[m.segment]);
    return out;
  };
  EXPECT_EQ(segments_of(5), (std::vector<IndexedSegment>{{0, kHeader, 0, 2}, {0, kElement, 3, 1}}));
  EXPECT_EQ(segments_of(6), (std::vector<IndexedSegment>{{1, kElement, 0, 1}}));
  EXPECT_EQ(segments_of(7), (std::vector<IndexedSegment>{{0, kElement, 2, 1}}));
  EXPECT_TRUE(index.covers_form(8));
  EXPECT_FALSE(index.covers_form(9));  // no record of 9: its bytes were not looked for

  // Ids too far apart for a bitmap leave the mentions out.
  std::vector<Segment> far = stored_segments();
  far.push_back({0, kGraphics, 4, 1, {{std::uint64_t{1} << 40, 41, {}}}});
  const SegmentIndex unindexed = index_of(stored_frames(), far);
  EXPECT_FALSE(unindexed.covers_form(5));
  EXPECT_TRUE(unindexed.mentions.empty());
  EXPECT_EQ(unindexed.find(5, kHeader).size(), 1u);
}

TEST(SegmentIndex, FindsAnIdsBytesAtEveryOffset) {
  // Among bytes that are no form (0xFF) and bytes that are all small (0),
  // element 7's four bytes wherever they stand, near either end included.
  for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0}}) {
    for (std::size_t at = 0; at + 4 <= 27; ++at) {
      SCOPED_TRACE(::testing::Message() << "fill " << int(fill) << " at " << at);
      std::vector<std::uint8_t> bytes(27, fill);
      bytes[at] = 7;
      bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
      const std::vector<RecordSpan> records{{7, 0, bytes.size(), 0}, {300, 0, 0, 0}};
      const std::vector<ScannedSegment> segments{{0, kElement, 0, 1, bytes, records}};
      const std::vector<PartitionFrame> frames{frame(kElement, 9)};
      const std::vector<std::span<const PartitionFrame>> spans{frames};
      const SegmentIndex index = build_segment_index({"Partitions/0"}, spans, segments);
      EXPECT_EQ(index.mentions_of(7).size(), 1u);
      EXPECT_TRUE(index.mentions_of(300).empty());
    }
  }
}

struct PatchCase {
  const char* name;
  std::vector<std::vector<PartitionFrame>> frames;  // of the new bytes
  std::vector<Segment> written;
  // The new bytes' segments, where the patch must hold; none where it must not.
  std::optional<std::vector<Segment>> after;
  bool other_streams = false;
};

TEST(SegmentIndex, PatchedIndexIsTheNewLayoutsOrNone) {
  Segment rewritten_a = elements_a();
  rewritten_a.bodies[1].refers_to = {8};  // element 7 now refers to 8
  Segment grown_a = rewritten_a;
  grown_a.frames = 2;
  Segment moved_b = elements_b();
  moved_b.first_frame = 4;
  Segment moved_graphics = graphics();
  moved_graphics.first_frame = 5;
  Segment shrunk_headers = headers();
  shrunk_headers.frames = 1;
  Segment shifted_a = elements_a(), shifted_b = elements_b(), shifted_graphics = graphics();
  --shifted_a.first_frame, --shifted_b.first_frame, --shifted_graphics.first_frame;
  Segment joined = elements_a();
  joined.frames = 2;
  joined.bodies.push_back(elements_b().bodies[0]);
  Segment misplaced = rewritten_a;
  misplaced.first_frame = 3;
  Segment unknown = {0, kElement, 2, 1, {{99, 30, {}}}};

  const auto f = [](std::uint32_t kind, std::uint32_t len) { return frame(kind, len); };
  const std::vector<PatchCase> cases = {
      {"a segment rewritten in its frame",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 50), f(kElement, 13), f(kGraphics, 14),
         f(0x99, 15)}},
       {rewritten_a},
       std::vector<Segment>{headers(), rewritten_a, elements_b(), graphics()}},
      {"a segment grown by a frame moves the frames after it",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 50), f(kElement, 51), f(kElement, 13),
         f(kGraphics, 14), f(0x99, 15)}},
       {grown_a},
       std::vector<Segment>{headers(), grown_a, moved_b, moved_graphics}},
      {"a segment shrunk by a frame",
       {{f(kHeader, 52), f(kElement, 12), f(kElement, 13), f(kGraphics, 14), f(0x99, 15)}},
       {shrunk_headers},
       std::vector<Segment>{shrunk_headers, shifted_a, shifted_b, shifted_graphics}},
      {"two adjacent segments written as one",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 50), f(kElement, 51), f(kGraphics, 14),
         f(0x99, 15)}},
       {joined},
       std::vector<Segment>{headers(), joined, graphics()}},
      {"a frame kept that is not the indexed one",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 50), f(kElement, 99), f(kGraphics, 14),
         f(0x99, 15)}},
       {rewritten_a},
       std::nullopt},
      {"a frame more than the written segments account for",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 50), f(kElement, 13), f(kGraphics, 14),
         f(0x99, 15), f(0x99, 16)}},
       {rewritten_a},
       std::nullopt},
      {"a written segment not where the frames it replaced were",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 12), f(kElement, 50), f(kGraphics, 14),
         f(0x99, 15)}},
       {misplaced},
       std::nullopt},
      {"a written segment of records the index does not hold",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 50), f(kElement, 13), f(kGraphics, 14),
         f(0x99, 15)}},
       {unknown},
       std::nullopt},
      {"other streams",
       {{f(kHeader, 10), f(kHeader, 11), f(kElement, 50), f(kElement, 13), f(kGraphics, 14),
         f(0x99, 15)},
        {f(kElement, 9)}},
       {rewritten_a},
       std::nullopt,
       true},
  };
  const SegmentIndex before = index_of(stored_frames(), stored_segments());
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Segment> written = c.written;
    const auto w = scanned(written);
    std::vector<std::span<const PartitionFrame>> spans(c.frames.begin(), c.frames.end());
    std::vector<std::string> streams{"Partitions/0"};
    if (c.other_streams) streams.push_back("Partitions/1");
    const auto patched = patched_segment_index(before, streams, spans, w);
    if (!c.after) {
      EXPECT_FALSE(patched.has_value());
      continue;
    }
    ASSERT_TRUE(patched.has_value());
    const SegmentIndex rebuilt = index_of(c.frames, *c.after);
    EXPECT_EQ(patched->segments, rebuilt.segments);
    EXPECT_EQ(patched->records, rebuilt.records);
    EXPECT_EQ(patched->mentions, rebuilt.mentions);
    EXPECT_TRUE(*patched == rebuilt);
  }
}

TEST(SegmentIndex, CarryGivesTheIndexOnlyForItsBytes) {
  const SharedBytes bytes(std::vector<std::uint8_t>{1, 2, 3, 4});
  const auto index = std::make_shared<const SegmentIndex>();
  const SegmentIndexCarry carry{bytes, index};
  EXPECT_EQ(carry.index_of(bytes), index);
  EXPECT_EQ(carry.index_of(SharedBytes(std::vector<std::uint8_t>{1, 2, 3, 4})), index);
  EXPECT_EQ(carry.index_of(SharedBytes(std::vector<std::uint8_t>{1, 2, 3, 5})), nullptr);
  EXPECT_EQ(carry.index_of(SharedBytes(std::vector<std::uint8_t>{1, 2, 3})), nullptr);
  EXPECT_EQ(SegmentIndexCarry{}.index_of(bytes), nullptr);
}

}  // namespace
}  // namespace quelmar
