// A run's segments come out the same whether its frames inflate on the
// calling thread or a group at a time on the pool: the same frames, bytes
// and records in the same order, and on a damaged run the same segments
// before the same failure.

#include "quelmar/element_index/run_segments.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/limits.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

struct Visited {
  std::vector<std::size_t> frames;
  std::vector<std::uint64_t> ends;
  std::vector<std::uint8_t> joined;
  std::vector<RecordSpan> records;

  friend bool operator==(const Visited&, const Visited&) = default;
};

// Every run of the payload's record frames, segment by segment, and the
// first failure's text ("" when every run scanned).
struct Scanned {
  std::vector<Visited> segments;
  std::string failure;
};

Scanned scan_runs(std::span<const std::uint8_t> payload, const PartitionIndex& index,
                  unsigned width, std::uint64_t limit, RunInflation inflation) {
  Scanned out;
  RunState segment;
  for (std::size_t first = 0; first < index.frames.size();) {
    const std::size_t last = run_end(index.frames, first);
    if (is_record_frame_kind(index.frames[first].frame_kind)) {
      auto done = for_each_run_segment(
          payload, index.frames, first, last, width, limit, "Partitions/0", segment,
          [&](RunState& seg) -> RvtResult<void> {
            out.segments.push_back({seg.frames, seg.ends, seg.joined, seg.records});
            return {};
          },
          inflation);
      if (!done) {
        out.failure = done.error().display();
        return out;
      }
    }
    first = last;
  }
  return out;
}

struct Partition {
  std::vector<std::uint8_t> payload;
  PartitionIndex index;
  unsigned width = 4;
};

Partition largest_partition(const char* name) {
  auto file = RvtFile::open_bytes(writeback_testing::read_file(corpus::corpus_file(name)));
  EXPECT_TRUE(file.has_value()) << name;
  Partition out;
  if (!file) return out;
  for (const std::string& stream : file->list_streams()) {
    if (!stream.starts_with("Partitions/") || stream.size() <= 11) continue;
    auto payload = file->read_stream_payload(stream, 1u << 30);
    if (!payload || payload->size() <= out.payload.size()) continue;
    out.payload = std::move(*payload);
  }
  out.index = partition_frames_of(out.payload);
  out.width = commit_id_width(*file);
  return out;
}

// Both ways on a pool of eight threads, whatever the machine has, and
// ahead on the pool once more under a process limit of one thread (the
// arena still counting eight), where the frames inflate one at a time.
void expect_same_both_ways(std::span<const std::uint8_t> payload, const PartitionIndex& index,
                           unsigned width, std::uint64_t limit, const std::string& what,
                           bool expect_failure) {
  tbb::task_arena arena(8);
  Scanned on_caller, on_pool, on_one_thread;
  arena.execute([&] {
    on_caller = scan_runs(payload, index, width, limit, RunInflation::OnCaller);
    on_pool = scan_runs(payload, index, width, limit, RunInflation::AheadOnPool);
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    on_one_thread = scan_runs(payload, index, width, limit, RunInflation::AheadOnPool);
  });
  EXPECT_EQ(!on_caller.failure.empty(), expect_failure) << what << ": " << on_caller.failure;
  for (const Scanned* other : {&on_pool, &on_one_thread}) {
    EXPECT_EQ(other->failure, on_caller.failure) << what;
    ASSERT_EQ(other->segments.size(), on_caller.segments.size()) << what;
    for (std::size_t i = 0; i < on_caller.segments.size(); ++i)
      EXPECT_TRUE(other->segments[i] == on_caller.segments[i]) << what << ", segment " << i;
  }
}

class RunSegmentsCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(RunSegmentsCorpus, AheadOnThePoolGivesTheSegmentsOfTheCaller) {
  const Partition p = largest_partition(GetParam());
  ASSERT_FALSE(p.index.frames.empty()) << GetParam();
  expect_same_both_ways(p.payload, p.index, p.width, max_stream_bytes, GetParam(), false);
}

// A small project, one whose large records cross frames, and one with
// 8-byte ids.
INSTANTIATE_TEST_SUITE_P(Files, RunSegmentsCorpus,
                         ::testing::Values("2019_walls-tutorial.rvt", "2019_LittleHouse.rvt",
                                           "2025_Actions_Sample.rvt"));

// The frame in the middle of the longest run, where a group inflated ahead
// holds frames before and after it.
std::size_t middle_of_longest_run(const PartitionIndex& index) {
  std::size_t best_first = 0, best_len = 0;
  for (std::size_t first = 0; first < index.frames.size();) {
    const std::size_t last = run_end(index.frames, first);
    if (is_record_frame_kind(index.frames[first].frame_kind) && last - first > best_len) {
      best_first = first;
      best_len = last - first;
    }
    first = last;
  }
  return best_first + best_len / 2;
}

