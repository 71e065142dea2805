// The batched scans: runs joined across frames on both paths, at any thread
// count; which frames are read; unreadable frames; limits; the capture
// shortcut.

#include <map>
#include <memory>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_kind_scan.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_capture.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

struct SeenRecord {
  std::uint64_t id;
  std::uint32_t body_crc;
  friend bool operator==(const SeenRecord&, const SeenRecord&) = default;
};

struct Visits {
  std::vector<SeenRecord> records;
  std::vector<RunView> views;  // bytes not kept
  std::vector<std::uint32_t> view_crcs;
  // Buffers the scan handed over, kept as a visitor that decodes later keeps
  // them; the scan must not change them afterwards.
  std::vector<RunView> kept;
};

// A collect-only visitor that keeps every whole tagged record it is handed.
auto collector(Visits& v, unsigned width) {
  return [&v, width](const RunView& run) {
    for (const auto& s : scan_tagged_records(run.bytes, width)) {
      if (!record_checksum_matches(run.bytes, s)) continue;
      v.records.push_back({s.id, crc32(run.bytes.subspan(s.offset, s.len))});
    }
    v.views.push_back({{}, run.run_origin, run.run_consumed, run.frame_kind, nullptr});
    v.view_crcs.push_back(crc32(run.bytes));
    if (run.owner) v.kept.push_back(run);
    return ScanOutcome<NotFound>::not_found();
  };
}

std::vector<SeenRecord> expected_records(std::span<const RecordSpec> specs) {
  std::vector<SeenRecord> out;
  for (const auto& r : specs) out.push_back({r.id, crc32(r.body)});
  return out;
}

// The frames of a built partition as a streamed scan takes them.
std::vector<StreamedFrameEntry> streamed_frames(const Bytes& payload) {
  std::vector<StreamedFrameEntry> frames;
  for (const PartitionFrame& f : partition_frames_of(payload).frames)
    frames.push_back({f.member_offset, f.stored_len, f.records_len, f.frame_kind});
  return frames;
}

// What a scan hands over: every byte, in order, and how many came from
// each buffer it handed (the scan's own byte vectors, kept here past it).
struct HandOvers {
  Bytes bytes;
  std::map<std::shared_ptr<const void>, std::uint64_t> from;
};

RvtResult<RunScanStats> scan_handing_over(int threads, std::span<const StreamedFrameEntry> frames,
                                          const Bytes& payload, const RunScanRequest& request,
                                          HandOvers& into) {
  const RunVisitor visitor = [&into](const RunView& view) -> RvtResult<VisitStep> {
    into.bytes.insert(into.bytes.end(), view.bytes.begin(), view.bytes.end());
    into.from[view.owner] += view.bytes.size();
    return VisitStep::Continue;
  };
  PayloadFrameSource source(payload);
  tbb::task_arena arena(threads);
  RvtResult<RunScanStats> stats = RunScanStats{};
  arena.execute([&] { stats = scan_runs(frames, source, request, visitor); });
  return stats;
}

// A large element run (some bodies far larger than a frame) sliced into
// frames at odd places, between a plain and a graphics frame.
struct BigPartition {
  std::vector<RecordSpec> records;
  Bytes payload;
  std::vector<std::uint64_t> member_offsets;
};

BigPartition big_partition(unsigned width) {
  BigPartition p;
  std::uint32_t seed = 100;
  std::size_t total = 0;
  // Id 0 is a real tagged record (with a valid check word).
  p.records.push_back({0, record_body(40, 300, seed++)});
  while (total < (std::size_t{5} << 20)) {
    const std::size_t len = (seed % 7 == 0) ? 300000 + seed * 13 : 50 + (seed * 7919) % 4000;
    p.records.push_back({seed, record_body(static_cast<std::uint16_t>(12 + seed % 50), len, seed)});
    total += len;
    ++seed;
  }
  const Bytes run = record_run(p.records, width, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 131072 + 17; at < run.size(); at += 131072 + (at % 9973))
    cuts.push_back(at);
  std::vector<FrameSpec> frames;
  FrameSpec plain;
  plain.kind = 101;
  plain.inflated = record_run({}, width, true);
  frames.push_back(plain);
  for (auto& f : slice_run(run, cuts, 102)) frames.push_back(std::move(f));
  FrameSpec graphics;
  graphics.kind = 103;
  graphics.inflated = record_run({}, width, false);
  frames.push_back(graphics);
  auto built = build_partition(frames);
  p.payload = std::move(built.payload);
  p.member_offsets = std::move(built.member_offsets);
  return p;
}

class ScanPaths : public ::testing::TestWithParam<unsigned> {};

TEST_P(ScanPaths, RecordsCrossingFramesReachTheVisitorWholeOnBothPathsAtAnyThreadCount) {
  const unsigned width = GetParam();
  const BigPartition p = big_partition(width);
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", p.payload}};
  const RvtFile whole_file = make_file(streams);
  ReadLimits small;
  // Forces the streamed path; "Formats/Latest" (about 100 KB) must still be
  // readable, or the checksum-block framing is not detected.
  small.max_stream_bytes = 1 << 20;
  const RvtFile streamed_file = make_file(streams, small);
  const auto expected = expected_records(p.records);

  std::vector<std::vector<std::uint32_t>> view_sequences;
  for (const RvtFile* file : {&whole_file, &streamed_file}) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(::testing::Message()
                   << (file == &whole_file ? "whole" : "streamed") << " " << threads << " threads");
      Visits v;
      tbb::task_arena arena(threads);
      ScanOutcome<NotFound> outcome;
      arena.execute([&] {
        outcome = scan_partitions_with<NotFound>(*file, "Partitions/1", width, collector(v, width));
      });
      ASSERT_TRUE(outcome.is_not_found()) << outcome.error().display();
      EXPECT_EQ(outcome.skipped_frames(), 0u);
      EXPECT_EQ(v.records, expected);
      ASSERT_GE(v.views.size(), 2u);
      // Hand-overs of at least 2 MiB, then the rest at the run's end.
      for (const auto& view : v.views) EXPECT_EQ(view.run_origin, p.member_offsets[1]);
      EXPECT_EQ(v.views[0].run_consumed, 0u);
      // A scan of frames hands every piece over in a buffer of its own.
      ASSERT_EQ(v.kept.size(), v.views.size());
      for (std::size_t k = 0; k < v.kept.size(); ++k)
        EXPECT_EQ(crc32(v.kept[k].bytes), v.view_crcs[k]) << "hand-over " << k << " changed";
      view_sequences.push_back(v.view_crcs);
    }
  }
  for (const auto& seq : view_sequences) EXPECT_EQ(seq, view_sequences.front());
}

