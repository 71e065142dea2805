// Frames that new records would grow past what Revit writes are cut into
// new frames of the same kind: where the cuts fall (records built here), and
// on a real project that takes many copies behind one record, that every
// frame of the result stays within the limit, reads back through our reader
// and through Python's zlib, and carries the words Revit's frames carry.

#include "quelmar/writeback/frame_split.hpp"

#include <set>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/frame_check_test_support.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A run of tagged records with 4-byte ids of the given body lengths, closed
// by the end record; `lead` bytes of another record's tail before them.
struct BuiltRun {
  Bytes joined;
  std::vector<RecordSpan> records;
};

BuiltRun built_run(const std::vector<std::uint64_t>& bodies, std::uint64_t lead = 0) {
  BuiltRun run;
  run.joined.assign(lead, 0x5A);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const Bytes body(bodies[i], static_cast<std::uint8_t>(i));
    run.records.push_back({100 + i, run.joined.size() + 12, body.size(), 0});
    append_record(run.joined, 100 + i, body, 4, false);
  }
  append_end_record(run.joined, 4, false);
  return run;
}

TEST(FramePieces, CutsFallAtRecordStartsWithinTheLimit) {
  constexpr std::uint64_t kRecord = 16;  // header and trailing length of a 4-byte-id record
  constexpr std::uint64_t kEnd = 16;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> bodies;
    std::uint64_t lead;
    std::vector<std::uint64_t> piece_ends;  // relative to the run
  };
  const std::uint64_t half = 60000;
  const std::uint64_t big = 200000;
  const std::uint64_t fill = kMaxFrameRecordBytes - kRecord;  // one record fills a frame
  const std::vector<Case> cases = {
      {"within the limit: one piece", {half, half}, 0, {2 * (half + kRecord) + kEnd}},
      {"the end record is not counted", {fill}, 0, {kMaxFrameRecordBytes + kEnd}},
      {"one byte past the limit is cut before the last record",
       {half, fill - half - kRecord, 1},
       0,
       {kMaxFrameRecordBytes, kMaxFrameRecordBytes + 1 + kRecord + kEnd}},
      {"pieces as long as the limit allows",
       {half, half, half, half, half},
       0,
       {2 * (half + kRecord), 4 * (half + kRecord), 5 * (half + kRecord) + kEnd}},
      {"a record past the limit stands alone",
       {half, big, half},
       0,
       {half + kRecord, half + big + 2 * kRecord, half + big + half + 3 * kRecord + kEnd}},
      {"the tail of a record from before stays first",
       {half, half, half},
       30000,
       {30000 + 1 * (half + kRecord), 30000 + 3 * (half + kRecord) + kEnd}},
  };
  for (const Case& c : cases) {
    const BuiltRun run = built_run(c.bodies, c.lead);
    const auto ends =
        frame_piece_ends(run.records, run.joined, 0, run.joined.size(), 4, /*plain=*/false);
    EXPECT_EQ(ends, c.piece_ends) << c.name;
    std::uint64_t start = 0;
    for (const std::uint64_t end : ends) {
      EXPECT_GT(end, start) << c.name;
      start = end;
    }
  }
}

TEST(FramePieces, AFrameInsideTheRunIsCutOnlyInsideItself) {
  const BuiltRun run = built_run({100000, 100000, 100000, 100000});
  // The second and third records as a frame of their own, past the limit.
  const std::uint64_t start = 100016;
  const std::uint64_t end = 3 * 100016;
  EXPECT_EQ(frame_piece_ends(run.records, run.joined, start, end, 4, false),
            (std::vector<std::uint64_t>{2 * 100016, end}));
}

TEST(ContinuationWord, IsFourAndTheTwoFlags) {
  EXPECT_EQ(continuation_word(false, false), 4u);
  EXPECT_EQ(continuation_word(true, false), 5u);
  EXPECT_EQ(continuation_word(false, true), 6u);
  EXPECT_EQ(continuation_word(true, true), 7u);
}

struct Frames {
  std::size_t count = 0;
  std::uint64_t max_inflated = 0;
};

Frames frames_of(const RvtFile& file, const std::string& stream) {
  Frames out;
  auto payload = file.read_stream_payload(stream, file.limits().max_stream_bytes);
  EXPECT_TRUE(payload.has_value()) << stream;
  if (!payload) return out;
  const PartitionIndex index = partition_frames_of(*payload);
  out.count = index.frames.size();
  for (const PartitionFrame& frame : index.frames) {
    auto bytes = inflate_partition_frame(*payload, frame, file.limits().max_inflated_bytes);
    EXPECT_TRUE(bytes.has_value()) << stream << " frame at " << frame.header_offset;
    if (bytes) out.max_inflated = std::max<std::uint64_t>(out.max_inflated, bytes->size());
  }
  return out;
}

// A number of the compact JSON Python printed.
std::uint64_t json_number(const std::string& json, const std::string& key) {
  const std::string field = "\"" + key + "\":";
  const auto at = json.find(field);
  return at == std::string::npos ? 0 : std::stoull(json.substr(at + field.size()));
}

// A copy of element `source` under `new_id`, in each of its three records.
std::vector<RecordEdit> copy_of(std::uint64_t source, std::uint64_t new_id, std::string label) {
  std::vector<RecordEdit> edits;
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    RecordEdit e;
    e.label = label;
    e.element_id = source;
    e.record_kind = kind;
    e.new_record_id = new_id;
    e.edit_fn = [](const ClassTable&, DecodedRecord&) -> NumbersOrRefusal {
      return std::vector<std::uint64_t>{};
    };
    edits.push_back(std::move(e));
  }
  return edits;
}

