/*
 * Checks the reading of single tags from hand-built decoded records, then the three collecting
 * passes over encoded batches. The first group calls read_plan_tag directly and looks at head,
 * tagged id and problem text. The second encodes records with a test schema, runs a pass and
 * compares the maps and id sets it filled. The parameterised tests run with both widths of record
 * ids.
 */
#include "quelmar/native_views/plan_tags.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_views/native_sheet_test_support.hpp"

namespace quelmar::native_sheet {
namespace {

using namespace testing;

ArchiveValue point(double x, double y, double z) {
  return list({av::F64{x}, av::F64{y}, av::F64{z}});
}

// The defaults describe a tag that reads without a problem, so a test case names just the property
// it changes.
struct TagShape {
  int tagged_entities = 1;
  double rotation = 0;
  std::int64_t orientation = 0;
  bool leader = false;
  bool decode_error = false;
};

// An independent tag as real files hold it: the tagged entities inside an
// embedded cell, the head in a separate orientation object.
DecodedRecord independent_tag(const TagShape& shape) {
  std::vector<ArchiveValue> entities;
  std::vector<std::uint64_t> targets;
  std::vector<RecordObject> objects;
  // The root has to be object 0, but its pointer targets are known only once the other objects are
  // in place, so an empty object holds its slot until the end.
  objects.push_back({});
  for (int i = 0; i < shape.tagged_entities; ++i) {
    entities.push_back(ptr());
    targets.push_back(static_cast<std::uint64_t>(1 + i));
    objects.push_back({plain(13, {named("m_taggedId", int_value(55 + i))}), {}});
  }
  // The size is taken before the push, so it is the index the orientation object is about to get:
  // 2 with one tagged entity, 3 with two.
  targets.push_back(objects.size());
  objects.push_back({plain(14, {named("m_headLocation", point(3, 4, 0.4)),
                                named("m_rotationAngle", av::F64{shape.rotation}),
                                named("m_orientation", int_value(shape.orientation))}),
                     {}});
  // The targets follow the order of the ptr() values in the root's fields: first the tagged
  // entities, last the orientation cell. Moving a pointer field means reordering `targets` too.
  objects[0] = {
      plain(12,
            {named("m_id", int_value(100)), named("m_symbolId", int_value(9)),
             named("m_taggedEntitiesCell", plain(15, {named("m_taggedEntities", list(entities))})),
             named("m_bLeader", av::Bool{shape.leader}), named("m_tagOffset", point(1, 2, 0)),
             named("m_oTagOrientationCell", ptr())}),
      targets};
  DecodedRecord record = record_of(std::move(objects));
  // The objects stay readable beside the error, which lets a test expect a head and ids from a
  // record that did not decode to its end.
  if (shape.decode_error) record.error = quelmar::DecodeError{10, "eof"};
  return record;
}

TEST(ReadPlanTag, HeadTaggedIdAndProblemOfIndependentTags) {
  struct Case {
    const char* behaviour;
    TagShape shape;
    std::optional<std::array<double, 2>> head;
    std::optional<std::string_view> problem;
  };
  // The tag offset (1, 2) is stored in all of these records but counts only with a leader: (3, 4)
  // + (1, 2) gives (4, 6), otherwise the head stays (3, 4). In the last case two problems apply at
  // once, and as a record holds a single text, the decode error has to come before the multiple
  // references.
  const Case cases[] = {
      {"upright tag reads cleanly", {}, std::array{3.0, 4.0}, std::nullopt},
      {"a leader adds the tag offset", {.leader = true}, std::array{4.0, 6.0}, std::nullopt},
      {"a rotated tag is flagged", {.rotation = 0.5}, std::array{3.0, 4.0}, kTagRotated},
      {"a vertical tag is flagged", {.orientation = 1}, std::array{3.0, 4.0}, kTagRotated},
      {"two tagged entities", {.tagged_entities = 2}, std::array{3.0, 4.0}, kMultipleTagged},
      {"a decode error wins",
       {.tagged_entities = 2, .decode_error = true},
       std::array{3.0, 4.0},
       kIncompleteTag},
  };
  for (const Case& c : cases) {
    const DecodedRecord record = independent_tag(c.shape);
    const PlanTagRecord tag = read_plan_tag(record, *record.root(), 100, "IndependentTag");
    EXPECT_EQ(tag.head, c.head) << c.behaviour;
    EXPECT_EQ(tag.problem, c.problem ? std::optional<std::string>(*c.problem) : std::nullopt)
        << c.behaviour;
    // With two tagged entities the ids are 55 and 56, and the first one is still reported beside
    // the problem text.
    EXPECT_EQ(tag.tagged_id, 55) << c.behaviour;
    EXPECT_EQ(tag.symbol_id, 9) << c.behaviour;
    EXPECT_EQ(tag.tag_id, 100) << c.behaviour;
    EXPECT_EQ(tag.class_name, "IndependentTag") << c.behaviour;
  }
}

// A room tag has no orientation object: head, orientation and tagged room are plain fields of the
// root. A room id of 0 leaves the tagged id empty without counting as a problem.
TEST(ReadPlanTag, RoomTagKeepsHeadAndOrientationOnItsRoot) {
  const DecodedRecord record = record_of(
      {{plain(12, {named("m_id", int_value(7)), named("m_point", point(-2.5, 10, 0)),
                   named("m_symbolId", int_value(4)), named("m_orientation", int_value(0)),
                   named("m_taggedRoomElemId", int_value(0)), named("m_bLeader", av::Bool{false}),
                   named("m_bLeaderIsStraight", av::Bool{true})}),
        {}}});
  const PlanTagRecord tag = read_plan_tag(record, *record.root(), 7, "RoomTag");
  EXPECT_EQ(tag.head, (std::array{-2.5, 10.0}));
  EXPECT_FALSE(tag.problem.has_value());
  EXPECT_FALSE(tag.tagged_id.has_value());  // 0 tags nothing
  EXPECT_EQ(tag.leader.straight, true);
}

// This form has neither an entity list nor an orientation cell. The head is in "m_absHeadPos" and
// the element id sits one level down, in an object embedded in the root.
TEST(ReadPlanTag, OlderIndependentTagNamesItsElementAndHeadOnTheRoot) {
  const DecodedRecord record = record_of(
      {{plain(12, {named("m_id", int_value(8)), named("m_absHeadPos", point(-13.8, 24.5, 0)),
                   named("m_symbolId", int_value(4)), named("m_orientation", int_value(0)),
                   named("m_taggedElementId",
                         plain(13, {named("m_linkInstOrHostId", int_value(128467))})),
                   named("m_leader", av::Bool{false})}),
        {}}});
  const PlanTagRecord tag = read_plan_tag(record, *record.root(), 8, "IndependentTag");
  EXPECT_EQ(tag.head, (std::array{-13.8, 24.5}));
  EXPECT_EQ(tag.tagged_id, 128467);
  EXPECT_FALSE(tag.problem.has_value());
}

TEST(ReadPlanTag, NonFiniteHeadIsLeftOut) {
  DecodedRecord record = independent_tag({});
  // With one tagged entity, object 2 is the orientation object and its field 0 is
  // "m_headLocation". A single NaN coordinate is enough to drop the whole head.
  record.objects[2].object.fields[0].value = point(std::nan(""), 4, 0);
  EXPECT_FALSE(read_plan_tag(record, *record.root(), 100, "IndependentTag").head.has_value());
}

// Pass 1 over encoded records (roots only: no head, so every tag carries a problem text).
class PlanTagPass : public ::testing::TestWithParam<unsigned> {
 protected:
  SheetSchema s = sheet_schema();
  unsigned width = GetParam();
  FileIdSet file_ids{10, 11, 12, 13, 14};
  IdSet views{500};
  IdSet rooms, referenced;
  std::map<std::int64_t, std::vector<PlanTagRecord>> tags_by_view;