INSTANTIATE_TEST_SUITE_P(IdWidths, ScanPaths, ::testing::Values(4u, 8u));

TEST(FrameKindScan, ReadsOnlyTheRunsOfItsKindWithTheirPlaceInTheStream) {
  const unsigned width = 4;
  std::vector<RecordSpec> a = {{5, record_body(20, 100, 1)}, {6, record_body(21, 3000, 2)}};
  std::vector<FrameSpec> frames;
  auto add = [&](std::uint32_t kind, Bytes inflated) {
    FrameSpec f;
    f.kind = kind;
    f.inflated = std::move(inflated);
    frames.push_back(std::move(f));
  };
  // 101, six 102 slices of one run, 103; then 102, 101, 102 with a record
  // cut by the 101 frame between.
  add(101, record_run(a, width, true));
  const Bytes run = record_run(a, width, false);
  const std::size_t cuts[] = {10, 20, 30, 500, 3000};
  for (auto& f : slice_run(run, cuts, 102)) frames.push_back(std::move(f));
  add(103, record_run(a, width, false));
  const Bytes second =
      record_run(std::vector<RecordSpec>{{7, record_body(22, 400, 3)}}, width, false);
  add(102, Bytes(second.begin(), second.begin() + 200));
  add(101, record_run({}, width, true));
  add(102, Bytes(second.begin() + 200, second.end()));
  const auto built = build_partition(frames);
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/3", built.payload}};
  const RvtFile file = make_file(streams);

  auto indexed = read_partition(file, "Partitions/3");
  ASSERT_TRUE(indexed.has_value()) << indexed.error().display();
  std::map<std::uint32_t, Visits> by_kind;
  for (const std::uint32_t kind : {101u, 102u, 103u}) {
    auto outcome =
        scan_frames_of_kind<NotFound>(*indexed, kind, width, collector(by_kind[kind], width));
    ASSERT_TRUE(outcome.is_not_found());
  }
  const auto& v102 = by_kind[102];
  ASSERT_EQ(v102.views.size(), 3u);
  EXPECT_EQ(v102.views[0].run_origin, built.member_offsets[1]);
  EXPECT_EQ(v102.views[0].run_consumed, 0u);
  EXPECT_EQ(v102.views[1].run_origin, built.member_offsets[8]);
  EXPECT_EQ(v102.views[2].run_origin, built.member_offsets[10]);
  // The record cut by the plain frame reaches the visitor in two pieces,
  // so no whole record 7 is seen.
  EXPECT_EQ(v102.records, expected_records(a));
  EXPECT_EQ(by_kind[103].views.size(), 1u);
  EXPECT_EQ(by_kind[101].views.size(), 2u);

  // The same index serves every later scan like a fresh one.
  auto fresh = read_partition(file, "Partitions/3");
  ASSERT_TRUE(fresh.has_value());
  Visits again;
  ASSERT_TRUE(
      scan_frames_of_kind<NotFound>(*indexed, 102, width, collector(again, width)).is_not_found());
  EXPECT_EQ(again.view_crcs, v102.view_crcs);
}

// An index made ahead of the walk is the walk's own: each partition's first
// read takes it, a later read indexes the stream again, and a stream too
// small to be indexed ahead, or a file opened on one thread, reads as
// though nothing was made ahead.
TEST(PartitionIndex, MadeAheadTheWalkReadsTheSameIndexOnce) {
  std::vector<FrameSpec> frames;
  for (std::uint32_t k = 0; k < 12; ++k) {
    FrameSpec f;
    f.kind = 101 + k % 3;
    f.inflated = quelmar::testing::random_bytes(200 + 300 * k, 40 + k);
    frames.push_back(f);
  }
  const auto small = build_partition(std::span(frames).first(3));
  const auto large = build_partition(frames);
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", small.payload},
                                                   {"Partitions/2", large.payload}};
  const auto index_of = [](const RvtFile& file, const std::string& name) {
    auto indexed = read_partition(file, name);
    EXPECT_TRUE(indexed) << indexed.error().display();
    return indexed ? indexed->frames : std::vector<StreamedFrameEntry>{};
  };
  const RvtFile plain = make_file(streams);
  const auto small_index = index_of(plain, "Partitions/1");
  const auto large_index = index_of(plain, "Partitions/2");
  ASSERT_EQ(large_index.size(), frames.size());
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    tbb::task_arena(threads).execute([&] {
      const RvtFile file = make_file(streams);
      index_partitions_ahead(file, small.payload.size() + 1);
      for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(index_of(file, "Partitions/2"), large_index) << read;
        EXPECT_EQ(index_of(file, "Partitions/1"), small_index) << read;
      }
    });
  }
}

TEST(FrameKindScan, FoundValueEndsTheScanAtOnce) {
  const unsigned width = 4;
  std::vector<FrameSpec> frames;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    FrameSpec f;
    f.inflated = record_run(std::vector<RecordSpec>{{id, record_body(30, 50, 9)}}, width, false);
    frames.push_back(f);
    FrameSpec gap;
    gap.kind = 101;
    gap.inflated = record_run({}, width, true);
    frames.push_back(gap);
  }
  const auto built = build_partition(frames);
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", built.payload}};
  const RvtFile file = make_file(streams);
  auto indexed = read_partition(file, "Partitions/1");
  ASSERT_TRUE(indexed.has_value());
  int calls = 0;
  auto outcome = scan_frames_of_kind<std::uint64_t>(
      *indexed, 102, width, [&](std::span<const std::uint8_t> run) {
        ++calls;
        const auto spans = scan_tagged_records(run, width);
        return spans.empty() ? ScanOutcome<std::uint64_t>::not_found()
                             : ScanOutcome<std::uint64_t>::found(spans[0].id);
      });
  ASSERT_TRUE(outcome.is_found());
  EXPECT_EQ(outcome.value(), 1u);
  EXPECT_EQ(calls, 1);
}

