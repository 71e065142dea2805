/*
 * Runs the class filter and both censuses over small hand-built batches, once with 4-byte and once
 * with 8-byte element ids. Each test builds record bytes with the fixture's schema, hands them
 * over through batch_of and then checks the caller-owned containers, since that is where the
 * visitors leave their results. Several tests call a visitor twice on the same containers to show
 * what carries over between batches.
 */
#include "quelmar/visitors/record_filters.hpp"

#include <gtest/gtest.h>

#include "quelmar/visitors/visitors_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::visitors_testing;

// The parameter is the id width in bytes. Records must be built with the width of the same schema
// that is passed to the visitor, so run takes it from s.
class RecordFilters : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
  Bytes run(const std::vector<RecordSpec>& records, std::uint32_t kind = kElementFrameKind) {
    return run_of(records, s.id_width, kind);
  }
};

TEST_P(RecordFilters, IdWidthComesFromTheClassTable) {
  EXPECT_EQ(s.id_width, GetParam());
  EXPECT_EQ(s.table.has_32bit_element_ids(), GetParam() == 4);
}

// The wall record counts because its class derives from the wanted one. The base class does not,
// since derivation is followed in one direction only. Id 99 matches by class but was never asked
// for.
TEST_P(RecordFilters, ClassFilterTakesTheClassAndItsDerivedClassesOnly) {
  const Bytes bytes = run({{10, element_body(s.element, 10)},
                           {11, element_body(s.wall, 11)},
                           {12, other_body(s.base, 0)},
                           {13, other_body(s.other, 5)},
                           {99, element_body(s.element, 99)}});
  std::set<std::int64_t> wanted{10, 11, 12, 13, 14};
  ClassFilterContext context{s.id_width, wanted, s.table, s.element};
  const auto outcome = visit_class_filter_records(context, batch_of(bytes, kElementFrameKind));
  EXPECT_TRUE(outcome.is_not_found());
  // Left: the base-class record, the unrelated one and the id with no record.
  EXPECT_EQ(wanted, (std::set<std::int64_t>{12, 13, 14}));
}

TEST_P(RecordFilters, ClassFilterStopsOnceEveryIdIsFoundAndIgnoresAnEmptySet) {
  const Bytes bytes = run({{10, element_body(s.element, 10)}, {11, element_body(s.wall, 11)}});
  std::set<std::int64_t> wanted{10};
  ClassFilterContext context{s.id_width, wanted, s.table, s.element};
  EXPECT_TRUE(visit_class_filter_records(context, batch_of(bytes, kElementFrameKind)).is_found());
  EXPECT_TRUE(wanted.empty());
  // The same bytes now give not found: a set that is already empty on entry leaves nothing to look
  // for, so found is reported only by the call that removes the last id.
  EXPECT_TRUE(
      visit_class_filter_records(context, batch_of(bytes, kElementFrameKind)).is_not_found());
}

TEST_P(RecordFilters, ClassFilterSkipsTagsThatNameNoClass) {
  Bytes unknown(2);
  // This is the first tag past the table: its index equals the number of classes, while the last
  // valid index is one less.
  store_u16le(unknown.data(), static_cast<std::uint16_t>(kFirstClassTag + s.table.classes.size()));
  Bytes builtin(2);
  // A tag of 3 lies below kFirstClassTag, so it has no index in the table at all.
  store_u16le(builtin.data(), 3);
  const Bytes bytes = run({{10, unknown}, {11, builtin}});
  std::set<std::int64_t> wanted{10, 11};
  ClassFilterContext context{s.id_width, wanted, s.table, s.element};
  EXPECT_TRUE(
      visit_class_filter_records(context, batch_of(bytes, kElementFrameKind)).is_not_found());
  EXPECT_EQ(wanted.size(), 2u);
}

TEST_P(RecordFilters, ElementHeaderCensusMarksRepeatsWithinAPassAndWrongClasses) {
  RecordMarks seen{{10, 0}, {11, 0}, {12, 0}, {13, 0}};
  SuspectIds suspects;
  const Bytes first = run({{10, element_body(s.element, 10)},
                           {11, element_body(s.element, 11)},
                           {12, other_body(s.other, 1)},
                           {50, element_body(s.element, 50)}},
                          kPlainFrameKind);
  const Bytes again = run({{11, element_body(s.element, 11)}}, kPlainFrameKind);
  ElementHeaderCensus pass2{s.id_width, seen, 2, s.element, suspects};
  visit_element_header_records(pass2, batch_of(first, kPlainFrameKind));
  // Id 11 already carries bit 2 from the batch before, so the repeat is noticed across batches of
  // one pass.
  visit_element_header_records(pass2, batch_of(again, kPlainFrameKind));
  // The second pass sees 10 once more: once per pass is no repeat.
  const Bytes graphics = run({{10, element_body(s.element, 10)}});
  ElementHeaderCensus pass4{s.id_width, seen, 4, s.element, suspects};
  visit_element_header_records(pass4, batch_of(graphics, kGraphicsFrameKind));

  EXPECT_EQ(suspects, (SuspectIds{11, 12}));
  // Id 10 got bit 2 in the first pass and bit 4 in the second, and 2 | 4 is 6.
  EXPECT_EQ(seen.at(10), 6);
  EXPECT_EQ(seen.at(11), 2);
  // Id 13 had no record, so it keeps its 0, and id 50 is not added because the census marks known
  // keys only.
  EXPECT_EQ(seen.at(13), 0);
  EXPECT_FALSE(seen.contains(50));
}

TEST_P(RecordFilters, IncrementWindowTakesFirstExclusiveLastInclusive) {
  const std::unordered_map<std::int64_t, std::uint64_t> increments{
      {10, 5}, {11, 6}, {12, 9}, {13, 10}, {14, 7}};
  // Id 14 enters with marks from elsewhere. Any existing entry makes it a suspect, whatever its
  // bits, and its 4 is then overwritten with 1.
  RecordMarks seen{{14, 4}};
  SuspectIds suspects;
  const Bytes bytes = run({{10, element_body(s.element, 10)},
                           {11, element_body(s.element, 11)},
                           {12, element_body(s.element, 12)},
                           {13, element_body(s.element, 13)},
                           {14, element_body(s.element, 14)},
                           {11, other_body(s.other, 0)}});
  // The window is 5 < n <= 9, so 6, 7 and 9 are taken while 5 and 10 are not. The second record of
  // id 11 has another class and is passed over before it could count as a repeat.
  IncrementWindowCensus census{s.id_width, s.element, increments, 5, 9, seen, suspects};
  visit_increment_window_records(census, batch_of(bytes, kElementFrameKind));
  EXPECT_EQ(seen, (RecordMarks{{11, 1}, {12, 1}, {14, 1}}));
  EXPECT_EQ(suspects, SuspectIds{14});
  // The same window again: every taken id is now a repeat.
  visit_increment_window_records(census, batch_of(bytes, kElementFrameKind));
  EXPECT_EQ(suspects, (SuspectIds{11, 12, 14}));
}

INSTANTIATE_TEST_SUITE_P(IdWidths, RecordFilters, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

}  // namespace
}  // namespace quelmar
