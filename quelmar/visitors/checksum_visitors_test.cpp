/*
 * Tests the checksum visitors on single batches and the guards on small files built in memory. The
 * parameterised tests run with 4-byte and 8-byte element ids, and the fixture builds its schema
 * and records from that width. The guard fixture extends the visitor fixture with a two-stream
 * file whose second stream can be changed or corrupted, while the expected checksums stay those of
 * the unchanged bodies.
 */
#include "quelmar/visitors/checksum_visitors.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/visitors/checksum_guards.hpp"
#include "quelmar/visitors/visitors_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::visitors_testing;

// The test parameter is the element id width in bytes; records written by run() use the width of
// the schema, so the two agree unless a test breaks that on purpose.
class ChecksumVisitors : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
  Bytes run(const std::vector<RecordSpec>& records, std::uint32_t kind = kElementFrameKind) {
    return run_of(records, s.id_width, kind);
  }
};

TEST_P(ChecksumVisitors, VerificationComparesTheFirstCopyOfEachIdOnly) {
  const Bytes a = element_body(s.element, 10, 1);
  const Bytes damaged = element_body(s.element, 10, 2);
  // The second copy of 10 does not match its checksum, but 10 has already left the map by then, so
  // it is skipped. That leaves two comparisons, and 12, which is not in the batch, stays behind.
  const Bytes bytes = run({{10, a}, {10, damaged}, {11, damaged}});
  ExpectedChecksums expected{{10, crc32(a)}, {11, crc32(damaged)}, {12, 5}};
  ChecksumVerification verification{s.id_width, expected};
  EXPECT_TRUE(
      verify_record_checksums(verification, batch_of(bytes, kElementFrameKind)).is_not_found());
  EXPECT_EQ(verification.checked, 2u);
  EXPECT_EQ(expected, (ExpectedChecksums{{12, 5}}));
}

TEST_P(ChecksumVisitors, VerificationFindsTheFirstChangedBody) {
  const Bytes one = element_body(s.element, 10, 1);
  const Bytes bytes = run({{10, one}, {11, one}, {12, one}});
  // Flipping one bit of the right checksum guarantees a mismatch for 11 without touching the body.
  ExpectedChecksums expected{{10, crc32(one)}, {11, crc32(one) ^ 1}, {12, 0}};
  ChecksumVerification verification{s.id_width, expected};
  const auto outcome = verify_record_checksums(verification, batch_of(bytes, kElementFrameKind));
  ASSERT_TRUE(outcome.is_found());
  EXPECT_EQ(outcome.value(), 11);
  EXPECT_EQ(expected, (ExpectedChecksums{{12, 0}}));  // the scan stopped before 12
}

TEST(RecordBodyChecksum, EmptyAndCutBodies) {
  const Bytes bytes{1, 2, 3, 4};
  // The spans are tried against four bytes: a length of 0 and an offset of 9 both leave an empty
  // body, while offset 2 with length 9 is cut to the two bytes that remain.
  EXPECT_EQ(record_body_checksum(bytes, RecordSpan{1, 2, 0, 1}), 0u);
  EXPECT_EQ(record_body_checksum(bytes, RecordSpan{1, 9, 4, 1}), 0u);
  EXPECT_EQ(record_body_checksum(bytes, RecordSpan{1, 2, 9, 1}), crc32(Bytes{3, 4}));
}

TEST_P(ChecksumVisitors, CensusKeepsTheFirstChecksumAndNotesDisagreement) {
  const Bytes a = element_body(s.element, 10, 1);
  const Bytes b = element_body(s.element, 10, 2);
  // The third copy of 10 equals the first again, which shows that a disagreement is not forgotten.
  // Both copies of 11 agree, and 12 is present but not wanted.
  const Bytes bytes = run({{10, a}, {11, b}, {10, b}, {11, b}, {10, a}, {12, a}});
  const std::set<std::int64_t> wanted{10, 11};
  ChecksumCensus census;
  ChecksumCensusContext context{s.id_width, wanted, census};
  visit_checksum_census_records(context, batch_of(bytes, kElementFrameKind));
  EXPECT_EQ(census, (ChecksumCensus{{10, {0, crc32(a)}}, {11, {1, crc32(b)}}}));

  const std::set<std::int64_t> none;
  ChecksumCensus untouched;
  ChecksumCensusContext empty{s.id_width, none, untouched};
  visit_checksum_census_records(empty, batch_of(bytes, kElementFrameKind));
  EXPECT_TRUE(untouched.empty());
}

// The guards over whole files: two streams of element records, graphics
// records of the same ids beside them.
class ChecksumGuards : public ChecksumVisitors {
 protected:
  Bytes body10 = element_body(s.element, 10, 1);
  Bytes body20 = element_body(s.element, 20, 2);
  // Ids 10 and 11 are in the first stream, 20 and 21 in the second. change_20 swaps only the body
  // of 20, and corrupt damages only the frame of Partitions/1. Record 21 reuses body10, so its
  // checksum equals that of 10. The graphics record of 10 has a different body, so mixing up frame
  // kinds would show as a change.
  RvtFile file(bool change_20 = false, bool corrupt = false) {
    const Bytes first = run({{10, body10}, {11, element_body(s.element, 11)}});
    const Bytes second =
        run({{20, change_20 ? element_body(s.element, 20, 3) : body20}, {21, body10}});
    const Bytes graphics = run({{10, element_body(s.other, 99)}}, kGraphicsFrameKind);
    return file_of({{"Partitions/0", {frame_of(first), frame_of(graphics, kGraphicsFrameKind)}},
                    {"Partitions/1", {frame_of(second, kElementFrameKind, corrupt)}}});
  }
  // Taken from the original bodies whatever file() was asked to change, so a changed 20 no longer
  // matches.
  ExpectedChecksums expected() const { return {{10, crc32(body10)}, {20, crc32(body20)}}; }
};