TEST(PartitionScan, UnreadableFrameIsCountedOrRefusedNeverHidden) {
  const unsigned width = 4;
  std::vector<FrameSpec> frames;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    FrameSpec f;
    f.inflated = record_run(std::vector<RecordSpec>{{id, record_body(30, 80, 9)}}, width, false);
    f.corrupt_member = id == 2;
    frames.push_back(f);
  }
  const auto built = build_partition(frames);
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", built.payload}};
  const RvtFile file = make_file(streams);

  // Whole-stream path: the frame is left out, the run is broken there and
  // the skip is reported with the outcome.
  Visits v;
  auto outcome = scan_partitions_with<NotFound>(file, "Partitions/1", width, collector(v, width));
  ASSERT_TRUE(outcome.is_not_found());
  EXPECT_EQ(outcome.skipped_frames(), 1u);
  EXPECT_EQ(v.records.size(), 2u);
  EXPECT_EQ(v.views.size(), 2u);
  // A guard refuses a partial view.
  auto guarded = require_every_frame(outcome, "Partitions/1");
  ASSERT_TRUE(guarded.is_error());
  EXPECT_EQ(guarded.error().text(), "partition 'Partitions/1': 1 frame(s) did not inflate");
  // Or asks the scan to fail at the frame.
  Visits strict;
  auto failed =
      scan_partitions_with<NotFound>(file, "Partitions/1", width, collector(strict, width),
                                     ScanOptions{.unreadable = UnreadableFrame::Fail});
  ASSERT_TRUE(failed.is_error());
  EXPECT_EQ(failed.error().kind(), RvtErrorKind::DecompressionFailed);

  // Streamed path: always an error naming the kind and the member offset.
  ReadLimits small;
  small.max_stream_bytes = 100;
  const RvtFile big = make_file(streams, small, /*framed=*/false);
  Visits s;
  auto streamed = scan_partitions_with<NotFound>(big, "Partitions/1", width, collector(s, width));
  ASSERT_TRUE(streamed.is_error());
  EXPECT_EQ(streamed.error().kind(), RvtErrorKind::DecompressionFailed);
  EXPECT_TRUE(streamed.error().text().starts_with("partition frame tag 0x66 at " +
                                                  std::to_string(built.member_offsets[1]) + ": "))
      << streamed.error().text();
}

TEST(PartitionScan, FrameBeyondTheFrameLimitIsRefusedBeforeReading) {
  FrameSpec f;
  f.inflated = quelmar::testing::random_bytes(200000, 3);  // stores about 200 KB
  const auto built = build_partition(std::vector<FrameSpec>{f});
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", built.payload}};
  ReadLimits limits;
  limits.max_stream_bytes = 100;
  limits.max_inflated_bytes = 1000;
  const RvtFile file = make_file(streams, limits, /*framed=*/false);
  auto outcome = scan_partitions_with<NotFound>(
      file, "Partitions/1", 4,
      [](std::span<const std::uint8_t>) { return ScanOutcome<NotFound>::not_found(); });
  ASSERT_TRUE(outcome.is_error());
  EXPECT_EQ(outcome.error().kind(), RvtErrorKind::DecompressionLimit);
  EXPECT_EQ(
      outcome.error().text(),
      "partition frame at " + std::to_string(built.member_offsets[0]) + " exceeds frame limit");
}

TEST(PartitionScan, EmptyDocumentPartitionIsEmptyNotAnError) {
  std::vector<FrameSpec> frames;
  for (const std::uint32_t kind : {101u, 102u, 103u}) {
    FrameSpec f;
    f.kind = kind;
    f.inflated = record_run({}, 4, kind == 101);
    f.records_len = 0;
    frames.push_back(f);
  }
  const auto built = build_partition(frames);
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/0", built.payload}};
  ReadLimits small;
  small.max_stream_bytes = 10;
  for (const auto& limits : {ReadLimits{}, small}) {
    const RvtFile file = make_file(streams, limits, /*framed=*/false);
    Visits v;
    auto outcome = scan_partitions_with<NotFound>(file, "Partitions/0", 4, collector(v, 4));
    ASSERT_TRUE(outcome.is_not_found()) << outcome.error().display();
    EXPECT_TRUE(v.records.empty());
  }
}

TEST(PartitionScan, MissingStreamIsAnError) {
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", Bytes(100, 0)}};
  const RvtFile file = make_file(streams);
  auto outcome = scan_partitions_with<NotFound>(
      file, "Partitions/7", 4,
      [](std::span<const std::uint8_t>) { return ScanOutcome<NotFound>::not_found(); });
  ASSERT_TRUE(outcome.is_error());
  EXPECT_EQ(outcome.error().kind(), RvtErrorKind::StreamNotFound);
}

