// Record locations on real files: every record a whole-run scan finds is
// listed once per place it sits, in the segment that holds all its bytes,
// and that segment inflated alone holds the record as the run does; a
// segment never starts inside a record, so records that cross frames are
// located with all their frames.

#include "quelmar/element_index/record_locations.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "quelmar/base/limits.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/run_layout.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

class RecordLocationsCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordLocationsCorpus, EveryRecordLiesInItsListedSegment) {
  auto file = RvtFile::open_bytes(writeback_testing::read_file(corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const unsigned width = commit_id_width(*file);
  auto shared = quelmar::record_locations(*file);
  ASSERT_TRUE(shared.has_value()) << shared.error().display();
  const RecordLocations& locations = **shared;
  EXPECT_EQ(locations.id_width, width);
  EXPECT_TRUE(std::is_sorted(locations.records.begin(), locations.records.end(),
                             [](const RecordLocation& a, const RecordLocation& b) {
                               return std::tie(a.id, a.frame_kind, a.stream, a.first_frame) <
                                      std::tie(b.id, b.frame_kind, b.stream, b.first_frame);
                             }));
  // Each segment scanned alone, once: (stream, first frame) → its records.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<RecordSpan>> segments;
  std::size_t crossing = 0;
  std::size_t scanned = 0;
  for (std::uint32_t si = 0; si < locations.streams.size(); ++si) {
    const LocatedStream& stream = locations.streams[si];
    auto payload = file->read_stream_payload(stream.name, 1u << 30);
    ASSERT_TRUE(payload.has_value());
    const PartitionIndex index = partition_frames_of(*payload);
    ASSERT_EQ(index.frames, stream.frames) << stream.name;
    for (std::size_t first = 0; first < index.frames.size();) {
      const std::uint32_t kind = index.frames[first].frame_kind;
      std::size_t last = first;
      std::vector<std::uint8_t> joined;
      std::vector<std::uint64_t> ends;
      for (; last < index.frames.size() && index.frames[last].frame_kind == kind; ++last) {
        auto bytes =
            inflate_partition_frame(*payload, index.frames[last], quelmar::max_inflated_bytes);
        ASSERT_TRUE(bytes.has_value());
        joined.insert(joined.end(), bytes->begin(), bytes->end());
        ends.push_back(joined.size());
      }
      if (kind < kPlainFrameKind || kind > kGraphicsFrameKind) {
        first = last;
        continue;
      }
      const bool plain = kind == kPlainFrameKind;
      const auto records =
          plain ? scan_plain_records(joined, width) : scan_tagged_records(joined, width);
      const std::uint64_t header = record_header_bytes(width, plain);
      for (const RecordSpan& r : records) {
        if (!plain && !record_checksum_matches(joined, r)) continue;
        ++scanned;
        const auto [a, b] = frames_touched(ends, r.offset - header, r.offset + r.len + 4);
        crossing += a != b;
        const auto listed = locations.find(r.id, kind);
        const auto here = std::find_if(listed.begin(), listed.end(), [&](const RecordLocation& l) {
          return l.stream == si && l.first_frame <= first + a &&
                 first + b < l.first_frame + l.frames;
        });
        ASSERT_NE(here, listed.end()) << stream.name << " record " << r.id << " kind " << kind;
        // The segment alone holds the record's bytes as the run does.
        const std::size_t seg_first = here->first_frame - first;
        const std::uint64_t seg_start = seg_first == 0 ? 0 : ends[seg_first - 1];
        auto& seg_records = segments[{si, here->first_frame}];
        if (seg_records.empty()) {
          std::vector<std::uint8_t> alone;
          for (std::uint32_t k = 0; k < here->frames; ++k) {
            auto bytes = inflate_partition_frame(*payload, index.frames[here->first_frame + k],
                                                 quelmar::max_inflated_bytes);
            ASSERT_TRUE(bytes.has_value());
            alone.insert(alone.end(), bytes->begin(), bytes->end());
          }
          seg_records =
              plain ? scan_plain_records(alone, width) : scan_tagged_records(alone, width);
        }
        EXPECT_TRUE(std::any_of(seg_records.begin(), seg_records.end(),
                                [&](const RecordSpan& s) {
                                  return s.id == r.id && s.len == r.len &&
                                         s.offset + seg_start == r.offset;
                                }))
            << stream.name << " record " << r.id;
      }
      first = last;
    }
  }
  EXPECT_EQ(scanned, locations.records.size());
  RecordProperty("crossing", static_cast<int>(crossing));
}

// The segments listed as mentioning an id are exactly those whose inflated
// bytes hold the id's stored form somewhere, found here by a plain search
// of every segment for every id the element table lists: a delete that
// searches only the listed ones for what refers to the element misses none.
TEST_P(RecordLocationsCorpus, MentionsAreTheSegmentsThatHoldAnIdsBytes) {
  auto file = RvtFile::open_bytes(writeback_testing::read_file(corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto shared = quelmar::record_locations(*file);
  ASSERT_TRUE(shared.has_value()) << shared.error().display();
  const RecordLocations& locations = **shared;
  ASSERT_TRUE(locations.mentions_indexed);
  auto ids = element_id_set(*file);
  ASSERT_TRUE(ids.has_value()) << ids.error().display();
  const unsigned width = locations.id_width;
  const auto value_of = [&](std::span<const std::uint8_t> form) {
    std::uint64_t v = 0;
    for (unsigned k = 0; k < width; ++k) v |= std::uint64_t{form[k]} << (8 * k);
    return v;
  };
  // Each id's stored form, its low `width` bytes, kept as the number they
  // read as: a set of byte vectors drew a false overread warning from g++.
  const std::uint64_t form_mask =
      width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
  std::set<std::uint64_t> forms;
  for (std::int64_t id : (*ids)->ordered) forms.insert(static_cast<std::uint64_t>(id) & form_mask);
  std::set<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t>> expected, got;
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> segments;
  for (const RecordLocation& r : locations.records)
    segments.emplace(r.stream, r.first_frame, r.frames);
  std::map<std::uint32_t, std::vector<std::uint8_t>> payloads;
  for (const auto& [stream, first, frames] : segments) {
    auto& payload = payloads[stream];
    if (payload.empty()) {
      auto read = file->read_stream_payload(locations.streams[stream].name, 1u << 30);
      ASSERT_TRUE(read.has_value());
      payload = std::move(*read);
    }
    std::vector<std::uint8_t> joined;
    for (std::uint32_t k = 0; k < frames; ++k) {
      auto bytes = inflate_partition_frame(payload, locations.streams[stream].frames[first + k],
                                           quelmar::max_inflated_bytes);
      ASSERT_TRUE(bytes.has_value());
      joined.insert(joined.end(), bytes->begin(), bytes->end());
    }
    for (std::size_t at = 0; at + width <= joined.size(); ++at) {
      const std::uint64_t window = value_of(std::span(joined).subspan(at, width));
      if (forms.contains(window)) expected.emplace(window, stream, first, frames);
    }
  }
  // A segment of which no record is listed (none whose check word matches)
  // may be listed as mentioning ids too: it is searched for nothing else.
  const std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : 0xFFFF'FFFFull;
  for (const std::int64_t id : (*ids)->ordered) {
    const std::uint64_t value = static_cast<std::uint64_t>(id) & mask;
    const auto of = locations.mentions_of(value);
    EXPECT_TRUE(std::ranges::is_sorted(of, {}, [](const IdMention& m) {
      return std::pair(m.stream, m.first_frame);
    })) << value;
    for (const IdMention& m : of) {
      EXPECT_EQ(m.form, value);
      if (!segments.contains({m.stream, m.first_frame, m.frames})) continue;
      EXPECT_TRUE(got.emplace(m.form, m.stream, m.first_frame, m.frames).second)
          << "listed twice: " << m.form;
    }
  }
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(expected.empty());
  RecordProperty("mentions", static_cast<int>(got.size()));
}

// A scan that leaves the mentions out lists the same records, streams and
// segment tails as the file's locations, and no mention: it answers where
// records lie exactly as they do.
TEST_P(RecordLocationsCorpus, LeavingOutTheMentionsKeepsEveryOtherPart) {
  auto file = RvtFile::open_bytes(writeback_testing::read_file(corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto shared = quelmar::record_locations(*file);
  ASSERT_TRUE(shared.has_value()) << shared.error().display();
  auto bare = find_record_locations(*file, commit_id_width(*file), MentionIndex::LeftOut);
  ASSERT_TRUE(bare.has_value()) << bare.error().display();
  const RecordLocations& with = **shared;
  EXPECT_EQ(bare->id_width, with.id_width);
  EXPECT_EQ(bare->records, with.records);
  ASSERT_EQ(bare->streams.size(), with.streams.size());
  for (std::size_t s = 0; s < with.streams.size(); ++s) {
    EXPECT_EQ(bare->streams[s].name, with.streams[s].name);
    EXPECT_EQ(bare->streams[s].frames, with.streams[s].frames);
    EXPECT_EQ(bare->streams[s].blocks, with.streams[s].blocks);
    EXPECT_EQ(bare->streams[s].final_reproduced, with.streams[s].final_reproduced);
    EXPECT_EQ(bare->streams[s].segment_tails, with.streams[s].segment_tails);
  }
  EXPECT_FALSE(bare->mentions_indexed);
  EXPECT_TRUE(bare->mentions.empty());
  EXPECT_TRUE(bare->form_segments.empty());
  EXPECT_TRUE(with.mentions_indexed);
}

// Two scans' locations answer alike: the same records, streams and tails,
// and the same segments for every form of the element table.
void expect_same_locations(const RecordLocations& got, const RecordLocations& want,
                           const std::vector<std::int64_t>& ids, const std::string& what) {
  EXPECT_EQ(got.records, want.records) << what;
  ASSERT_EQ(got.streams.size(), want.streams.size()) << what;
  for (std::size_t s = 0; s < want.streams.size(); ++s) {
    EXPECT_EQ(got.streams[s].frames, want.streams[s].frames) << what;
    EXPECT_EQ(got.streams[s].segment_tails, want.streams[s].segment_tails) << what;
  }
  EXPECT_EQ(got.mentions_indexed, want.mentions_indexed) << what;
  const std::uint64_t mask = want.id_width == 8 ? ~std::uint64_t{0} : 0xFFFF'FFFFull;
  std::size_t differing = 0;
  for (const std::int64_t id : ids) {
    const std::uint64_t form = static_cast<std::uint64_t>(id) & mask;
    if (got.mentions_of(form) != want.mentions_of(form)) ++differing;
  }
  EXPECT_EQ(differing, 0u) << what;
}

// A commit rewrites a few segments and keeps every other frame: the scan of
// what it wrote takes the segments a scan of its input kept, first without
// the forms and then with them, and finds what a scan from scratch finds,
// inflating only the segments it had not seen. A scan without the forms (an
// open's) takes kept segments but keeps none of its own.
TEST(RecordLocationsKeptCorpus, AScanOfACommitsOutputFromKeptSegmentsIsTheScanFromScratch) {
  const auto input = writeback_testing::read_file(corpus::corpus_file("2019_LittleHouse.rvt"));
  std::vector<RecordEdit> edits;
  edits.push_back(set_pinned_record_edit(131217, true));
  auto written = apply_record_edits(input, std::move(edits));
  ASSERT_TRUE(written.has_value()) << written.error().display();
  ASSERT_EQ(written->applied.size(), 1u);
  KeptSegments kept(std::size_t{256} << 20);
  KeptSegments none(0);
  std::size_t segments = 0;
  const std::vector<std::uint8_t>* both[] = {&input, &written->bytes};
  for (const auto* bytes : both) {
    auto file = RvtFile::open_bytes(*bytes);
    ASSERT_TRUE(file.has_value()) << file.error().display();
    const unsigned width = commit_id_width(*file);
    auto ids = element_id_set(*file);
    ASSERT_TRUE(ids.has_value());
    const std::string what = bytes == &input ? "input" : "output";
    auto scratch = find_record_locations(*file, width, MentionIndex::Built, none);
    ASSERT_TRUE(scratch.has_value()) << scratch.error().display();
    ASSERT_TRUE(scratch->mentions_indexed);
    EXPECT_EQ(none.size(), 0u);
    const std::size_t kept_before = kept.size();
    auto bare = find_record_locations(*file, width, MentionIndex::LeftOut, kept);
    ASSERT_TRUE(bare.has_value()) << bare.error().display();
    EXPECT_EQ(bare->records, scratch->records) << what;
    EXPECT_EQ(kept.size(), kept_before) << what;
    auto again = find_record_locations(*file, width, MentionIndex::Built, kept);
    ASSERT_TRUE(again.has_value()) << again.error().display();
    expect_same_locations(*again, *scratch, (*ids)->ordered, what);
    if (bytes == &input) {
      segments = kept.size();
      continue;
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> listed;
    for (const FormSegment& s : scratch->form_segments) listed.emplace(s.stream, s.first_frame);
    // The input's segments, and at most a few of the output's.
    EXPECT_LT(kept.size() - segments, listed.size() / 4);
  }
}

// A small project, a project whose large records cross frames, and one with
// 8-byte ids.
INSTANTIATE_TEST_SUITE_P(Files, RecordLocationsCorpus,
                         ::testing::Values("2019_walls-tutorial.rvt", "2019_LittleHouse.rvt",
                                           "2025_Actions_Sample.rvt"));

TEST(RecordLocations, FindListsEveryPlaceOfOneRecordInOrder) {
  RecordLocations l;
  l.records = {{5, 101, 0, 0, 1}, {7, 102, 0, 2, 1}, {7, 102, 1, 0, 3}, {7, 103, 0, 4, 1}};
  const auto found = l.find(7, 102);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].stream, 0u);
  EXPECT_EQ(found[1].stream, 1u);
  EXPECT_TRUE(l.find(7, 101).empty());
  EXPECT_TRUE(l.find(8, 102).empty());
  EXPECT_EQ(l.find(5, 101).size(), 1u);
}

}  // namespace
}  // namespace quelmar
