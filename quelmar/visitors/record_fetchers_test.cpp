/*
 * The fetch visitors are run on hand-built batches, and the file functions on small files made of
 * a few frames, some of them corrupt on purpose. Bodies differ in "m_value" or "m_id", so a test
 * can tell which copy came back. The refusal tests compare the error itself, since callers see the
 * element id, frame kind and stream name through it. A last test, apart from the fixture, covers
 * the geometry lookup with a small table of its own.
 */
#include "quelmar/visitors/record_fetchers.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/geometry_presence.hpp"
#include "quelmar/visitors/visitors_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::visitors_testing;

// Dereferences the root and its "m_id" without a test, so call it only on a record already known
// to have decoded. A value that is not an element id gives 0.
std::int64_t root_id(const DecodedRecord& record) {
  return element_id_of_value(*record.root()->field("m_id")).value_or(0);
}

// The parameter is the id width in bytes, used for the schema, the runs and each fetch alike.
class RecordFetchers : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
  Bytes run(const std::vector<RecordSpec>& records, std::uint32_t kind = kElementFrameKind) {
    return run_of(records, s.id_width, kind);
  }
};

TEST_P(RecordFetchers, NativeElementFetchReturnsTheCompleteRecordOfTheId) {
  const Bytes bytes = run({{7, element_body(s.element, 7, 70)}, {8, element_body(s.wall, 8, 80)}});
  NativeElementFetch fetch{s.id_width, 8, s.table};
  auto outcome = fetch_native_element_record(fetch, batch_of(bytes, kElementFrameKind));
  ASSERT_TRUE(outcome.is_found());
  EXPECT_EQ(outcome.value().root()->tag, s.wall);
  EXPECT_EQ(root_id(outcome.value()), 8);
  EXPECT_EQ(*outcome.value().root()->field("m_value"), ArchiveValue(av::Int{80}));

  // The fetch keeps no state between batches, so the same object can be aimed at another id.
  // Neither record is 9, which must read as absent and not as an error.
  fetch.wanted_id = 9;
  EXPECT_TRUE(
      fetch_native_element_record(fetch, batch_of(bytes, kElementFrameKind)).is_not_found());
}

TEST_P(RecordFetchers, NativeElementFetchRefusesARecordThatIsNotWhole) {
  Bytes long_body = element_body(s.element, 7);
  long_body.push_back(0);  // one byte the archive does not read
  Bytes short_body = element_body(s.element, 7);
  short_body.resize(short_body.size() - 2);
  struct Case {
    const char* what;
    Bytes body;
  };
  // Each body is stored in a record with id 7, so the fetch always reaches it and has to refuse it
  // for what is inside. In the second case, for example, the record says 7 while its root says 6.
  const Case cases[] = {
      {"decode ends one byte before the body end", long_body},
      {"m_id names another element", element_body(s.element, 6)},
      {"m_id is not positive", element_body(s.element, -1)},
      {"archive cut short", short_body},
      {"tag names no class", other_body(999, 1)},
  };
  for (const Case& c : cases) {
    const Bytes bytes = run({{7, c.body}});
    NativeElementFetch fetch{s.id_width, 7, s.table};
    const auto outcome = fetch_native_element_record(fetch, batch_of(bytes, kElementFrameKind));
    ASSERT_TRUE(outcome.is_error()) << c.what;
    EXPECT_EQ(outcome.error(), RvtError::malformed("element 7: incomplete native element archive"))
        << c.what;
  }
}

TEST_P(RecordFetchers, UniqueFetchRefusesASecondCopyAcrossScansOfTheSameSlot) {
  const Bytes elements = run({{7, element_body(s.element, 7, 1)}});
  const Bytes graphics = run({{7, element_body(s.element, 7, 2)}}, kGraphicsFrameKind);
  // One slot serves both scans. The element run fills it with value 1, and the graphics run then
  // meets a filled slot, although its frame kind differs. The error names the kind of the second
  // copy: 103 is 0x67.
  UniqueRecordSlot slot;
  UniqueRecordFetch fetch{s.id_width, 7, slot, "Partitions/3", s.table};
  EXPECT_TRUE(fetch_unique_record(fetch, batch_of(elements, kElementFrameKind)).is_not_found());
  ASSERT_TRUE(slot.filled);
  ASSERT_TRUE(slot.record.has_value());
  EXPECT_EQ(*slot.record->root()->field("m_value"), ArchiveValue(av::Int{1}));
  const auto second = fetch_unique_record(fetch, batch_of(graphics, kGraphicsFrameKind));
  ASSERT_TRUE(second.is_error());
  EXPECT_EQ(second.error(),
            RvtError::malformed("element 7: duplicate native record 0x67 in Partitions/3"));
}