// Many copies of one large element record, all written behind it: without
// the cut its frame would hold them all.
TEST(FrameSplitCommit, ManyCopiesBehindOneRecordOpenNewFramesWithinTheLimit) {
  const Bytes bytes = writeback_testing::read_file(corpus::corpus_file("2019_walls-tutorial.rvt"));
  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto table = read_element_table(*file);
  ASSERT_TRUE(table.has_value());
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 30);
  ASSERT_TRUE(sample.has_value()) << sample.error().display();
  const std::set<std::int64_t> listed(table->ids.begin(), table->ids.end());
  auto next = next_free_element_id(*table);
  ASSERT_TRUE(next.has_value());
  // The longest listed element record that lies in one frame and can be
  // copied (it has all three records).
  std::vector<std::pair<const writeback_testing::ElementRun*, const RecordSpan*>> candidates;
  for (const auto& r : sample->runs)
    for (const RecordSpan& span : r.records)
      if (listed.contains(static_cast<std::int64_t>(span.id)) &&
          r.within_one_frame(span, sample->id_width) && span.len >= 500)
        candidates.emplace_back(&r, &span);
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.second->len > b.second->len; });
  const writeback_testing::ElementRun* run = nullptr;
  const RecordSpan* source = nullptr;
  for (const auto& [r, span] : candidates) {
    auto plan = plan_record_edits(
        *file, {.edits = copy_of(span->id, static_cast<std::uint64_t>(*next), "probe")});
    if (plan && plan->applied.size() == 1) {
      run = r;
      source = span;
      break;
    }
  }
  ASSERT_TRUE(source) << "no copyable element record";
  const std::string stream = run->stream;
  const Frames before = frames_of(*file, stream);

  // Copies enough for well over two more frames.
  const std::size_t copies = 2 * kMaxFrameRecordBytes / source->len + 3;
  std::vector<RecordEdit> edits;
  for (std::size_t i = 0; i < copies; ++i)
    for (RecordEdit& e :
         copy_of(source->id, static_cast<std::uint64_t>(*next) + i, "copy " + std::to_string(i)))
      edits.push_back(std::move(e));
  auto report = commit_record_edits(*file, {.edits = std::move(edits), .keep_read_back = true});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_EQ(report->applied.size(), copies)
      << (report->rejected.empty() ? "" : report->rejected[0].second);

  auto out = RvtFile::open_bytes(report->bytes);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const Frames after = frames_of(*out, stream);
  EXPECT_GE(after.count, before.count + 2);
  const std::uint64_t limit = kMaxFrameRecordBytes + end_record_bytes(sample->id_width, false);
  EXPECT_LE(after.max_inflated, limit);
  // The rewritten runs the report names lie in the new stream's frames, as
  // the callers that check a commit's records read them.
  auto new_payload = out->read_stream_payload(stream, out->limits().max_stream_bytes);
  ASSERT_TRUE(new_payload.has_value());
  const PartitionIndex new_index = partition_frames_of(*new_payload);
  std::uint64_t run_frames = 0;
  for (const RewrittenRun& r : report->runs) {
    if (r.stream != stream) continue;
    ASSERT_LE(r.first_frame + r.frames, new_index.frames.size());
    for (std::uint64_t f = r.first_frame; f < r.first_frame + r.frames; ++f)
      EXPECT_EQ(new_index.frames[f].frame_kind, r.frame_kind) << f;
    run_frames += r.frames;
  }
  EXPECT_GE(run_frames, 3u);
  // Every copy reads back once, with the source's body.
  auto read = writeback_testing::sample_element_records(*out, std::uint64_t{1} << 30);
  ASSERT_TRUE(read.has_value());
  std::map<std::uint64_t, int> seen;
  for (const auto& r : read->runs)
    if (r.stream == stream)
      for (const RecordSpan& span : r.records)
        if (span.id >= static_cast<std::uint64_t>(*next)) {
          ++seen[span.id];
          EXPECT_TRUE(std::equal(
              r.payload.begin() + static_cast<std::ptrdiff_t>(span.offset),
              r.payload.begin() + static_cast<std::ptrdiff_t>(span.offset + span.len),
              run->payload.begin() + static_cast<std::ptrdiff_t>(source->offset),
              run->payload.begin() + static_cast<std::ptrdiff_t>(source->offset + source->len)));
        }
  EXPECT_EQ(seen.size(), copies);
  for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << id;

  // Python's zlib inflates every frame of the new stream, its frame and
  // record walk agree, and the words before each frame follow Revit's rule.
  const auto payload = report->read_back.payloads.find(stream);
  ASSERT_NE(payload, report->read_back.payloads.end());
  const std::string python =
      writeback_testing::python_frame_check(payload->second, sample->id_width);
  ASSERT_FALSE(python.starts_with("ERROR")) << python;
  EXPECT_NE(python.find("\"inflate_faults\":[]"), std::string::npos) << python;
  EXPECT_NE(python.find("\"record_faults\":[]"), std::string::npos) << python;
  EXPECT_NE(python.find("\"word_faults\":[]"), std::string::npos) << python;
  EXPECT_EQ(json_number(python, "frames"), after.count) << python;
  EXPECT_EQ(json_number(python, "words_checked"), after.count) << python;
  EXPECT_LE(json_number(python, "max_inflated"), limit) << python;
}

}  // namespace
}  // namespace quelmar
