/*
 * Builds small wall records by hand over a made-up class table and checks which element ids the
 * join readers take from them. The first test feeds single join info lists to
 * `join_info_partners`; the second runs whole records, described by a `WallRecord` and built by
 * `wall_record`, through `wall_join_partners`; the last reads joins separately for the two ends of
 * a wall. The records carry class tags from the one table that `schema()` holds, so a record has
 * to be read with that same table.
 */
#include "quelmar/grep_mesh/wall_join_partners.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;
using Ids = std::set<std::int64_t>;

struct WallSchema {
  ClassTable table;
  std::uint16_t wall, straight_wall, floor, driver, side_join, clean_pair;
};

// The straight wall names the wall's tag as its base, so the wall has to be added first. Records
// use the derived class by default, which makes the reader recognise a wall through its ancestry
// and not by an equal tag.
WallSchema wall_schema() {
  TableBuilder b;
  WallSchema s{};
  s.wall = b.add("VWall", {});
  s.straight_wall = b.add("SWall", {}, s.wall);
  s.floor = b.add("Floor", {});
  s.driver = b.add("CurveDriver", {});
  s.side_join = b.add("SideJoin", {});
  s.clean_pair = b.add("CleanPairGStep", {});
  s.table = b.build();
  return s;
}

// Built on the first call and then shared, so the tags in a record and the table it is read with
// agree.
const WallSchema& schema() {
  static const WallSchema s = wall_schema();
  return s;
}

ArchiveValue ids(std::vector<ArchiveValue> items) { return list(std::move(items)); }
ArchiveValue id(std::int64_t v) { return obj({named("m_id", integer(v))}); }
Object join_info(std::vector<ArchiveValue> info) {
  Object o;
  o.fields.push_back(named("m_info", ids(std::move(info))));
  return o;
}

// With own id 5, the list 5, 7, 0, -1, 7 adds just 7: 5 is the wall itself, 0 and -1 are not
// positive, and the set merges the second 7. The 1 already there stays, since partners accumulate
// over several calls.
TEST(WallJoinPartners, JoinInfoAddsThePartnersOfListsThatNameTheWall) {
  Ids partners{1};
  EXPECT_TRUE(join_info_partners(
      5, join_info({integer(5), integer(7), integer(0), integer(-1), integer(7)}), partners));
  EXPECT_EQ(partners, (Ids{1, 7}));
  // A list that does not name wall 5 is still a successful read; it joins other elements to each
  // other and adds nothing.
  EXPECT_TRUE(join_info_partners(5, join_info({integer(6), integer(7)}), partners));
  EXPECT_EQ(partners, (Ids{1, 7}));
  const auto entry = [](std::int64_t v) {
    return obj({named("m_elemId", id(v)), named("m_joinedEnd", integer(0))});
  };
  EXPECT_TRUE(join_info_partners(5, join_info({entry(5), entry(9)}), partners));
  EXPECT_EQ(partners, (Ids{1, 7, 9}));
  // Ids are inserted only after the whole list has been read, so a failing item cannot leave part
  // of a list in the set.
  EXPECT_FALSE(join_info_partners(5, join_info({integer(5), text("8")}), partners));
  EXPECT_FALSE(join_info_partners(5, Object{}, partners));
  EXPECT_EQ(partners, (Ids{1, 7, 9}));
  // Bare ids, as a decoder asked for compact number lists gives them.
  const auto compact = [](std::vector<ArchiveValue> info) {
    // Returned by value because the converted value is a temporary that ends with this statement.
    return *compact_number_lists(obj(join_info(std::move(info)).fields)).get_if<av::Obj>();
  };
  EXPECT_TRUE(join_info_partners(5, compact({integer(3), integer(5)}), partners));
  EXPECT_EQ(partners, (Ids{1, 3, 7, 9}));
}

// What `wall_record` should build. The defaults give a readable straight wall with id 10 and empty
// join lists, so a case states only what differs.
struct WallRecord {
  // 0 picks the straight wall's tag.
  std::uint16_t tag = 0;
  std::int64_t own = 10;
  std::vector<std::vector<ArchiveValue>> control_joins{};  // m_info of each
  std::vector<std::vector<ArchiveValue>> side_joins{};
  std::vector<std::pair<bool, std::int64_t>> clean_pairs{};  // (do nothing, other id)
  // When false, an integer is stored in place of the list, which the reader must refuse and not
  // take as no joins.
  bool side_joins_list = true;
  bool side_join_by_ref = false;
  bool side_joins_unindexed = false;  // owned objects without an index, as Revit writes them
  bool side_joins_on_root = false;    // real walls keep them on the driver
};