TEST(PartitionScan, CaptureAnswersOnlyForCapturedClassesAndCompleteStreams) {
  ClassTable table;
  for (const char* name : {"Wall", "Grid", "ProjectInfo"}) {
    ClassDef def;
    def.name = name;
    table.classes.push_back(def);
  }
  const std::uint16_t grid_tag = 13;
  auto ids = std::make_shared<CaptureIdSet>(CaptureIdSet{5});
  RecordCapture capture(table, ids);
  const Bytes records =
      record_run(std::vector<RecordSpec>{{5, record_body(grid_tag, 40, 1)}}, 4, false);
  capture.register_stream("Partitions/9");
  capture.capture("Partitions/9", records, scan_tagged_records(records, 4), 4);

  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", Bytes(100, 0)}};
  const RvtFile file = make_file(streams);  // holds no "Partitions/9"
  const std::string_view grids[] = {"Grid", "GridAttributes"};
  const std::string_view not_all_captured[] = {"ProjectInfo", "Wall"};
  auto scan = [&](std::span<const std::string_view> wanted, Visits& v) {
    return scan_partitions_with<NotFound>(file, "Partitions/9", 4, wanted, &capture,
                                          collector(v, 4));
  };
  Visits before;
  EXPECT_TRUE(scan(grids, before).is_error()) << "an unfinished capture is not used";
  capture.finish_stream("Partitions/9", true);
  Visits from_capture;
  ASSERT_TRUE(scan(grids, from_capture).is_not_found());
  EXPECT_EQ(from_capture.records,
            (std::vector<SeenRecord>{{5, crc32(record_body(grid_tag, 40, 1))}}));
  Visits from_stream;
  auto read = scan(not_all_captured, from_stream);
  ASSERT_TRUE(read.is_error());
  EXPECT_EQ(read.error().kind(), RvtErrorKind::StreamNotFound);
}

// A later scan hands a small partition's long run on in pieces of a
// sixteenth of the partition's stored size (16 KiB at least), every record
// whole and once, in order: handed on at two megabytes, a scan of a small
// project held a piece the size of its partition and the room it grew by.
TEST(PartitionScan, ASmallPartitionsRunIsHandedOnInPiecesOfASixteenth) {
  const unsigned width = 4;
  std::vector<RecordSpec> records;
  for (std::uint32_t id = 1; id <= 400; ++id) records.push_back({id, record_body(30, 3000, id)});
  const Bytes run = record_run(records, width, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 48 << 10; at < run.size(); at += 48 << 10) cuts.push_back(at);
  const auto built = build_partition(slice_run(run, cuts, kElementFrameKind));
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", built.payload}};
  const RvtFile file = make_file(streams);
  const std::uint64_t stored = file.stream_size("Partitions/1").value_or(0);
  ASSERT_GT(stored / 16, kLeastVisitBytes) << "the case needs a piece above the least";
  ASSERT_LT(run.size(), kVisitThresholdBytes) << "handed on whole before";

  Visits v;
  std::size_t largest = 0;
  const auto collect = collector(v, width);
  ASSERT_TRUE(scan_partitions_with<NotFound>(file, "Partitions/1", width, [&](const RunView& view) {
                largest = std::max(largest, view.bytes.size());
                return collect(view);
              }).is_not_found());
  EXPECT_EQ(v.records, expected_records(records));
  EXPECT_GT(v.views.size(), 4u);
  // A piece is handed on once a frame takes it past its size.
  EXPECT_LE(largest, stored / 16 + (48 << 10));
}

// A copy held in several pieces reads as one run handed over piece by
// piece: every record once, in order, each piece where the one before it
// ended; a visitor that stops is handed no further piece.
TEST(PartitionScan, CaptureInPiecesReadsAsOneRun) {
  ClassTable table;
  for (const char* name : {"Wall", "Grid"}) {
    ClassDef def;
    def.name = name;
    table.classes.push_back(def);
  }
  const std::uint16_t grid_tag = 13;
  std::vector<RecordSpec> specs;
  for (std::uint32_t id = 1; id <= 5; ++id)
    specs.push_back({id, record_body(grid_tag, 10000 + 100 * id, id)});
  RecordCapture capture(table, std::make_shared<CaptureIdSet>(CaptureIdSet{1, 2, 3, 4, 5}));
  capture.register_stream("Partitions/9");
  for (const RecordSpec& spec : specs) {
    const Bytes run = record_run(std::vector<RecordSpec>{spec}, 4, false);
    capture.capture("Partitions/9", run, scan_tagged_records(run, 4), 4);
  }
  capture.finish_stream("Partitions/9", true);
  const CapturedRecords* copy = capture.captured("Partitions/9");
  ASSERT_NE(copy, nullptr);
  ASSERT_GT(copy->pieces.size(), 2u) << "the case needs a copy of several pieces";

  const std::pair<std::string, Bytes> streams[] = {{"Partitions/1", Bytes(100, 0)}};
  const RvtFile file = make_file(streams);
  const std::string_view grids[] = {"Grid"};
  Visits v;
  ASSERT_TRUE(
      scan_partitions_with<NotFound>(file, "Partitions/9", 4, grids, &capture, collector(v, 4))
          .is_not_found());
  EXPECT_EQ(v.records, expected_records(specs));
  ASSERT_EQ(v.views.size(), copy->pieces.size());
  std::uint64_t consumed = 0;
  for (std::size_t i = 0; i < v.views.size(); ++i) {
    EXPECT_EQ(v.views[i].run_consumed, consumed) << "piece " << i;
    consumed += copy->pieces[i].size();
  }

  int visits = 0;
  const auto stop_at_first = [&](const RunView&) -> RvtResult<VisitStep> {
    ++visits;
    return VisitStep::Stop;
  };
  auto stats = scan_partition_runs(file, "Partitions/9", 4, grids, &capture, {}, stop_at_first);
  ASSERT_TRUE(stats);
  EXPECT_TRUE(stats->stopped);
  EXPECT_EQ(visits, 1);
}

// Stored frames sliced out of a payload, adding up the inflated sizes the
// frames read so far declare.
class CountingFrameSource final : public StoredFrameSource {
 public:
  explicit CountingFrameSource(std::span<const std::uint8_t> payload) : payload_(payload) {}
  RvtResult<std::span<const std::uint8_t>> stored(const StreamedFrameEntry& frame,
                                                  UninitBytes& scratch) override {
    records_read += frame.records_len;
    return payload_.stored(frame, scratch);
  }
  std::uint64_t records_read = 0;

 private:
  PayloadFrameSource payload_;
};