TEST_P(RecordFetchers, UniqueFetchCountsARefusedFirstCopy) {
  Bytes long_body = element_body(s.element, 7);
  // The extra byte makes the exact decode refuse the first copy, which leaves the slot filled but
  // without a record. The second copy is whole and is still refused, because the slot counts
  // copies met, not copies decoded.
  long_body.push_back(0);
  const Bytes bytes = run({{7, long_body}, {7, element_body(s.element, 7)}});
  UniqueRecordSlot slot;
  UniqueRecordFetch fetch{s.id_width, 7, slot, "Partitions/0", s.table};
  const auto outcome = fetch_unique_record(fetch, batch_of(bytes, kElementFrameKind));
  ASSERT_TRUE(outcome.is_error());
  EXPECT_EQ(outcome.error().text(), "element 7: duplicate native record 0x66 in Partitions/0");
  EXPECT_TRUE(slot.filled);
  EXPECT_FALSE(slot.record.has_value());
}

TEST_P(RecordFetchers, FileFetchesFindTheRecordInAnyStream) {
  const Bytes first = run({{5, element_body(s.element, 5)}});
  const Bytes second = run({{7, element_body(s.element, 7, 3)}, {8, element_body(s.element, 8)}});
  // Element 7 is in the second stream only, so finding it takes more than a look at the first. Id
  // 77 is in neither, and gives a successful result with an empty optional.
  const RvtFile file =
      file_of({{"Partitions/0", {frame_of(first)}}, {"Partitions/1", {frame_of(second)}}});
  auto found = find_element_record(file, s.table, 7);
  ASSERT_TRUE(found.has_value()) << found.error().display();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ(root_id(**found), 7);
  auto absent = find_element_record(file, s.table, 77);
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());

  auto unique = fetch_unique_record_in(file, s.table, "Partitions/1", kElementFrameKind, 8);
  ASSERT_TRUE(unique.has_value());
  ASSERT_TRUE(unique->has_value());
  EXPECT_EQ(root_id(**unique), 8);
}

TEST_P(RecordFetchers, FileFetchFailsWhenAFrameCouldNotBeRead) {
  const Bytes good = run({{5, element_body(s.element, 5)}});
  const Bytes hidden = run({{7, element_body(s.element, 7)}});
  // The record of element 7 exists only in the corrupt frame. Answering "absent" would be wrong,
  // so the decompression error has to come through.
  const RvtFile file = file_of(
      {{"Partitions/0", {frame_of(good), frame_of(hidden, kElementFrameKind, /*corrupt=*/true)}}});
  const auto result = find_element_record(file, s.table, 7);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), RvtErrorKind::DecompressionFailed);
  // Element 5 sits in the readable frame and would decode, yet the fetch must fail: the frame that
  // did not inflate could hold its second copy.
  EXPECT_FALSE(fetch_unique_record_in(file, s.table, "Partitions/0", kElementFrameKind, 5));
}

INSTANTIATE_TEST_SUITE_P(IdWidths, RecordFetchers, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

// A minimal table entry with just the two lists that has_geometry looks at.
struct GeometryEntry {
  std::vector<int> meshes;
  std::vector<int> curves;
};
bool has_geometry(const GeometryEntry& e) { return !e.meshes.empty() || !e.curves.empty(); }

TEST(GeometryPresence, EitherListMakesGeometry) {
  const std::unordered_map<std::int64_t, GeometryEntry> table{
      {1, {{1}, {}}}, {2, {{}, {3}}}, {3, {{}, {}}}};
  using Table = decltype(table);
  // A bare nullptr gives the template nothing to deduce the table type from, so it is spelled out.
  // A null table, an entry with two empty lists (3) and an id not in the table (4) all mean no
  // geometry.
  EXPECT_FALSE(has_element_geometry<Table>(nullptr, 1));
  EXPECT_TRUE(has_element_geometry(&table, 1));
  EXPECT_TRUE(has_element_geometry(&table, 2));
  EXPECT_FALSE(has_element_geometry(&table, 3));
  EXPECT_FALSE(has_element_geometry(&table, 4));
}

}  // namespace
}  // namespace quelmar