DecodedRecord wall_record(const WallRecord& w) {
  B b;
  // The reader looks for the driver from position 0, so the root is reserved before anything else.
  // Both objects are filled in later, once the side joins they point at have positions.
  const auto root = b.reserve();
  const auto driver = b.reserve();
  std::vector<ArchiveValue> control;
  for (const auto& info : w.control_joins)
    control.push_back(
        obj({named("m_index", integer(0)), named("m_JoinInfo", obj(join_info(info).fields))}));
  std::vector<ArchiveValue> sides;
  std::vector<std::uint64_t> unindexed;
  for (const auto& info : w.side_joins) {
    const auto p = b.add(schema().side_join, join_info(info).fields, !w.side_joins_unindexed);
    if (w.side_joins_unindexed) {
      unindexed.push_back(p);
      // The index must not be 0: the reader counts a pointer with a nonzero index and takes the
      // next of its owner's targets, while a 0 index yields no object and the wall gives no
      // partners.
      sides.push_back(av::Ptr{0xFFFFFFFF, schema().side_join});
    } else {
      sides.push_back(w.side_join_by_ref ? B::ref(p) : B::ptr(p));
    }
  }
  const ArchiveValue side_value = w.side_joins_list ? list(sides) : integer(0);
  FieldList driver_fields{named("m_controlJoinsSet", list(control))};
  if (!w.side_joins_on_root) driver_fields.push_back(named("m_sideJoins", side_value));
  b.set(driver, schema().driver, std::move(driver_fields));
  for (const auto& [nothing, other] : w.clean_pairs)
    b.add(schema().clean_pair,
          {named("m_doNothing", boolean(nothing)), named("m_otherId", id(other))});
  // The driver pointer stands before any side joins. The reader counts the pointers of earlier
  // fields, so side joins on the root start at target 1, while on the driver, whose control joins
  // hold no pointers, they start at target 0.
  FieldList root_fields{named("m_id", integer(w.own)), named("m_pCurveDriver", B::ptr(driver))};
  if (w.side_joins_on_root) root_fields.push_back(named("m_sideJoins", side_value));
  b.set(root, w.tag ? w.tag : schema().straight_wall, std::move(root_fields));
  DecodedRecord record = b.finish();
  // The decoder gives an owned object without an index its place among its
  // owner's pointer targets, and no slot.
  if (!unindexed.empty()) {
    // On the root they follow its pointer to the driver.
    if (w.side_joins_on_root) unindexed.insert(unindexed.begin(), driver);
    // Targets are listed by the owner's position in the record and in the order of its pointers,
    // so two side joins on the driver give exactly their two positions.
    record.pointer_targets[w.side_joins_on_root ? root : driver] = unindexed;
  }
  return record;
}