TEST_P(ChecksumGuards, UnchangedFilePassesAndAOneByteChangeIsFound) {
  const auto same = find_changed_record(file(), s.table, expected());
  ASSERT_TRUE(same.has_value()) << same.error().display();
  EXPECT_EQ(*same, std::nullopt);
  const auto changed = find_changed_record(file(/*change_20=*/true), s.table, expected());
  ASSERT_TRUE(changed.has_value()) << changed.error().display();
  EXPECT_EQ(*changed, 20);
}

TEST_P(ChecksumGuards, FindingNothingIsAFailureNotAPass) {
  // Records of the other width: the file's table says one width, the
  // records are written with the other, so no record is met.
  const unsigned other = s.id_width == 4 ? 8 : 4;
  const Bytes foreign = run_of({{10, body10}, {20, body20}}, other);
  const RvtFile f = file_of({{"Partitions/0", {frame_of(foreign)}}});
  const auto result = find_changed_record(f, s.table, expected());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            RvtError::malformed("none of the 2 checked records was found in the partitions"));
  EXPECT_FALSE(collect_record_checksums(f, s.table, {10, 20}).has_value());
  EXPECT_FALSE(check_dependency_checksums(f, s.table, {10}, expected()).has_value());
}

TEST_P(ChecksumGuards, AnUnreadableFrameFailsEveryGuard) {
  // Record 10 is in the readable first stream and 20 in the damaged second one. The census of 10
  // alone fails too, because it reads every stream in scope to see all copies.
  const RvtFile f = file(false, /*corrupt=*/true);
  const auto changed = find_changed_record(f, s.table, expected());
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(),
            RvtError::decompression_failed("partition 'Partitions/1': 1 frame(s) did not inflate"));
  EXPECT_FALSE(check_dependency_checksums(f, s.table, {10, 20}, expected()).has_value());
  EXPECT_FALSE(collect_record_checksums(f, s.table, {10}).has_value());
  // Once every wanted record has been compared, the streams after it are
  // not read: a guard over record 10 alone passes.
  EXPECT_TRUE(check_dependency_checksums(f, s.table, {10}, expected()).has_value());
}

TEST_P(ChecksumGuards, AVanishedRecordCountsAsChanged) {
  ExpectedChecksums with_gone = expected();
  // 10 and 20 are met and match, so the scan does count as having found something; 30 is what
  // remains unmet and becomes the answer.
  with_gone.emplace(30, 123);
  const auto result = find_changed_record(file(), s.table, with_gone);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 30);
}

TEST_P(ChecksumGuards, ScopeLimitsTheStreams) {
  // Kept in a named variable because GuardScope holds only a span over the names, and the second
  // scope below uses them again.
  const std::vector<std::string> only_first{"Partitions/0"};
  const auto result = find_changed_record(file(true), s.table, {{10, crc32(body10)}},
                                          GuardScope{only_first, kElementFrameKind});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::nullopt);
  // The graphics record of 10 is another record with another body.
  const auto graphics = find_changed_record(file(), s.table, {{10, crc32(body10)}},
                                            GuardScope{only_first, kGraphicsFrameKind});
  ASSERT_TRUE(graphics.has_value());
  EXPECT_EQ(*graphics, 10);
}

TEST_P(ChecksumGuards, DependencyCheckNamesTheChangedDependency) {
  EXPECT_TRUE(check_dependency_checksums(file(), s.table, {10, 20}, expected()).has_value());
  const auto changed = check_dependency_checksums(file(true), s.table, {10, 20}, expected());
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), RvtError::malformed("Исходная зависимость №20 изменена."));
  // Only wanted ids are checked.
  EXPECT_TRUE(check_dependency_checksums(file(true), s.table, {10}, expected()).has_value());
  EXPECT_TRUE(check_dependency_checksums(file(true), s.table, {}, expected()).has_value());
  // Record 11 exists in the file but has no expected checksum, so nothing is left to compare and
  // the check fails rather than passes.
  EXPECT_FALSE(check_dependency_checksums(file(), s.table, {11}, expected()).has_value());
}

TEST_P(ChecksumGuards, CensusOverTheFileSeesEveryCopy) {
  // 22 is not in the file: it is left out of the census, and since 10 and 21 were met that is no
  // error.
  const auto census = collect_record_checksums(file(), s.table, {10, 21, 22});
  ASSERT_TRUE(census.has_value()) << census.error().display();
  EXPECT_EQ(*census, (ChecksumCensus{{10, {1, crc32(body10)}}, {21, {1, crc32(body10)}}}));
}

// The derived fixture is a test suite of its own, so it needs a separate instantiation to run with
// both widths. The lambda names the cases width4 and width8.
INSTANTIATE_TEST_SUITE_P(IdWidths, ChecksumVisitors, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(IdWidths, ChecksumGuards, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

}  // namespace
}  // namespace quelmar