// Segments the caller takes are passed over, every other one visited as a
// scan of the whole run visits it, both ways of inflating: the caller here
// takes every other segment of a whole scan, and the frames it takes are
// never handed on.
TEST(RunSegments, SegmentsTheCallerTakesArePassedOver) {
  const Partition p = largest_partition("2019_LittleHouse.rvt");
  const Scanned whole =
      scan_runs(p.payload, p.index, p.width, max_stream_bytes, RunInflation::OnCaller);
  ASSERT_TRUE(whole.failure.empty()) << whole.failure;
  std::map<std::size_t, std::size_t> taken;  // first frame -> frames
  std::vector<Visited> left;
  for (std::size_t i = 0; i < whole.segments.size(); ++i)
    if (i % 2 == 0)
      taken.emplace(whole.segments[i].frames.front(), whole.segments[i].frames.size());
    else
      left.push_back(whole.segments[i]);
  ASSERT_GT(left.size(), 10u);
  tbb::task_arena arena(8);
  for (const RunInflation inflation : {RunInflation::OnCaller, RunInflation::AheadOnPool}) {
    std::vector<Visited> visited;
    std::size_t asked_inside = 0;
    arena.execute([&] {
      RunState segment;
      for (std::size_t first = 0; first < p.index.frames.size();) {
        const std::size_t last = run_end(p.index.frames, first);
        if (is_record_frame_kind(p.index.frames[first].frame_kind)) {
          auto done = for_each_run_segment(
              p.payload, p.index.frames, first, last, p.width, max_stream_bytes, "Partitions/0",
              segment,
              [&](RunState& seg) -> RvtResult<void> {
                visited.push_back({seg.frames, seg.ends, seg.joined, seg.records});
                return {};
              },
              inflation,
              [&](std::size_t at) -> std::size_t {
                const auto it = taken.find(at);
                if (it != taken.end()) return it->second;
                // Asked only where a segment of the whole scan starts.
                if (std::ranges::none_of(whole.segments,
                                         [&](const Visited& v) { return v.frames.front() == at; }))
                  ++asked_inside;
                return 0;
              });
          ASSERT_TRUE(done.has_value()) << done.error().display();
        }
        first = last;
      }
    });
    EXPECT_EQ(asked_inside, 0u);
    ASSERT_EQ(visited.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
      EXPECT_TRUE(visited[i] == left[i]) << "segment " << i;
  }
}

TEST(RunSegments, ADamagedRunFailsAlikeAfterTheSameSegments) {
  const Partition p = largest_partition("2019_walls-tutorial.rvt");
  ASSERT_FALSE(p.index.frames.empty());
  const std::size_t middle = middle_of_longest_run(p.index);
  const PartitionFrame& frame = p.index.frames[middle];
  ASSERT_GT(frame.stored_len, 64u);

  // The deflate data of one frame overwritten: that frame does not inflate.
  std::vector<std::uint8_t> garbled = p.payload;
  for (std::size_t i = 16; i < 48; ++i) garbled[frame.member_offset + i] ^= 0x5a;
  expect_same_both_ways(garbled, p.index, p.width, max_stream_bytes, "garbled frame", true);

  // The payload cut inside that frame: it and every later one lie outside.
  const std::vector<std::uint8_t> cut(p.payload.begin(),
                                      p.payload.begin() + frame.member_offset + 20);
  expect_same_both_ways(cut, p.index, p.width, max_stream_bytes, "cut payload", true);

  // A limit smaller than the first frame of a run.
  expect_same_both_ways(p.payload, p.index, p.width, 1'000, "limit below a frame", true);
}

TEST(RunSegments, ASegmentGrowingPastTheLimitFailsAlike) {
  // Records cross frames here, so some segment holds several frames.
  const Partition p = largest_partition("2019_LittleHouse.rvt");
  const Scanned whole =
      scan_runs(p.payload, p.index, p.width, max_stream_bytes, RunInflation::OnCaller);
  ASSERT_TRUE(whole.failure.empty()) << whole.failure;
  // A limit every frame fits in alone, but not some segment.
  std::uint64_t largest_frame = 0, largest_segment = 0;
  for (const Visited& v : whole.segments) {
    largest_segment = std::max<std::uint64_t>(largest_segment, v.joined.size());
    for (std::size_t i = 0; i < v.ends.size(); ++i)
      largest_frame = std::max(largest_frame, v.ends[i] - (i == 0 ? 0 : v.ends[i - 1]));
  }
  ASSERT_GT(largest_segment, largest_frame);
  expect_same_both_ways(p.payload, p.index, p.width, largest_frame, "segment past the limit", true);
}

}  // namespace
}  // namespace quelmar
