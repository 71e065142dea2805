// Record capture: which records are kept, the budget, and streams whose
// capture did not complete.

#include "quelmar/partitions/record_capture.hpp"

#include <gtest/gtest.h>

#include "quelmar/partitions/captured_classes.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

ClassTable table_of(std::initializer_list<const char*> names) {
  ClassTable table;
  for (const char* name : names) {
    ClassDef def;
    def.name = name;
    table.classes.push_back(def);
  }
  return table;
}

constexpr std::uint16_t kGrid = 12, kWall = 13, kCurve = 14;

Bytes joined(const CapturedRecords& copy) {
  Bytes out;
  for (const auto& piece : copy.pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Grid records of `body_bytes` each, one run per record, ids from 1.
void capture_grids(RecordCapture& capture, std::uint64_t records, std::uint32_t body_bytes) {
  capture.register_stream("Partitions/1");
  for (std::uint64_t id = 1; id <= records; ++id) {
    const Bytes run = record_run(
        std::vector<RecordSpec>{
            {id, record_body(kGrid, body_bytes, static_cast<std::uint32_t>(id))}},
        4, false);
    capture.capture("Partitions/1", run, scan_tagged_records(run, 4), 4);
  }
  capture.finish_stream("Partitions/1", true);
}

RecordCapture grid_capture(std::uint64_t records) {
  std::vector<std::int64_t> ids;
  for (std::uint64_t id = 1; id <= records; ++id) ids.push_back(static_cast<std::int64_t>(id));
  return RecordCapture(table_of({"Grid"}), std::make_shared<CaptureIdSet>(std::move(ids)));
}

TEST(CapturedClasses, ExactNamesOfWhatTheCaptureServedScansRead) {
  struct Case {
    std::string_view name;
    bool captured;
  };
  for (const Case c :
       {Case{"Grid", true}, Case{"LinearDimString", true}, Case{"ElementGroupType", true},
        Case{"ProjectInfo", true}, Case{"grid", false}, Case{"GRID", false}, Case{"VWall", false},
        // Read by no scan the capture serves: held for nothing.
        Case{"GStyleElem", false}, Case{"TextNote", false}, Case{"TextNoteAttributes", false},
        Case{"LeaderStyle", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_captured_class(c.name), c.captured);
  }
  EXPECT_EQ(kCapturedClassNames.size(), 13u);
}

TEST(RecordCapture, KeepsWholeRecordsOfCapturedClassesAndListedIdsOnly) {
  for (const unsigned width : {4u, 8u}) {
    SCOPED_TRACE(width);
    RecordCapture capture(table_of({"Grid", "VWall", "CurveElem"}),
                          std::make_shared<CaptureIdSet>(CaptureIdSet{1, 2, 3, 4}));
    const std::vector<RecordSpec> records = {
        {1, record_body(kGrid, 30, 1)},   // kept
        {2, record_body(kWall, 30, 2)},   // not a captured class
        {3, record_body(5, 30, 3)},       // built-in tag
        {9, record_body(kCurve, 30, 4)},  // id not listed
        {4, record_body(kCurve, 50, 5)},  // kept
    };
    const Bytes run = record_run(records, width, false);
    const auto spans = scan_tagged_records(run, width);
    capture.capture("Partitions/1", run, spans, width);  // not registered: nothing
    capture.register_stream("Partitions/1");
    capture.capture("Partitions/1", run, spans, width);
    capture.finish_stream("Partitions/1", true);
    const auto* kept = capture.captured("Partitions/1");
    ASSERT_NE(kept, nullptr);
    Bytes expected;
    append_record(expected, 1, records[0].body, width, false);
    append_record(expected, 4, records[4].body, width, false);
    EXPECT_EQ(joined(*kept), expected);
    // n + 12 + width bytes per record: from width + 8 before the body to 4 after it.
    EXPECT_EQ(kept->size, (30 + 12 + width) + (50 + 12 + width));
    EXPECT_EQ(capture.budget(), RecordCapture::kBudgetBytes - kept->size);
  }
}

// A stream's copy is held through the rest of the open: as it grows record
// by record, it holds no more room beyond its bytes than its last piece's,
// an eighth of the copy or the least piece (doubling held up to as much
// again), for small records and for records larger than a piece.
TEST(RecordCapture, AGrowingCopyHoldsLittleRoomBeyondItsBytes) {
  struct Case {
    std::uint64_t records;
    std::uint32_t body_bytes;
  };
  for (const Case c : {Case{40, 30}, Case{3000, 200}, Case{12, 40000}}) {
    SCOPED_TRACE(c.body_bytes);
    RecordCapture capture = grid_capture(c.records);
    capture_grids(capture, c.records, c.body_bytes);
    const auto* kept = capture.captured("Partitions/1");
    ASSERT_NE(kept, nullptr);
    const std::uint64_t record_bytes = c.body_bytes + 12 + 4;
    ASSERT_EQ(kept->size, c.records * record_bytes);
    std::uint64_t room = 0, in_pieces = 0;
    for (const auto& piece : kept->pieces) {
      EXPECT_FALSE(piece.empty());
      room += piece.capacity();
      in_pieces += piece.size();
    }
    EXPECT_EQ(in_pieces, kept->size);
    EXPECT_LE(room - kept->size,
              std::max<std::uint64_t>(RecordCapture::kLeastPieceBytes, kept->size / 8));
  }
}

TEST(RecordCapture, StreamOverBudgetIsDroppedWithItsBudgetBack) {
  // The budget of the real capture is 128 MiB; a small one shows the same.
  constexpr std::uint64_t budget = 100000;
  RecordCapture capture(table_of({"Grid"}), std::make_shared<CaptureIdSet>(CaptureIdSet{1, 2}),
                        budget);
  // Fill most of the budget from one stream.
  const std::size_t big = budget - 1000;
  Bytes body(big, 0);
  store_u16le(body.data(), kGrid);
  Bytes run_a;
  append_record(run_a, 1, body, 4, false);
  capture.register_stream("Partitions/a");
  capture.capture("Partitions/a", run_a, scan_tagged_records(run_a, 4), 4);
  capture.finish_stream("Partitions/a", true);
  const std::uint64_t left = capture.budget();
  const Bytes run_b = record_run(
      std::vector<RecordSpec>{{2, record_body(kGrid, 500, 2)}, {2, record_body(kGrid, 600, 3)}}, 4,
      false);
  capture.register_stream("Partitions/b");
  capture.capture("Partitions/b", run_b, scan_tagged_records(run_b, 4), 4);
  EXPECT_EQ(capture.captured("Partitions/b"), nullptr);
  EXPECT_EQ(capture.budget(), left);
  ASSERT_NE(capture.captured("Partitions/a"), nullptr);
}

TEST(RecordCapture, CaptureThatDidNotCompleteIsDropped) {
  RecordCapture capture(table_of({"Grid"}), std::make_shared<CaptureIdSet>(CaptureIdSet{1}));
  const Bytes run = record_run(std::vector<RecordSpec>{{1, record_body(kGrid, 40, 1)}}, 4, false);
  capture.register_stream("Partitions/1");
  capture.capture("Partitions/1", run, scan_tagged_records(run, 4), 4);
  // Not yet complete: not handed to scans.
  EXPECT_EQ(capture.captured("Partitions/1"), nullptr);
  capture.finish_stream("Partitions/1", false);  // the scan failed part-way
  EXPECT_EQ(capture.captured("Partitions/1"), nullptr);
  EXPECT_EQ(capture.budget(), RecordCapture::kBudgetBytes);
  EXPECT_TRUE(capture.empty());
}

}  // namespace
}  // namespace quelmar