  // The context refers to the fixture's own sets and map, so results are still there after the
  // call, and a second visit in the same test would add to them.
  void visit(const Bytes& batch) {
    PlanTagContext context{width, s.table, file_ids, views, rooms, referenced, tags_by_view};
    visit_plan_tag_records(context, batch);
  }
  Bytes room_tag(std::int64_t id, std::int64_t view, std::int64_t room, std::int64_t symbol) {
    return body_of(s.table, element_of(s.table, s.room_tag, id,
                                       {{"m_ownerDBViewId", int_value(view)},
                                        {"m_taggedRoomElemId", int_value(room)},
                                        {"m_symbolId", int_value(symbol)}}));
  }
  // No tagged entity is written, so such a tag adds its symbol to `referenced` and nothing else.
  Bytes independent(std::int64_t id, std::int64_t view, std::int64_t symbol) {
    return body_of(s.table, element_of(s.table, s.independent_tag, id,
                                       {{"m_ownerDBViewId", int_value(view)},
                                        {"m_symbolId", int_value(symbol)}}));
  }
};

// Records 13 and 99 are dropped before their ids are noted, which is why 301, 302, 73 and 74
// appear in neither set. Tag 12 is kept although it names no room, so its symbol 72 is still
// referenced.
TEST_P(PlanTagPass, TagsOfWantedViewsInPartitionOrderWithTheirReferences) {
  visit(batch_of({{10, independent(10, 500, 70)},
                  {11, room_tag(11, 500, 300, 71)},
                  {12, room_tag(12, 500, 0, 72)},     // tags no room: only its symbol is read
                  {13, room_tag(13, 501, 301, 73)},   // another view
                  {99, room_tag(99, 500, 302, 74)}},  // not in the element table
                 width));
  ASSERT_EQ(tags_by_view.size(), 1u);
  const auto& tags = tags_by_view.at(500);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].class_name, "IndependentTag");
  EXPECT_EQ(tags[1].class_name, "RoomTag");
  EXPECT_EQ(tags[2].tag_id, 12);
  EXPECT_FALSE(tags[2].tagged_id.has_value());
  EXPECT_EQ(rooms, IdSet{300});
  EXPECT_EQ(referenced, (IdSet{70, 71, 72, 300}));
}

