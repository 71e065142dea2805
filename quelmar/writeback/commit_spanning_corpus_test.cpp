// Commits on records that cross frame boundaries (large element records of
// 2019 and later are sliced over frames): the record is found in its joined
// run, the frames it touches are rebuilt, it reads back edited, and every
// other byte of its run is as stored.

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct JoinedRun {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> ends;
  std::vector<RecordSpan> records;
};

// Whether any partition stream has two element frames in a row: only then
// can a record cross a frame boundary. Reading the frame heads is cheap; the
// class table (the costly part of a file under the sanitizers) is read after.
bool has_multi_frame_run(const RvtFile& file) {
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file.read_stream_payload(name, file.limits().max_stream_bytes);
    if (!payload) continue;
    bool previous = false;
    for (const PartitionFrame& frame : partition_frames_of(*payload).frames) {
      const bool element = frame.frame_kind == kElementFrameKind;
      if (element && previous) return true;
      previous = element;
    }
  }
  return false;
}

// Every joined run of element frames of a stream that has more than one
// frame (no record can cross a boundary in a run of one, so those are not
// inflated at all).
std::vector<JoinedRun> element_runs(const RvtFile& file, const std::string& name, unsigned width) {
  std::vector<JoinedRun> runs;
  auto payload = file.read_stream_payload(name, file.limits().max_stream_bytes);
  if (!payload) return runs;
  const PartitionIndex index = partition_frames_of(*payload);
  std::vector<std::vector<const PartitionFrame*>> groups;
  bool open = false;
  for (const PartitionFrame& frame : index.frames) {
    if (frame.frame_kind != kElementFrameKind) {
      open = false;
      continue;
    }
    if (!open) groups.emplace_back();
    open = true;
    groups.back().push_back(&frame);
  }
  for (const auto& group : groups) {
    if (group.size() < 2) continue;
    JoinedRun& run = runs.emplace_back();
    for (const PartitionFrame* frame : group) {
      auto bytes = inflate_partition_frame(*payload, *frame, file.limits().max_inflated_bytes);
      if (!bytes) return {};
      run.bytes.insert(run.bytes.end(), bytes->begin(), bytes->end());
      run.ends.push_back(run.bytes.size());
    }
  }
  for (JoinedRun& run : runs) run.records = scan_tagged_records(run.bytes, width);
  return runs;
}

bool crosses(const JoinedRun& run, const RecordSpan& r, unsigned width) {
  const std::uint64_t start = r.offset - record_header_bytes(width, false);
  const std::uint64_t end = r.offset + r.len + 4;
  for (std::uint64_t e : run.ends)
    if (e > start && e < end) return true;
  return false;
}

// The first `Bool` field of any object of the record, flipped.
NumbersOrRefusal flip_first_flag(const ClassTable&, DecodedRecord& r) {
  for (std::size_t i = 0; i < r.objects.size(); ++i)
    for (ObjectField& f : r.objects[i].object.fields)
      if (auto* b = f.value.get_if<av::Bool>()) {
        b->value = !b->value;
        return std::vector<std::uint64_t>{i};
      }
  return std::unexpected(std::string("no flag"));
}

std::optional<bool> first_flag(const DecodedRecord& r) {
  for (const ObjectEntry& o : r.objects)
    for (const ObjectField& f : o.object.fields)
      if (const auto* b = f.value.get_if<av::Bool>()) return b->value;
  return std::nullopt;
}

DecodedRecord decode_at(const ClassTable& table, const JoinedRun& run, const RecordSpan& span) {
  const auto body = std::span<const std::uint8_t>(run.bytes).subspan(span.offset, span.len);
  return decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
}

class SpanningCommitCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(SpanningCommitCorpus, ARecordAcrossFramesCommitsAndReadsBack) {
  auto file = RvtFile::open_bytes(writeback_testing::read_file(GetParam()));
  if (!file) GTEST_SKIP() << file.error().display();
  if (!has_multi_frame_run(*file)) GTEST_SKIP() << "no run of element frames spans two frames";
  auto table = quelmar::class_table(*file);
  if (!table) GTEST_SKIP() << table.error().display();
  const unsigned width = element_id_width(**table);

  // The first record that crosses a frame boundary, decodes and holds a flag.
  std::string stream;
  JoinedRun run;
  std::optional<RecordSpan> target;
  for (const std::string& name : file->list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    for (JoinedRun& r : element_runs(*file, name, width)) {
      for (const RecordSpan& span : r.records) {
        if (span.id == 0 || !crosses(r, span, width) || !record_checksum_matches(r.bytes, span))
          continue;
        const DecodedRecord d = decode_at(**table, r, span);
        if (d.error || !first_flag(d)) continue;
        target = span;
        break;
      }
      if (target) {
        run = std::move(r);
        break;
      }
    }
    if (target) {
      stream = name;
      break;
    }
  }
  if (!target) GTEST_SKIP() << "no record crosses a frame boundary";
  const bool flag = *first_flag(decode_at(**table, run, *target));

  RecordEdit flip;
  flip.label = "flip";
  flip.element_id = target->id;
  flip.record_kind = 1;
  flip.edit_fn = flip_first_flag;
  std::vector<RecordEdit> edits{flip};
  auto report = commit_record_edits(*file, {.edits = std::move(edits)});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_EQ(report->applied, std::vector<std::string>{"flip"})
      << (report->rejected.empty() ? "" : report->rejected[0].second);
  EXPECT_GE(report->frames_rewritten, 2u);
  ASSERT_EQ(report->streams, std::vector<std::string>{stream});

  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out.has_value()) << out.error().display();
  std::optional<JoinedRun> back;
  for (JoinedRun& r : element_runs(*out, stream, width))
    if (r.ends == run.ends) back = std::move(r);
  ASSERT_TRUE(back.has_value()) << "the run keeps its frame layout";
  // The record sits where it was and reads back flipped; every byte of the
  // run outside its body is as stored.
  const auto found = std::find_if(back->records.begin(), back->records.end(),
                                  [&](const RecordSpan& r) { return r.id == target->id; });
  ASSERT_NE(found, back->records.end());
  EXPECT_EQ(found->offset, target->offset);
  EXPECT_EQ(found->len, target->len);
  EXPECT_TRUE(record_checksum_matches(back->bytes, *found));
  const DecodedRecord after = decode_at(**table, *back, *found);
  ASSERT_FALSE(after.error);
  EXPECT_EQ(first_flag(after), std::optional<bool>(!flag));
  const std::uint64_t check_word = target->offset - 8;  // Adler-32 of the body
  for (std::uint64_t i = 0; i < run.bytes.size(); ++i) {
    if ((i >= check_word && i < check_word + 4) ||
        (i >= target->offset && i < target->offset + target->len))
      continue;
    ASSERT_EQ(back->bytes[i], run.bytes[i]) << "run byte " << i;
  }
  auto rewritten = out->read_stream(stream, 1u << 30);
  ASSERT_TRUE(rewritten.has_value());
  const std::vector<ContainerEntry> entries{{stream, *rewritten, {}, false, {}}};
  EXPECT_FALSE(first_unexpected_stream(file->compound(), out->compound(), entries));
}

INSTANTIATE_TEST_SUITE_P(Files, SpanningCommitCorpus, ::testing::ValuesIn(corpus::corpus_paths()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