TEST(WallJoinPartners, ControlJoinsSideJoinsAndCleanPairsAllCount) {
  // An empty set means a wall that was read and has no partners; nullopt means the record was
  // refused as a whole.
  struct Case {
    const char* what;
    WallRecord wall;
    std::optional<Ids> partners;
  };
  // Of the clean pairs below only 30 counts: 31 belongs to a pair that does nothing, 10 is the
  // wall itself and -1 is not a positive id.
  const Case cases[] = {
      {"no joins at all", {}, Ids{}},
      {"control joins at both ends",
       {.control_joins = {{integer(10), integer(11)}, {integer(12), integer(10), integer(13)}}},
       Ids{11, 12, 13}},
      {"a side join by pointer", {.side_joins = {{integer(10), integer(20)}}}, Ids{20}},
      {"side join by reference",
       {.side_joins = {{integer(21), integer(10)}}, .side_join_by_ref = true},
       Ids{21}},
      {"side joins owned without an index",
       {.side_joins = {{integer(10), integer(23)}, {integer(24), integer(10)}},
        .side_joins_unindexed = true},
       Ids{23, 24}},
      {"side joins on the root, owned without an index",
       {.side_joins = {{integer(25), integer(10)}},
        .side_joins_unindexed = true,
        .side_joins_on_root = true},
       Ids{25}},
      {"side joins on the root",
       {.side_joins = {{integer(22), integer(10)}}, .side_joins_on_root = true},
       Ids{22}},
      {"clean pairs that act",
       {.clean_pairs = {{false, 30}, {true, 31}, {false, 10}, {false, -1}}},
       Ids{30}},
      {"an unreadable control join", {.control_joins = {{integer(10), text("x")}}}, std::nullopt},
      {"side joins that are no list", {.side_joins_list = false}, std::nullopt},
      {"a floor", {.tag = schema().floor}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wall_join_partners(schema().table, wall_record(c.wall), 10), c.partners) << c.what;
  // The record says 10 and the caller asks for 11, so the reader refuses it before looking at any
  // join.
  EXPECT_EQ(wall_join_partners(schema().table, wall_record({}), 11), std::nullopt)
      << "another wall's id";
}

// The element information's end joins read the same join entries: real
// files list {m_elemId, m_joinedEnd, m_bTangent} objects, bare ids in a
// hand-made record read as well, and the end comes from the entry's index.
TEST(WallEndJoins, JoinEntriesAndBareIdsNameTheElementsAtEachEnd) {
  const auto entry = [](std::int64_t v) {
    return obj({named("m_elemId", obj({named("m_id", id(v))})), named("m_joinedEnd", integer(0)),
                named("m_bTangent", boolean(false))});
  };
  B b;
  const auto root = b.reserve();
  const auto driver = b.reserve();
  // The index tells which end the control join belongs to: 0 goes to `first` and 1 to `second`.
  const auto end = [](std::int64_t index, std::vector<ArchiveValue> info) {
    return obj({named("m_JoinInfo", obj(join_info(std::move(info)).fields)),
                named("m_index", integer(index))});
  };
  b.set(driver, schema().driver,
        {named("m_controlJoinsSet",
               list({end(0, {entry(10), entry(11)}), end(1, {entry(12), entry(10), integer(13)}),
                     end(1, {entry(14), entry(15)}), end(2, {entry(10), entry(16)})}))});
  b.set(root, schema().straight_wall,
        {named("m_id", integer(10)), named("m_pCurveDriver", B::ptr(driver))});
  const auto joins = wall_join_partners_by_end(b.finish());
  // No wall id is passed in; the reader takes 10 from the root's "m_id".
  ASSERT_TRUE(joins);
  EXPECT_EQ(joins->first, (std::vector<std::int64_t>{11}));
  // The ids keep their list order, and the bare 13 is read beside the entry for 12 in the same
  // list.
  EXPECT_EQ(joins->second, (std::vector<std::int64_t>{12, 13})) << "14 and 15 join each other";
  // An entry of no end (index 2) counts for neither end.

  // Bare ids, as a decoder asked for compact number lists gives them.
  B compact;
  const auto compact_root = compact.reserve();
  const auto compact_driver = compact.add(
      schema().driver,
      {named("m_controlJoinsSet", list({end(0, {integer(10), integer(17)}),
                                        end(1, {integer(18), integer(10), integer(19)})}))});
  compact.set(compact_root, schema().straight_wall,
              {named("m_id", integer(10)), named("m_pCurveDriver", B::ptr(compact_driver))});
  // Here the whole record is converted, so the lists are compact where they lie nested inside the
  // driver's control joins.
  const auto compact_joins = wall_join_partners_by_end(compact_number_lists(compact.finish()));
  ASSERT_TRUE(compact_joins);
  EXPECT_EQ(compact_joins->first, (std::vector<std::int64_t>{17}));
  EXPECT_EQ(compact_joins->second, (std::vector<std::int64_t>{18, 19}));

  // No joins at all: two empty ends, not an unreadable wall.
  B bare;
  const auto bare_root = bare.reserve();
  const auto bare_driver = bare.add(schema().driver, {named("m_controlJoinsSet", list({}))});
  bare.set(bare_root, schema().straight_wall,
           {named("m_id", integer(10)), named("m_pCurveDriver", B::ptr(bare_driver))});
  EXPECT_EQ(wall_join_partners_by_end(bare.finish()), WallEndJoins{});
}

}  // namespace
}  // namespace quelmar