// A frame is read only to be inflated, so what was read and not yet handed
// on is what the scan holds: on many threads as on one, no more than a batch
// and the pieces not handed on yet, however many frames the partition has.
// A run of `count` element records of some 4 KB each, cut into frames of
// kFramedRunFrameBytes, and the frames as the partition's index lists them.
constexpr std::size_t kFramedRunFrameBytes = 64 << 10;
struct FramedRun {
  Bytes run;
  BuiltPartition built;
  std::vector<StreamedFrameEntry> frames;
};
FramedRun framed_element_run(std::uint32_t count, unsigned width) {
  std::vector<RecordSpec> records;
  for (std::uint32_t id = 1; id <= count; ++id) records.push_back({id, record_body(30, 4000, id)});
  FramedRun out;
  out.run = record_run(records, width, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = kFramedRunFrameBytes; at < out.run.size(); at += kFramedRunFrameBytes)
    cuts.push_back(at);
  out.built = build_partition(slice_run(out.run, cuts, kElementFrameKind));
  for (const PartitionFrame& f : partition_frames_of(out.built.payload).frames)
    out.frames.push_back({f.member_offset, f.stored_len, f.records_len, f.frame_kind});
  return out;
}

TEST(RunScan, HoldsNoMoreThanABatchAheadOfTheHandOverAtAnyThreadCount) {
  const unsigned width = 4;
  // Some 2.5 MB of element records in frames of 64 KiB: a small project's
  // partition, which a batch grown with the threads held whole.
  const FramedRun framed = framed_element_run(640, width);
  ASSERT_EQ(framed.frames.size(),
            (framed.run.size() + kFramedRunFrameBytes - 1) / kFramedRunFrameBytes);
  const RunScanRequest request{.frame_kind = kElementFrameKind,
                               .id_width = width,
                               .max_inflated_bytes = 1 << 20,
                               .visit_bytes = 16 << 10};
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    CountingFrameSource source(framed.built.payload);
    std::uint64_t handed = 0, most_ahead = 0;
    const RunVisitor visitor = [&](const RunView& view) -> RvtResult<VisitStep> {
      handed += view.bytes.size();
      most_ahead =
          std::max(most_ahead, source.records_read - std::min(source.records_read, handed));
      return VisitStep::Continue;
    };
    tbb::task_arena arena(threads);
    RvtResult<RunScanStats> stats = RunScanStats{};
    arena.execute([&] { stats = scan_runs(framed.frames, source, request, visitor); });
    ASSERT_TRUE(stats.has_value()) << stats.error().display();
    EXPECT_EQ(stats->frames_inflated, framed.frames.size());
    EXPECT_EQ(handed, framed.run.size());
    EXPECT_LE(most_ahead, kBatchBytes + kFramedRunFrameBytes);
  }
}

// A caller told of each batch before it is read makes room for it: every
// batch is told with its records' bytes before any of its frames is read and
// once the batches before it were, a batch within the batch bytes or of one
// frame, whatever the batch bytes and the threads.
TEST(RunScan, EachBatchIsToldBeforeAnyOfItsFramesIsRead) {
  const unsigned width = 4;
  const FramedRun framed = framed_element_run(160, width);
  struct Case {
    const char* what;
    std::uint64_t batch_bytes;
  };
  const Case cases[] = {
      {"the full batch", kBatchBytes},
      {"a batch of some frames", 3 * kFramedRunFrameBytes},
      {"batches smaller than a frame, each of one", 1 << 10},
  };
  for (const Case& c : cases) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
      CountingFrameSource source(framed.built.payload);
      std::uint64_t told = 0;
      std::size_t batches = 0;
      RunScanRequest request{.frame_kind = kElementFrameKind,
                             .id_width = width,
                             .max_inflated_bytes = 1 << 20,
                             .visit_bytes = 16 << 10,
                             .batch_bytes = c.batch_bytes};
      request.before_batch = [&](std::uint64_t bytes) {
        EXPECT_EQ(source.records_read, told) << "batch " << batches;
        EXPECT_GT(bytes, 0u);
        EXPECT_LE(bytes, std::max<std::uint64_t>(c.batch_bytes, kFramedRunFrameBytes));
        told += bytes;
        ++batches;
      };
      const RunVisitor visitor = [](const RunView&) -> RvtResult<VisitStep> {
        return VisitStep::Continue;
      };
      tbb::task_arena arena(threads);
      RvtResult<RunScanStats> stats = RunScanStats{};
      arena.execute([&] { stats = scan_runs(framed.frames, source, request, visitor); });
      ASSERT_TRUE(stats.has_value()) << stats.error().display();
      EXPECT_EQ(told, framed.run.size());
      EXPECT_EQ(source.records_read, framed.run.size());
      if (c.batch_bytes < kFramedRunFrameBytes) {
        EXPECT_EQ(batches, framed.frames.size());
      }
    }
  }
}

