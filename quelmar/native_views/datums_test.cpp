/*
 * Checks the small readers on hand-built objects, then the whole datum pass through a fixture that
 * owns every map the context refers to. Some fixture tests encode bodies into a batch and go
 * through visit_datum_records, which covers the id filter and the decode. The others call
 * read_datum_record with a ready record, which skips that filter and lets them shape the fields
 * freely.
 */
#include "quelmar/native_views/datums.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/native_views/fonts.hpp"
#include "quelmar/native_views/line_patterns.hpp"
#include "quelmar/native_views/native_sheet_test_support.hpp"

namespace quelmar::native_sheet {
namespace {

using namespace testing;

// The cases below show the meaning of the type values: 0 is a dash, 1 a gap and 2 a dot.
ArchiveValue segment(double length, std::int64_t type) {
  return plain(20, {named("m_data", av::F64{length}), named("m_type", int_value(type))});
}

// A pattern is accepted only as a row of pairs, each a dash or dot followed by a gap. Dashes and
// gaps must be positive, dashes finite, and a dot must have length 0. One bad segment refuses the
// whole pattern.
TEST(ReadLineSegments, PairsOfDashOrDotAndGap) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* behaviour;
    std::vector<ArchiveValue> segs;
    std::optional<LineSegments> want;
  };
  // Most refused cases differ from a valid pair in a single point, so a failure shows which rule
  // broke. The odd count, for instance, is a valid pair plus a dash without its gap.
  const Case cases[] = {
      {"dash and gap", {segment(0.02, 0), segment(0.01, 1)}, LineSegments{{0.02, 0.01}}},
      {"dot and gap", {segment(0, 2), segment(0.01, 1)}, LineSegments{{0, 0.01}}},
      {"two pairs",
       {segment(0.02, 0), segment(0.01, 1), segment(0, 2), segment(0.01, 1)},
       LineSegments{{0.02, 0.01}, {0, 0.01}}},
      {"zero gap", {segment(0.02, 0), segment(0, 1)}, std::nullopt},
      {"negative gap", {segment(0.02, 0), segment(-0.01, 1)}, std::nullopt},
      {"zero dash", {segment(0, 0), segment(0.01, 1)}, std::nullopt},
      {"dot with length", {segment(0.001, 2), segment(0.01, 1)}, std::nullopt},
      {"infinite dash", {segment(inf, 0), segment(0.01, 1)}, std::nullopt},
      {"unknown type", {segment(0.02, 3), segment(0.01, 1)}, std::nullopt},
      {"gap first", {segment(0.01, 1), segment(0.02, 0)}, std::nullopt},
      {"odd count", {segment(0.02, 0), segment(0.01, 1), segment(0.02, 0)}, std::nullopt},
      {"empty", {}, std::nullopt},
      {"not objects", {av::F64{0.02}, av::F64{0.01}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Object pattern = plain(21, {named("m_segs", list(c.segs))});
    // The case name is printed on failure, since all cases share this one line.
    EXPECT_EQ(read_line_segments(pattern), c.want) << c.behaviour;
  }
}

TEST(ReadFontSize, OnlyFinitePositiveSizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double size : {0.0, -0.01, inf, nan}) {
    // The {1} beside the root is the index of the object that its pointer leads to, here the one
    // with the size.
    const DecodedRecord font = record_of({{plain(12, {named("m_pFont", ptr())}), {1}},
                                          {plain(13, {named("m_size", av::F64{size})}), {}}});
    EXPECT_FALSE(read_font_size(font).has_value()) << size;
  }
  // A 32-bit size is accepted too. 0.25 is exact in binary, so the widened value can be compared
  // for equality.
  const DecodedRecord font = record_of({{plain(12, {named("m_pFont", ptr())}), {1}},
                                        {plain(13, {named("m_size", av::F32{0.25f})}), {}}});
  EXPECT_EQ(read_font_size(font), 0.25);
  // A size stored as text is refused and not parsed, even when it reads as a number.
  const DecodedRecord text = record_of({{plain(12, {named("m_pFont", ptr())}), {1}},
                                        {plain(13, {named("m_size", av::Str{"12"})}), {}}});
  EXPECT_FALSE(read_font_size(text).has_value());
}

TEST(GridBubbles, FourLocations) {
  using Flags = std::array<bool, 2>;
  EXPECT_EQ(grid_bubbles(0), (Flags{false, false}));
  EXPECT_EQ(grid_bubbles(1), (Flags{true, true}));
  EXPECT_EQ(grid_bubbles(2), (Flags{false, true}));
  EXPECT_EQ(grid_bubbles(3), (Flags{true, false}));
  // The values just outside the range on both sides give no flags, rather than a default pair.
  EXPECT_FALSE(grid_bubbles(4).has_value());
  EXPECT_FALSE(grid_bubbles(-1).has_value());
}

// The parameter is the id width in bytes. GoogleTest builds a new fixture for every test, so the
// maps start empty each time.
class DatumPass : public ::testing::TestWithParam<unsigned> {
 protected:
  SheetSchema s = sheet_schema();
  unsigned width = GetParam();
  // Id 9 is left out on purpose of the tests that need an element unknown to the file.
  FileIdSet file_ids{1, 2, 3, 4, 5, 6};
  std::map<std::int64_t, SymbolTagNotes> symbol_tag_notes;
  LineTables line_tables;
  std::optional<Object> units;
  std::map<std::int64_t, std::int64_t> tag_note_font;
  std::map<std::int64_t, double> font_size;
  std::map<std::int64_t, DatumRecord> datums;
  std::map<std::int64_t, DatumAttributes> datum_attributes;
  IdSet extent_views;
  std::map<std::int64_t, DatumExtents> extents_by_view;
  // The width is copied here and so has to be declared above; the maps and sets are bound by
  // reference, so what a test changes in them later is seen by the pass.
  DatumContext context{width,        file_ids,       s.table,   symbol_tag_notes, line_tables,
                       units,        tag_note_font,  font_size, datums,           datum_attributes,
                       extent_views, extents_by_view};

