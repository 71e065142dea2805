// Every corpus file: records reached through the batched partition scan (the
// path every record reader takes) decode with the file's class table and
// encode back to exactly their stored body. Per stream and frame kind the
// first few records of every class are taken, so each file covers all its
// classes within a bounded number of decodes. The element runs also fill a
// record capture, and the scans that answer from it hand over copies that
// decode and re-encode just the same. The box searches of the building-model
// conversion run over the same data: they find only sane boxes, one per id.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/partitions/captured_classes.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_capture.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Records per (frame kind, class tag) and file; a file's classes number a few
// hundred, so this bounds a file to about a thousand decodes under the sanitizers.
constexpr std::size_t kPerClass = 1;
constexpr std::string_view kBlobRefusal = "Extensible Storage blob pointer (schema GUID not kept)";

struct Tally {
  std::size_t records_seen = 0;
  std::size_t decoded = 0;
  std::size_t identical = 0;
  std::size_t stopped_at_blob = 0;
  std::size_t blob_refused = 0;
  std::map<std::pair<std::uint32_t, std::uint16_t>, std::size_t> taken;  // (kind, tag) -> count
};

struct BoxTally {
  OrderedIdSet seen;  // the proxy search over kind-103 runs
  // The classified search is meant for streams without frames; over framed
  // runs it only shows that it keeps to sane boxes and ids.
  OrderedIdSet classified_seen;
  std::size_t proxies = 0;
  std::size_t classified = 0;
  std::size_t marked = 0;  // kind-101 records with a marked box
};

void expect_sane_proxies(const std::vector<BuildingElement>& proxies, const std::string& where) {
  for (const BuildingElement& e : proxies) {
    ASSERT_TRUE(e.location_feet && e.extrusion) << where << " " << e.name;
    EXPECT_GE(e.extrusion->width_feet, 0.01) << where << " " << e.name;
    EXPECT_GE(e.extrusion->depth_feet, 0.01) << where << " " << e.name;
    EXPECT_GE(e.extrusion->height_feet, 0.01) << where << " " << e.name;
    EXPECT_LE(e.extrusion->width_feet, 2 * kMaxBoxFeet) << where << " " << e.name;
    for (const double c : *e.location_feet) EXPECT_LE(std::fabs(c), 2 * kMaxBoxFeet) << where;
  }
}

void search_boxes(std::span<const std::uint8_t> run, std::uint32_t kind,
                  std::span<const RecordSpan> spans, const std::string& where, BoxTally& b) {
  if (kind == kGraphicsFrameKind) {
    const auto proxies = partition_bbox_proxies(run, b.seen);
    expect_sane_proxies(proxies, where);
    b.proxies += proxies.size();
    const auto classified = partition_classified_proxies(run, nullptr, b.classified_seen);
    expect_sane_proxies(classified, where);
    b.classified += classified.size();
  } else if (kind == kPlainFrameKind) {
    for (const RecordSpan& span : spans) {
      const auto box = find_marked_bbox(run.subspan(span.offset, span.len));
      if (!box) continue;
      EXPECT_TRUE(bbox_is_plausible(*box)) << where << " id " << span.id;
      ++b.marked;
    }
  }
}

// Decodes one record of a run and checks that its body comes back unchanged.
void check_record(const ClassTable& table, std::span<const std::uint8_t> run,
                  const RecordSpan& span, const std::string& where, Tally& t) {
  static const OverrideLengths kNoOverrides;
  const DecodedRecord rec = decode_element_record(table, kNoOverrides, run, span);
  if (rec.error || rec.objects.empty()) {
    ADD_FAILURE() << where << " id " << span.id << ": "
                  << (rec.error ? rec.error->msg : std::string("no object"));
    return;
  }
  ++t.decoded;
  const std::uint64_t body_end = span.clamped_end(run.size());
  if (rec.stopped_at_blob) {
    ++t.stopped_at_blob;
    EXPECT_EQ(rec.end + rec.raw_tail.size(), body_end) << where << " id " << span.id;
  } else {
    EXPECT_EQ(rec.end, body_end) << where << " id " << span.id;
  }
  const auto body = encode_record_body(table, kNoOverrides, rec);
  if (!body) {
    // The one thing the encoder cannot write back: an Extensible Storage blob pointer.
    EXPECT_EQ(body.error(), kBlobRefusal) << where << " id " << span.id;
    ++t.blob_refused;
    return;
  }
  const auto stored = run.subspan(span.offset, body_end - span.offset);
  if (body->size() == stored.size() && std::equal(body->begin(), body->end(), stored.begin()))
    ++t.identical;
  else
    ADD_FAILURE() << where << " id " << span.id << ": re-encoded body differs (" << body->size()
                  << " bytes, stored " << stored.size() << ")";
}

class ScanDecodeCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ScanDecodeCorpus, SampledRecordsDecodeAndReencodeThroughTheScan) {
  const auto started = std::chrono::steady_clock::now();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const auto table = quelmar::class_table(*file);
  if (!table) {
    // A file without a readable class table has no records to decode: a clear error suffices.
    std::printf("[records] %s: %s\n", GetParam().c_str(), table.error().display().c_str());
    return;
  }
  const unsigned width = element_id_width(**table);
  Tally t;
  BoxTally boxes;
  // The ids of the records met so far stand in for the element table: each
  // run's ids are added before the run is captured.
  auto ids = std::make_shared<CaptureIdSet>();
  std::vector<std::int64_t> seen;
  RecordCapture capture(**table, ids);
  std::map<std::string, std::size_t> captured_records;  // per stream
  for (const std::string& stream : partition_stream_names(*file)) {
    capture.register_stream(stream);
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      const std::string where = stream + " kind " + std::to_string(kind);
      ScanOptions options;
      options.frame_kind = kind;
      options.unreadable = UnreadableFrame::Fail;  // every real frame inflates
      const auto outcome = scan_partitions_with<NotFound>(
          *file, stream, width,
          [&](std::span<const std::uint8_t> run) {
            const auto spans = kind == kPlainFrameKind ? scan_plain_records(run, width)
                                                       : scan_tagged_records(run, width);
            t.records_seen += spans.size();
            search_boxes(run, kind, spans, where, boxes);
            if (kind == kElementFrameKind) {
              for (const RecordSpan& span : spans) {
                seen.push_back(static_cast<std::int64_t>(span.id));
                if (capture.is_captured_tag(load_u16le(run.data() + span.offset)))
                  ++captured_records[stream];
              }
              *ids = CaptureIdSet(seen);
              capture.capture(stream, run, spans, width);
            }
            for (const RecordSpan& span : spans) {
              const std::uint16_t tag = load_u16le(run.data() + span.offset);
              if (t.taken[{kind, tag}]++ >= kPerClass) continue;
              check_record(**table, run, span, where, t);
            }
            return ScanOutcome<NotFound>::not_found();
          },
          options);
      ASSERT_FALSE(outcome.is_error()) << where << ": " << outcome.error().display();
      EXPECT_EQ(outcome.skipped_frames(), 0u) << where;
    }
    capture.finish_stream(stream, true);
  }

  // Scans for captured classes read the copies: every captured record is there, whole.
  std::size_t from_capture = 0;
  std::map<std::uint16_t, std::size_t> taken_from_capture;
  for (const std::string& stream : partition_stream_names(*file)) {
    std::size_t found = 0;
    const auto outcome = scan_partitions_with<NotFound>(
        *file, stream, width, kCapturedClassNames, &capture,
        [&](std::span<const std::uint8_t> run) {
          const auto spans = scan_tagged_records(run, width);
          found += spans.size();
          for (const RecordSpan& span : spans) {
            const std::uint16_t tag = load_u16le(run.data() + span.offset);
            if (taken_from_capture[tag]++ >= kPerClass) continue;
            ++from_capture;
            check_record(**table, run, span, stream + " (captured)", t);
          }
          return ScanOutcome<NotFound>::not_found();
        });
    ASSERT_FALSE(outcome.is_error()) << stream << ": " << outcome.error().display();
    EXPECT_EQ(found, captured_records[stream]) << stream;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "[records] %s: %zu records scanned, %zu (kind, class) pairs, %zu decoded, %zu identical, "
      "%zu stopped at a blob, %zu blob pointers refused, %zu from the capture; boxes: %zu proxies, "
      "%zu classified, %zu marked; %.0f ms\n",
      GetParam().c_str(), t.records_seen, t.taken.size(), t.decoded, t.identical, t.stopped_at_blob,
      t.blob_refused, from_capture, boxes.proxies, boxes.classified, boxes.marked, ms);
  EXPECT_EQ(boxes.seen.size(), boxes.proxies);
  EXPECT_EQ(boxes.classified_seen.size(), boxes.classified);
  EXPECT_EQ(t.identical + t.blob_refused, t.decoded);
}

std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  return corpus::test_name(info.index, info.param);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, ScanDecodeCorpus, ::testing::ValuesIn(corpus::corpus_files()),
                         param_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScanDecodeCorpus);

}  // namespace
}  // namespace quelmar