// Hand-overs cut into slices at record borders: every record still reaches
// the visitor whole and once, in order, in pieces that follow each other
// without a gap; a piece is about a slice long unless it starts with a
// record longer than that; and a scan with slices hands over the same bytes
// as one without, at any thread count.
TEST(RunScan, SlicedHandOversKeepEveryRecordWholeAndInOrder) {
  const unsigned width = 4;
  // Records of tens of bytes to some 90 KB, crossing frame borders.
  std::vector<RecordSpec> records;
  for (std::uint32_t id = 1; id <= 400; ++id) {
    const std::size_t len = id % 53 == 0 ? 90000 : 40 + (id * 7919) % 3000;
    records.push_back({id, record_body(static_cast<std::uint16_t>(12 + id % 40), len, id)});
  }
  const Bytes run = record_run(records, width, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 40000 + 11; at < run.size(); at += 40000 + at % 977) cuts.push_back(at);
  const auto built = build_partition(slice_run(run, cuts, kElementFrameKind));
  std::vector<StreamedFrameEntry> frames;
  for (const PartitionFrame& f : partition_frames_of(built.payload).frames)
    frames.push_back({f.member_offset, f.stored_len, f.records_len, f.frame_kind});
  const auto expected = expected_records(records);

  struct Case {
    std::uint64_t visit_bytes, slice_bytes;
  };
  const Case cases[] = {{16 << 10, 0}, {16 << 10, 16 << 10}, {4 << 10, 4 << 10}, {64 << 10, 1}};
  for (const Case& c : cases) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message()
                   << "slice " << c.slice_bytes << ", " << threads << " threads");
      Bytes handed;
      std::vector<SeenRecord> seen;
      const RunVisitor visitor = [&](const RunView& view) -> RvtResult<VisitStep> {
        EXPECT_EQ(view.run_consumed, handed.size()) << "a gap or an overlap between pieces";
        handed.insert(handed.end(), view.bytes.begin(), view.bytes.end());
        const auto found = scan_tagged_records(view.bytes, width);
        for (const RecordSpan& s : found)
          seen.push_back({s.id, crc32(view.bytes.subspan(s.offset, s.len))});
        if (c.slice_bytes > 0 && view.bytes.size() > c.slice_bytes + c.slice_bytes / 2 &&
            !found.empty() && handed.size() < run.size()) {
          EXPECT_GT(found.front().len, c.slice_bytes) << "a piece past its slice";
        }
        return VisitStep::Continue;
      };
      PayloadFrameSource source(built.payload);
      const RunScanRequest request{.frame_kind = kElementFrameKind,
                                   .id_width = width,
                                   .max_inflated_bytes = 1 << 20,
                                   .visit_bytes = c.visit_bytes,
                                   .slice_bytes = c.slice_bytes};
      tbb::task_arena arena(threads);
      RvtResult<RunScanStats> stats = RunScanStats{};
      arena.execute([&] { stats = scan_runs(frames, source, request, visitor); });
      ASSERT_TRUE(stats.has_value()) << stats.error().display();
      EXPECT_TRUE(handed == run);
      EXPECT_EQ(seen, expected);
      if (c.slice_bytes == (4 << 10)) {
        EXPECT_GT(stats->visits, run.size() / (16 << 10));
      }
    }
  }
}

// A record longer than a frame is joined from the frames it spans before it
// is handed on: the join holds it once, with at most the few frames around
// it beside, not its old room beside its new one at every frame (twice the
// record at its last), and the buffer handed on holds nothing past the
// bytes handed from it (the rest of the record's last frame would be held
// there and again in the next buffer). A header that states a record longer
// than the run brings takes no more room ahead than the run's frames state,
// nor, where the frames state more than they hold, more than an inflater
// takes on a member's word; every byte still reaches the visitor.
TEST(RunScan, ARecordOverManyFramesIsJoinedIntoOneRoomTakenOnce) {
  const unsigned width = 4;
  constexpr std::size_t kFrameBytes = 64 << 10;
  constexpr std::uint64_t kVisitBytes = 16 << 10;
  struct Case {
    const char* what;
    std::vector<std::size_t> lengths;      // record bodies, in order
    std::size_t stated_tail = 0;           // a last header stating this body, its bytes missing
    std::size_t tail_bytes = 64;           // what follows that header
    std::uint32_t stated_frame_bytes = 0;  // what the index says each frame holds, if not its own
    std::uint64_t longest_record = 1 << 20;
  };
  const Case cases[] = {
      {"one record of 900 KB", {900000}},
      {"small records, then one of 900 KB, then small ones",
       {300, 5000, 120, 900000, 70, 4000, 60}},
      {"a record of 300 KB after one of 130 KB", {130000, 300000, 90}},
      {"a header stating 900 KB at the end of a 200 KB run", {200000}, 900000},
      {"a header stating 200 MB before 300 KB, in frames stated at 64 MB each",
       {300},
       200 << 20,
       300000,
       64 << 20,
       256 << 20},
  };
  for (const Case& c : cases) {
    std::vector<RecordSpec> records;
    std::uint32_t id = 1;
    for (const std::size_t len : c.lengths) {
      records.push_back({id, record_body(30, len, id)});
      ++id;
    }
    Bytes run = record_run(records, width, false);
    if (c.stated_tail != 0) {
      // Where the end record was: a header of id 99 whose body never comes.
      run.resize(run.size() - end_record_bytes(width, false));
      for (const std::uint32_t word : {99u, 0u, static_cast<std::uint32_t>(c.stated_tail)})
        for (int b = 0; b < 4; ++b) run.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
      // Bytes that do not deflate: the frames' stored sizes allow all they state.
      const Bytes tail = quelmar::testing::random_bytes(c.tail_bytes, 77);
      run.insert(run.end(), tail.begin(), tail.end());
    }
    std::vector<std::size_t> cuts;
    for (std::size_t at = kFrameBytes; at < run.size(); at += kFrameBytes) cuts.push_back(at);
    const auto built = build_partition(slice_run(run, cuts, kElementFrameKind));
    std::vector<StreamedFrameEntry> frames;
    for (const PartitionFrame& f : partition_frames_of(built.payload).frames)
      frames.push_back({f.member_offset, f.stored_len,
                        c.stated_frame_bytes ? c.stated_frame_bytes : f.records_len, f.frame_kind});
    const std::size_t longest = *std::max_element(c.lengths.begin(), c.lengths.end());
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
      const RunScanRequest request{.frame_kind = kElementFrameKind,
                                   .id_width = width,
                                   .max_inflated_bytes = c.longest_record,
                                   .visit_bytes = kVisitBytes};
      HandOvers handed;
      const auto stats = scan_handing_over(threads, frames, built.payload, request, handed);
      ASSERT_TRUE(stats.has_value()) << stats.error().display();
      EXPECT_TRUE(handed.bytes == run);
      // The record (or what the run holds from the stated one on, and the
      // room an inflater would take on its word), with the visit's worth
      // and the frames it came in beside it.
      const std::uint64_t held = c.stated_frame_bytes != 0 ? run.size() + kMemberReserveBytes
                                 : c.stated_tail != 0      ? run.size()
                                                           : longest;
      EXPECT_LE(stats->most_join_bytes, held + 2 * (kVisitBytes + 2 * kFrameBytes));
      if (c.stated_tail == 0) {
        for (const auto& [owner, bytes] : handed.from) {
          if (bytes < kFrameBytes) continue;
          EXPECT_EQ(std::static_pointer_cast<const UninitBytes>(owner)->capacity(), bytes)
              << "room past the bytes handed on";
        }
      }
    }
  }
}

