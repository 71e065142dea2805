// The boxes and categories decoded from element header records, on a small
// class table: the outline's box, a header without one, numbers that are no
// box, and bodies that do not decode.

#include "quelmar/ifc/record_boxes.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using quelmar::testing::field;
using quelmar::testing::named;
using quelmar::testing::type_word;
using Bytes = std::vector<std::uint8_t>;

// The class table with the numbers of its two classes, which the bodies carry as class tags.
struct HeaderSchema {
  ClassTable table;
  std::uint16_t header = 0, outline = 0;
};

HeaderSchema header_schema() {
  quelmar::testing::TableBuilder b;
  HeaderSchema s;
  s.outline = b.add("Outline", {field("m_minmax", type_word(7, 0, 1), 6)});
  s.header = b.add("ElementHeader",
                   {field("m_categroryId", type_word(4)), field("m_pBBox", type_word(0, 1)),
                    field("m_familyId", type_word(4))});
  s.table = b.build();
  return s;
}

// A header record body; no `box` gives a null outline pointer.
Bytes header_body(const HeaderSchema& s, std::int64_t category,
                  std::optional<std::array<double, 6>> box) {
  // The header goes in first because the box is looked up from the root; the outline, when there
  // is one, is the second object, which the pointer leads to.
  DecodedRecord record;
  record.objects.push_back(
      {std::nullopt, Object{s.header,
                            {named("m_categroryId", av::Int{category}),
                             named("m_pBBox", box ? ArchiveValue(av::Ptr{3, s.outline})
                                                  : ArchiveValue(av::Null{})),
                             named("m_familyId", av::Int{-1})}}});
  if (box) {
    av::List numbers;
    for (const double v : *box) numbers.items.emplace_back(av::F64{v});
    record.objects.push_back(
        {std::nullopt, Object{s.outline, {named("m_minmax", std::move(numbers))}}});
  }
  const OverrideLengths none;
  // A failed encoding is reported with its error and gives an empty body: the ASSERT macros return
  // without a value, so they cannot be used in a function that returns one.
  auto body = encode_record_body(s.table, none, record);
  EXPECT_TRUE(body) << (body ? "" : body.error());
  return body ? std::move(*body) : Bytes{};
}

// Each case becomes one record of a single run, so the test also shows that a record that fails to
// decode does not disturb its neighbours.
TEST(RecordBoxes, TakesTheOutlineOfHeadersWhoseCategoryCanBeABuildingElement) {
  const HeaderSchema s = header_schema();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int64_t kWalls = -2000011, kLevels = -2000240;
  const std::array<double, 6> box{1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    Bytes body;
    bool found;
  };
  // Only the end is cut off: the category near the front can still be read, so the record is
  // dropped at its outline and not before.
  Bytes truncated = header_body(s, kWalls, box);
  truncated.resize(truncated.size() - 20);
  Bytes unknown_class = header_body(s, kWalls, box);
  // The tag is the body's first two bytes, low byte first, so this one reads 0x7FEE.
  unknown_class[0] = 0xEE;  // a class tag the table does not have
  unknown_class[1] = 0x7F;
  const std::vector<Case> cases = {
      {"a wall's box", header_body(s, kWalls, box), true},
      {"no outline", header_body(s, kWalls, std::nullopt), false},
      {"a coordinate that is no number",
       header_body(s, kWalls, std::array<double, 6>{0, 0, 0, nan, 1, 1}), false},
      {"no category", header_body(s, -1, box), false},
      {"a level's box", header_body(s, kLevels, box), false},
      {"a category that is not built in", header_body(s, 123456, box), true},
      {"outline cut off", truncated, false},
      {"unknown class", unknown_class, false},
      {"a class without a category, nothing after its tag",
       Bytes{static_cast<std::uint8_t>(s.outline), 0}, false},
  };
  std::vector<partitions_testing::RecordSpec> specs;
  // The id carries the case's index, so a box found can be matched to its case: id 105 is case 5.
  for (std::size_t i = 0; i < cases.size(); ++i) specs.push_back({100 + i, cases[i].body});
  for (const unsigned width : {4u, 8u}) {
    const Bytes run = partitions_testing::record_run(specs, width, true);
    const std::vector<RecordSpan> records = scan_plain_records(run, width);
    // The damaged bodies are still framed as whole records, so the scan must give one span per
    // case.
    ASSERT_EQ(records.size(), cases.size());
    const std::vector<RecordBox> found = decode_record_boxes(s.table, run, records);
    std::size_t at = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      // The boxes come in record order, so one index walks along the cases and moves on only at a
      // match. Here ids 100 and 105 are expected: `at` stays at 1 through cases 1 to 4 and reaches
      // 2 after case 5.
      const bool here = at < found.size() && found[at].id == static_cast<std::int64_t>(100 + i);
      EXPECT_EQ(here, c.found) << c.what;
      if (!here) continue;
      EXPECT_EQ(found[at].box, (BoundingBox{1, 2, 3, 4, 5, 6})) << c.what;
      // Only the first case and the one with 123456 give a box, so two categories cover every
      // match.
      EXPECT_EQ(found[at].category, i == 0 ? kWalls : 123456) << c.what;
      ++at;
    }
    // A box out of order, given twice or with a foreign id stops the walk, and `at` then falls
    // short of the size.
    EXPECT_EQ(at, found.size());
  }
}

}  // namespace
}  // namespace quelmar