  // Encodes a grid attributes element into body bytes, for the tests that go through the visitor.
  // The tag id is 90 in each.
  Bytes attributes(std::int64_t id, std::int64_t centre, std::int64_t location) {
    return body_of(s.table, element_of(s.table, s.grid_attributes, id,
                                       {{"m_centerSegmentStyle", int_value(centre)},
                                        {"m_bubbleLocInElev", int_value(location)},
                                        {"m_familyTagId", int_value(90)}}));
  }
};

TEST_P(DatumPass, GridAttributeBubblesByLocation) {
  // Record 1 has location 2 and is stored as {false, true}. Record 2 has location 4, which gives
  // no flags and so no entry. Record 9 has a valid location but is stopped by the id filter.
  visit_datum_records(context, batch_of({{1, attributes(1, 1, 2)},
                                         {2, attributes(2, 0, 4)},
                                         {9, attributes(9, 0, 1)}},  // not in the element table
                                        width));
  ASSERT_EQ(datum_attributes.size(), 1u);
  EXPECT_EQ(datum_attributes.at(1).bubbles, (std::array{false, true}));
  EXPECT_EQ(datum_attributes.at(1).family_tag_id, 90);
  // No embedded line-and-text attribute in these roots: no category either way.
  EXPECT_TRUE(line_tables.attr_category.empty());
}

TEST_P(DatumPass, UnplacedGridsAreLeftOut) {
  // The roots hold no datum surface, so none is stored; the unplaced test
  // comes first and is seen through the record step below.
  const auto grid = [&](std::int64_t id, std::int64_t unplaced) {
    return record_of(
        {{plain(s.grid,
                {named("m_id", int_value(id)), named("m_text", av::Str{"A"}),
                 named("m_attrId", int_value(7)), named("m_unplacedOwnerId", int_value(unplaced)),
                 named("m_pSurface", ptr())}),
          {1}},
         {plain(13, {named("m_origin", list({av::F64{0}, av::F64{0}, av::F64{0}}))}), {}}});
  };
  // Owner 5 drops the first record; 0 and -1 let the other two through, leaving two entries.
  read_datum_record(context, 1, "Grid", grid(1, 5));
  read_datum_record(context, 2, "Grid", grid(2, 0));
  // The root still has the grid's tag: the class name passed in decides that the datum is a level,
  // not the tag of the root.
  read_datum_record(context, 3, "Level", grid(3, -1));
  ASSERT_EQ(datums.size(), 2u);
  EXPECT_FALSE(datums.at(2).is_level);
  EXPECT_TRUE(datums.at(3).is_level);
  EXPECT_EQ(datums.at(2).text, "A");
  EXPECT_EQ(datums.at(2).attributes_id, 7);
}

// Both records have location 1, so both get a bubble entry; only the centre style differs, and it
// decides the category alone.
TEST_P(DatumPass, LineAndTextCategoryOnlyForCentreStyleZero) {
  const auto with_attr = [&](std::int64_t id, std::int64_t centre) {
    return record_of(
        {{plain(s.grid_attributes, {named("m_id", int_value(id)),
                                    named("m_lineAndTextAttr",
                                          plain(30, {named("m_categoryId", int_value(-2000220))})),
                                    named("m_centerSegmentStyle", int_value(centre)),
                                    named("m_bubbleLocInElev", int_value(1))}),
          {}}});
  };
  read_datum_record(context, 1, "GridAttributes", with_attr(1, 1));
  read_datum_record(context, 2, "GridAttributes", with_attr(2, 0));
  // Comparing the whole map also proves that record 1, with centre style 1, left nothing behind.
  EXPECT_EQ(line_tables.attr_category, (std::map<std::int64_t, std::int64_t>{{2, -2000220}}));
  EXPECT_EQ(datum_attributes.size(), 2u);
}

// Both styles share a category and a pattern and differ in type. Type 2 has to leave the table
// empty, which is checked before type 1 is read, as afterwards the shared key would hide a wrong
// entry.
TEST_P(DatumPass, ProjectionStylesGiveLinePatterns) {
  const auto style = [&](std::int64_t id, std::int64_t type) {
    return record_of({{plain(s.gstyle, {named("m_id", int_value(id)), named("m_pGStyle", ptr()),
                                        named("m_categoryId", int_value(-2000220)),
                                        named("m_gstyleType", int_value(type))}),
                       {1}},
                      {plain(13, {named("m_linePatternId", int_value(600))}), {}}});
  };
  read_datum_record(context, 1, "GStyleElem", style(1, 2));
  EXPECT_TRUE(line_tables.style_line_pattern.empty());
  read_datum_record(context, 2, "GStyleElem", style(2, 1));
  // The key is the category and not the style's own id 2.
  EXPECT_EQ(line_tables.style_line_pattern.at(-2000220), 600);
}

TEST_P(DatumPass, ExtentsOnlyOfWantedViews) {
  // Filled after the context was built, which works because the context refers to this set.
  extent_views = {50};
  const auto extent = [&](std::int64_t id, std::int64_t view) {
    return record_of(
        {{plain(12, {named("m_id", int_value(id)), named("m_dbViewId", int_value(view)),
                     named("m_idExtents", list({int_value(1)}))}),
          {}}});
  };
  read_datum_record(context, 1, "ExtentElem", extent(1, 51));
  read_datum_record(context, 2, "ExtentElem", extent(2, 50));
  // View 51 is not wanted, so only the extent of view 50 is kept, under the view's id and not
  // under element id 2.
  ASSERT_EQ(extents_by_view.size(), 1u);
  EXPECT_EQ(extents_by_view.at(50).extents.size(), 1u);
}

// Goes through the encoded batch, so the decode is covered as well. The tag and the id show that
// the root itself was kept, not a few chosen fields.
TEST_P(DatumPass, UnitsAreCopiedWhole) {
  visit_datum_records(context,
                      batch_of({{3, body_of(s.table, element_of(s.table, s.units, 3))}}, width));
  ASSERT_TRUE(units.has_value());
  EXPECT_EQ(units->tag, s.units);
  EXPECT_EQ(field_element_id(*units, "m_id"), 3);
}

// Runs each fixture test twice, with 4-byte and 8-byte ids. The plain tests above do not depend on
// the width and run once.
INSTANTIATE_TEST_SUITE_P(IdWidths, DatumPass, ::testing::Values(4u, 8u));

}  // namespace
}  // namespace quelmar::native_sheet