// The records of many frames handed on at once are joined into a room taken
// once for all of them: each buffer handed on is as large as the bytes
// handed from it, and the join holds no more than that room beside the
// frames whose bytes move into it (grown by doubling, a buffer copied its
// bytes again at every growth and held about twice a visit at the last).
// The room comes from what each frame's trailer states where its batch was
// read, else from its header, which real files state short of what the
// frame holds, in the proportion of the run's frames before.
TEST(RunScan, AVisitOfManyFramesIsJoinedIntoOneRoomTakenOnce) {
  const unsigned width = 4;
  constexpr std::uint64_t kVisitBytes = 48 << 10;
  struct Case {
    const char* what;
    std::size_t frames;
    std::size_t (*records_in_frame)(std::size_t frame);
    double stated_share = 1;  // what each frame's header states of its bytes
    std::uint64_t batch_bytes = kBatchBytes;
  };
  const Case cases[] = {
      {"frames of a few records each", 28, [](std::size_t f) { return 3 + f * 5 % 7; }},
      {"frames that grow along the run", 20, [](std::size_t f) { return 1 + f % 6 * f % 6; }},
      {"headers stating less than their frames hold", 28,
       [](std::size_t f) { return 3 + f * 5 % 7; }, 0.94},
      {"frames read one at a time", 28, [](std::size_t f) { return 3 + f * 5 % 7; }, 1, 1},
      {"headers stating less, frames read one at a time", 28,
       [](std::size_t f) { return 3 + f * 5 % 7; }, 0.94, 1},
  };
  for (const Case& c : cases) {
    // Records of some hundreds of bytes to a few KB, each frame closed at
    // a record's end as the element frames of real files are.
    Bytes run;
    std::vector<std::size_t> cuts;
    std::vector<RecordSpec> records;
    std::uint32_t id = 1;
    for (std::size_t f = 0; f < c.frames; ++f) {
      for (std::size_t r = c.records_in_frame(f); r-- > 0; ++id) {
        records.push_back({id, record_body(20, 300 + id * 7919 % 2900, id)});
        append_record(run, id, records.back().body, width, false);
      }
      if (f + 1 < c.frames) cuts.push_back(run.size());
    }
    append_end_record(run, width, false);
    std::vector<FrameSpec> specs = slice_run(run, cuts, kElementFrameKind);
    std::size_t largest = 0;
    for (FrameSpec& f : specs) {
      largest = std::max(largest, f.inflated.size());
      f.records_len =
          static_cast<std::uint32_t>(static_cast<double>(f.inflated.size()) * c.stated_share);
    }
    const auto built = build_partition(specs);
    const std::vector<StreamedFrameEntry> frames = streamed_frames(built.payload);
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
      const RunScanRequest request{.frame_kind = kElementFrameKind,
                                   .id_width = width,
                                   .max_inflated_bytes = 1 << 20,
                                   .visit_bytes = kVisitBytes,
                                   .batch_bytes = c.batch_bytes};
      HandOvers handed;
      const auto stats = scan_handing_over(threads, frames, built.payload, request, handed);
      ASSERT_TRUE(stats.has_value()) << stats.error().display();
      EXPECT_TRUE(handed.bytes == run);
      EXPECT_GT(handed.from.size(), 2u);
      // Sizes taken from headers in proportion are whole bytes rounded.
      const std::uint64_t rounding = c.stated_share == 1 || c.batch_bytes == kBatchBytes ? 0 : 64;
      for (const auto& [owner, bytes] : handed.from) {
        const std::size_t room = std::static_pointer_cast<const UninitBytes>(owner)->capacity();
        EXPECT_GE(room, bytes);
        EXPECT_LE(room, bytes + rounding) << "room past the bytes handed on";
      }
      EXPECT_LE(stats->most_join_bytes, kVisitBytes + 2 * largest);
    }
  }
}

// A record longer than a visit that starts in a new buffer's first frame
// takes its room once, when its header states its length: the room a visit
// of frames would take is not taken first and then left for the record's
// (the two held at once, and the first frames copied twice).
TEST(RunScan, ALongRecordOpeningABufferTakesOnlyItsOwnRoom) {
  const unsigned width = 4;
  constexpr std::uint64_t kVisitBytes = 48 << 10;
  constexpr std::size_t kFrameBytes = 8 << 10;
  constexpr std::size_t kLongBody = 150000;
  std::vector<RecordSpec> records;
  records.push_back({1, record_body(20, 3000, 1)});
  records.push_back({2, record_body(21, kLongBody, 2)});
  for (std::uint32_t id = 3; id < 40; ++id) records.push_back({id, record_body(22, 2500, id)});
  const Bytes run = record_run(records, width, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = kFrameBytes; at < run.size(); at += kFrameBytes) cuts.push_back(at);
  const auto built = build_partition(slice_run(run, cuts, kElementFrameKind));
  const std::vector<StreamedFrameEntry> frames = streamed_frames(built.payload);
  for (const std::uint64_t batch_bytes : {kBatchBytes, std::uint64_t{1}}) {
    SCOPED_TRACE(::testing::Message() << "batches of " << batch_bytes << " bytes");
    const RunScanRequest request{.frame_kind = kElementFrameKind,
                                 .id_width = width,
                                 .max_inflated_bytes = 1 << 20,
                                 .visit_bytes = kVisitBytes,
                                 .batch_bytes = batch_bytes};
    HandOvers handed;
    const auto stats = scan_handing_over(1, frames, built.payload, request, handed);
    ASSERT_TRUE(stats.has_value()) << stats.error().display();
    EXPECT_TRUE(handed.bytes == run);
    // The record's room, from the first record's start, beside the frame
    // whose bytes move into it.
    EXPECT_LE(stats->most_join_bytes, 3000 + kLongBody + 2 * kFrameBytes);
  }
}

