/*
 * Checks the shared record helpers and the walk over all partitions, once for each id width. The
 * helper tests work on bytes built in memory, including spans made by hand that reach past their
 * batch. The walk tests build small files with several partition streams and watch which batches
 * the visitor gets, to pin down the order, the early stop and the handling of frames that cannot
 * be read.
 */
#include "quelmar/visitors/record_visitors.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/visitors/visitors_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::visitors_testing;

class RecordVisitors : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
};

// The frame kind alone picks the layout. The element and graphics kinds share the tagged one, so
// the same bytes must give the same records under both.
TEST_P(RecordVisitors, BatchRecordsReadThePlainLayoutOnlyForKind101) {
  const std::vector<RecordSpec> records{{10, element_body(s.element, 10)},
                                        {11, element_body(s.wall, 11)}};
  const Bytes tagged = run_of(records, s.id_width, kElementFrameKind);
  const Bytes plain = run_of(records, s.id_width, kPlainFrameKind);
  for (const std::uint32_t kind : {kElementFrameKind, kGraphicsFrameKind}) {
    const auto spans = batch_records(batch_of(tagged, kind), s.id_width);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].id, 11u);
    // The checksum stored with a tagged record is the Adler-32 of its body.
    EXPECT_EQ(spans[1].checksum, record_adler32(records[1].body));
  }
  const auto spans = batch_records(batch_of(plain, kPlainFrameKind), s.id_width);
  ASSERT_EQ(spans.size(), 2u);
  // In the plain layout the first body starts after the id and four more bytes, which is offset 8
  // for 4-byte ids and 12 for 8-byte ids.
  EXPECT_EQ(spans[0].offset, s.id_width + 4u);
  // Plain bytes read as tagged ones (or the reverse) are not these records.
  EXPECT_NE(batch_records(batch_of(plain, kElementFrameKind), s.id_width), spans);
}

TEST_P(RecordVisitors, SpanHelpersStayInsideTheBatch) {
  const Bytes bytes = run_of({{10, element_body(s.element, 10)}}, s.id_width);
  const RecordSpan span = batch_records(batch_of(bytes, kElementFrameKind), s.id_width).at(0);
  EXPECT_EQ(span_class_of(s.table, bytes, span), s.element);
  EXPECT_EQ(span_body(bytes, span).size(), span.len);

  // One byte is half a tag. Its value would be the low byte of tag 12, the first valid one, so
  // only the length check can turn it away.
  const Bytes tiny{0x0C};
  EXPECT_EQ(span_class_of(s.table, tiny, RecordSpan{1, 0, 1, 0}), std::nullopt);
  // The span starts at offset 5 of a 1-byte batch, so its body is empty.
  EXPECT_TRUE(span_body(tiny, RecordSpan{1, 5, 4, 0}).empty());
  // The span claims 100 bytes but only 2 are left, so the body is cut to 2.
  EXPECT_EQ(span_body(bytes, RecordSpan{1, bytes.size() - 2, 100, 0}).size(), 2u);
  Bytes builtin(2), past(2);
  // 11 is the last tag below the class range, and the other is the first one past the table.
  // Together they pin both limits.
  store_u16le(builtin.data(), 11);
  store_u16le(past.data(), static_cast<std::uint16_t>(kFirstClassTag + s.table.classes.size()));
  EXPECT_EQ(span_class_of(s.table, builtin, RecordSpan{1, 0, 2, 0}), std::nullopt);
  EXPECT_EQ(span_class_of(s.table, past, RecordSpan{1, 0, 2, 0}), std::nullopt);
}

TEST_P(RecordVisitors, DecodedToBodyEndNeedsTheWholeBody) {
  Bytes body = element_body(s.element, 10);
  // The extra byte lies inside the record's length but after what the decoder reads, so the decode
  // itself ends one byte short of the body end.
  body.push_back(0);
  const Bytes bytes = run_of({{10, element_body(s.element, 10)}, {11, body}}, s.id_width);
  const auto spans = batch_records(batch_of(bytes, kElementFrameKind), s.id_width);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_TRUE(decoded_to_body_end(decode_element_record(s.table, {}, bytes, spans[0]), spans[0]));
  EXPECT_FALSE(decoded_to_body_end(decode_element_record(s.table, {}, bytes, spans[1]), spans[1]));
}

// The value is found in the second stream, so id 30 in the third must never reach the visitor. The
// ids in seen show both the order of the walk and where it stopped.
TEST_P(RecordVisitors, EveryPartitionIsScannedInOrderUntilOneFinds) {
  const Bytes first = run_of({{10, element_body(s.element, 10)}}, s.id_width);
  const Bytes second = run_of({{20, element_body(s.element, 20)}}, s.id_width);
  const Bytes third = run_of({{30, element_body(s.element, 30)}}, s.id_width);
  const RvtFile file = file_of({{"Partitions/0", {frame_of(first)}},
                                {"Partitions/1", {frame_of(second)}},
                                {"Partitions/2", {frame_of(third)}}});
  std::vector<std::int64_t> seen;
  const auto outcome = scan_every_partition<std::int64_t>(
      file, s.id_width, kElementFrameKind,
      [&](const RunView& batch) {
        // A visitor has to go through the records itself, as it is called once per batch and not
        // once per record.
        for (const RecordSpan& span : batch_records(batch, s.id_width)) {
          seen.push_back(span_element_id(span));
          if (span.id == 20) return ScanOutcome<std::int64_t>::found(20);
        }
        return ScanOutcome<std::int64_t>::not_found();
      },
      false);
  ASSERT_TRUE(outcome.is_found());
  EXPECT_EQ(seen, (std::vector<std::int64_t>{10, 20}));
}

TEST_P(RecordVisitors, UnreadableFramesAreCountedOrRefused) {
  const Bytes good = run_of({{10, element_body(s.element, 10)}}, s.id_width);
  // Each stream has one good and one unreadable frame, in opposite order, so a bad frame is met
  // both after and before a good one.
  const RvtFile file =
      file_of({{"Partitions/0", {frame_of(good), frame_of(good, kElementFrameKind, true)}},
               {"Partitions/1", {frame_of(good, kElementFrameKind, true), frame_of(good)}}});
  std::size_t visits = 0;
  const auto count = [&](const RunView&) {
    ++visits;
    return CollectOutcome::not_found();
  };
  const auto skipped = scan_every_partition<Found>(file, s.id_width, kElementFrameKind, count,
                                                   /*every_frame=*/false);
  EXPECT_TRUE(skipped.is_not_found());
  // One frame is left out in each stream, so a total of 2 shows that the counts are summed over
  // streams and not taken from the last one.
  EXPECT_EQ(skipped.skipped_frames(), 2u);
  EXPECT_EQ(visits, 2u);
  const auto refused = scan_every_partition<Found>(file, s.id_width, kElementFrameKind, count,
                                                   /*every_frame=*/true);
  // With every_frame set, the unreadable frame in the first stream ends the walk with an error.
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error().kind(), RvtErrorKind::DecompressionFailed);
}

INSTANTIATE_TEST_SUITE_P(IdWidths, RecordVisitors, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

}  // namespace
}  // namespace quelmar