TEST_P(PlanTagPass, UnnamedClassTagsAreSkippedAndLaterRecordsStillRead) {
  // The class tag is the first two bytes of a body, low byte first. Overwriting them gives one tag
  // too small to name a class and one beyond the class table.
  Bytes below(room_tag(10, 500, 300, 70));
  below[0] = 5;  // a built-in kind, no class
  Bytes beyond(room_tag(11, 500, 301, 71));
  const auto past = static_cast<std::uint16_t>(s.table.classes.size() + 12 + 3);
  beyond[0] = static_cast<std::uint8_t>(past);
  beyond[1] = static_cast<std::uint8_t>(past >> 8);
  // The valid record comes last, so the test fails if an unnamed class ends the loop instead of
  // skipping one record.
  visit(batch_of({{10, below}, {11, beyond}, {12, room_tag(12, 500, 302, 72)}}, width));
  ASSERT_EQ(tags_by_view[500].size(), 1u);
  EXPECT_EQ(tags_by_view[500][0].tag_id, 12);
  EXPECT_EQ(rooms, IdSet{302});
}

TEST_P(PlanTagPass, ReferencedSymbolsAndFamiliesLeadToCategories) {
  // One batch serves both passes. Family 80 is already in it during pass 2 but is ignored there,
  // because it is not among the wanted ids.
  const Bytes batch = batch_of(
      {{70, body_of(s.table, element_of(s.table, s.symbol, 70, {{"m_familyId", int_value(80)}}))},
       {71, body_of(s.table, element_of(s.table, s.symbol, 71, {{"m_familyId", int_value(-1)}}))},
       {300, body_of(s.table, element_of(s.table, s.room, 300))},
       {80, body_of(s.table,
                    element_of(s.table, s.family, 80, {{"m_categoryId", int_value(-2000480)}}))},
       {81, body_of(s.table, element_of(s.table, s.other, 81))}},
      width);
  IdSet wanted{70, 71, 300}, next;
  std::map<std::int64_t, TagSymbolRecord> symbols;
  std::map<std::int64_t, ElementTexts> elements;
  TagReferenceContext pass2{width, s.table, wanted, next, symbols, elements};
  visit_tag_reference_records(pass2, batch);
  EXPECT_EQ(symbols.size(), 2u);
  EXPECT_EQ(elements.size(), 1u);
  EXPECT_TRUE(elements.contains(300));
  // A symbol's family is read next; -1 is an id as well and is passed on.
  EXPECT_EQ(next, (IdSet{-1, 80}));

  // Record 81 passes the id test but is neither a symbol nor a family, so it must leave no
  // category behind.
  IdSet family_wanted{80, 81};
  std::map<std::int64_t, std::int64_t> family_category;
  std::map<std::int64_t, TextParameters> symbol_texts;
  TagFamilyContext pass3{width, s.table, family_wanted, family_category, symbol_texts};
  visit_tag_family_records(pass3, batch);
  EXPECT_EQ(family_category, (std::map<std::int64_t, std::int64_t>{{80, -2000480}}));
}

INSTANTIATE_TEST_SUITE_P(IdWidths, PlanTagPass, ::testing::Values(4u, 8u));

}  // namespace
}  // namespace quelmar::native_sheet