// A frame inflated straight into the bytes it joins gives what one inflated
// on its own gives: the same bytes handed on at the same places, a frame
// that does not inflate skipped (its run broken there) or refused with the
// same error, whether each frame is read alone or in batches.
TEST(RunScan, AFrameInflatedIntoTheJoinedBytesIsReadAsOneInflatedAlone) {
  const unsigned width = 4;
  Bytes run;
  std::vector<std::size_t> cuts;
  for (std::uint32_t id = 1; id <= 60; ++id) {
    append_record(run, id, record_body(20, 200 + id * 7919 % 1800, id), width, false);
    if (id % 6 == 0) cuts.push_back(run.size());
  }
  append_end_record(run, width, false);
  std::vector<FrameSpec> specs = slice_run(run, cuts, kElementFrameKind);
  specs[4].corrupt_member = true;
  const auto built = build_partition(specs);
  const std::vector<StreamedFrameEntry> frames = streamed_frames(built.payload);
  struct Handed {
    Bytes bytes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;  // origin, consumed
    std::uint64_t skipped = 0;
    std::string error;
  };
  const auto scan = [&](std::uint64_t batch_bytes, UnreadableFrame unreadable) {
    Handed h;
    const RunVisitor visitor = [&h](const RunView& view) -> RvtResult<VisitStep> {
      h.bytes.insert(h.bytes.end(), view.bytes.begin(), view.bytes.end());
      h.places.emplace_back(view.run_origin, view.run_consumed);
      return VisitStep::Continue;
    };
    PayloadFrameSource source(built.payload);
    const RunScanRequest request{.frame_kind = kElementFrameKind,
                                 .id_width = width,
                                 .max_inflated_bytes = 1 << 20,
                                 .unreadable = unreadable,
                                 .visit_bytes = 16 << 10,
                                 .batch_bytes = batch_bytes};
    const auto stats = scan_runs(frames, source, request, visitor);
    if (stats) h.skipped = stats->skipped_frames;
    if (!stats) h.error = stats.error().text();
    return h;
  };
  Bytes readable;
  for (std::size_t k = 0; k < specs.size(); ++k)
    if (k != 4) readable.insert(readable.end(), specs[k].inflated.begin(), specs[k].inflated.end());
  const Handed batched = scan(kBatchBytes, UnreadableFrame::Skip);
  const Handed alone = scan(1, UnreadableFrame::Skip);
  EXPECT_TRUE(batched.bytes == readable);
  EXPECT_EQ(batched.skipped, 1u);
  EXPECT_TRUE(alone.bytes == batched.bytes);
  EXPECT_EQ(alone.places, batched.places);
  EXPECT_EQ(alone.skipped, batched.skipped);
  const Handed refused = scan(1, UnreadableFrame::Fail);
  EXPECT_TRUE(refused.error.starts_with("partition frame tag 0x66 at " +
                                        std::to_string(built.member_offsets[4]) + ": "))
      << refused.error;
  EXPECT_EQ(refused.error, scan(kBatchBytes, UnreadableFrame::Fail).error);
}

// Runs of one frame each, between frames of another kind, so that each
// frame starts a buffer of its own: a short frame after a long one, and a
// frame after one that does not inflate, hand over their own bytes alone,
// whether a batch holds one frame or several and at any thread count.
TEST(RunScan, AFrameStartingABufferHandsOverOnlyItsOwnBytes) {
  const unsigned width = 4;
  const auto run_of = [&](std::uint32_t first, std::uint32_t count, std::size_t len) {
    Bytes run;
    for (std::uint32_t id = first; id < first + count; ++id)
      append_record(run, id, record_body(20, len, id), width, false);
    append_end_record(run, width, false);
    return run;
  };
  FrameSpec plain;
  plain.kind = kPlainFrameKind;
  plain.inflated = record_run({}, width, true);
  const auto element = [](Bytes run, bool corrupt = false) {
    FrameSpec f;
    f.inflated = std::move(run);
    f.corrupt_member = corrupt;
    return f;
  };
  const std::vector<FrameSpec> specs = {
      element(run_of(1, 40, 3000)),         plain, element(run_of(100, 1, 60)), plain,
      element(run_of(200, 30, 2000), true), plain, element(run_of(300, 2, 90)),
  };
  const auto built = build_partition(specs);
  const std::vector<StreamedFrameEntry> frames = streamed_frames(built.payload);
  std::vector<Bytes> expected;
  for (const FrameSpec& f : specs)
    if (f.kind == kElementFrameKind && !f.corrupt_member) expected.push_back(f.inflated);
  struct Case {
    const char* what;
    std::uint64_t batch_bytes;
  };
  const Case cases[] = {{"a frame a batch", 1}, {"every frame in one batch", kBatchBytes}};
  for (const Case& c : cases) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
      std::vector<Bytes> handed;
      const RunVisitor visitor = [&handed](const RunView& view) -> RvtResult<VisitStep> {
        handed.emplace_back(view.bytes.begin(), view.bytes.end());
        return VisitStep::Continue;
      };
      PayloadFrameSource source(built.payload);
      const RunScanRequest request{.frame_kind = kElementFrameKind,
                                   .id_width = width,
                                   .max_inflated_bytes = 1 << 20,
                                   .unreadable = UnreadableFrame::Skip,
                                   .batch_bytes = c.batch_bytes};
      tbb::task_arena arena(threads);
      RvtResult<RunScanStats> stats = RunScanStats{};
      arena.execute([&] { stats = scan_runs(frames, source, request, visitor); });
      ASSERT_TRUE(stats.has_value()) << stats.error().display();
      EXPECT_EQ(stats->skipped_frames, 1u);
      EXPECT_EQ(stats->frames_inflated, expected.size());
      ASSERT_EQ(handed.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_TRUE(handed[k] == expected[k])
            << "run " << k << ": " << handed[k].size() << " bytes handed, " << expected[k].size()
            << " inflated";
    }
  }
}

}  // namespace
}  // namespace quelmar
