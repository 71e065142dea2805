// The objects of a wall's record looked through once for a group's
// membership, a curtain grid and a cut-out: each answer is the one the
// readers that look for a single kind give (`free_standing_failure`,
// `native_wall_edit_refused`, `wall_cutout_object`), for the class itself,
// a class derived from it, a class the table lacks and a root that is no
// wall.

#include "quelmar/grep_mesh/wall_object_classes.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/grep_mesh/free_standing_record.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"

namespace quelmar {
namespace {

using testing::RecordBuilder;
using testing::TableBuilder;

struct Schema {
  ClassTable table;
  std::uint16_t swall, floor, membership, model_membership, grid, grid_kind, cutout, cutout_kind,
      face;
};

const Schema& schema() {
  static const Schema s = [] {
    Schema out{};
    TableBuilder b;
    const auto element = b.add("Element", {});
    const auto wall = b.add("VWall", {}, element);
    out.swall = b.add("SWall", {}, wall);
    out.floor = b.add("Floor", {}, element);
    out.membership = b.add("GroupMembership", {});
    out.model_membership = b.add("ModelGroupMembership", {}, out.membership);
    out.grid = b.add("CurtainGrid", {});
    out.grid_kind = b.add("CurtainGridOnWall", {}, out.grid);
    out.cutout = b.add("WallCutoutGStep", {});
    out.cutout_kind = b.add("WallOpeningCutoutGStep", {}, out.cutout);
    out.face = b.add("Face", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// A root of class `root` owning one object of each of `objects`, standing
// on its own by its root fields (unpinned, not being deleted).
DecodedRecord record_of(std::uint16_t root, const std::vector<std::uint16_t>& objects) {
  RecordBuilder b;
  const auto at = b.reserve();
  std::vector<std::uint64_t> owned;
  for (const std::uint16_t tag : objects) owned.push_back(b.add(tag, {}));
  b.set(at, root,
        {testing::named("m_locked", testing::boolean(false)),
         testing::named("m_moribund", testing::boolean(false)),
         testing::named("m_owned", RecordBuilder::ptrs(owned))});
  return b.finish();
}

TEST(WallObjectKinds, EachKindAsTheReaderOfThatKindAloneTellsIt) {
  const Schema& s = schema();
  struct Case {
    const char* what;
    std::uint16_t root;
    std::vector<std::uint16_t> objects;
    WallObjectKinds expected;
  };
  const Case cases[] = {
      {"a wall of faces alone", s.swall, {s.face, s.face}, {}},
      {"a group's membership", s.swall, {s.face, s.membership}, {.group_member = true}},
      {"a kind of group membership", s.swall, {s.model_membership}, {.group_member = true}},
      {"a curtain grid", s.swall, {s.grid}, {.curtain_grid = true}},
      {"a kind of curtain grid", s.swall, {s.face, s.grid_kind}, {.curtain_grid = true}},
      {"a cut-out", s.swall, {s.cutout}, {.cutout = true}},
      {"a kind of cut-out", s.swall, {s.cutout_kind, s.face}, {.cutout = true}},
      {"all three", s.swall, {s.cutout, s.grid, s.membership}, {true, true, true}},
      {"a cut-out below a floor", s.floor, {s.cutout, s.membership}, {.group_member = true}},
      // The root is the record's first object: a curtain grid at the root
      // counts too.
      {"a root of the kind", s.grid, {}, {.curtain_grid = true}},
      // Tags the table has no class for: a damaged record's.
      {"a tag past the table", s.swall, {0xFFF0, s.grid}, {.curtain_grid = true}},
      {"a built-in tag", s.swall, {3, s.cutout}, {.cutout = true}},
  };
  // Told by each object's ancestry, and by the kinds of every class told
  // once: alike.
  const WallObjectClasses by_ancestry = WallObjectClasses::of(s.table);
  const WallObjectClasses by_tag = WallObjectClasses::with_kinds_by_tag(s.table);
  ASSERT_FALSE(by_ancestry.kinds_by_tag);
  ASSERT_TRUE(by_tag.kinds_by_tag);
  for (const Case& c : cases) {
    for (const WallObjectClasses* classes : {&by_ancestry, &by_tag}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(classes == &by_tag ? "by tag" : "by ancestry");
      const DecodedRecord record = record_of(c.root, c.objects);
      const WallObjectKinds kinds = wall_object_kinds(s.table, record, *classes);
      EXPECT_EQ(kinds.group_member, c.expected.group_member);
      EXPECT_EQ(kinds.curtain_grid, c.expected.curtain_grid);
      EXPECT_EQ(kinds.cutout, c.expected.cutout);
      // What the readers of one kind each give, looking through the record
      // on their own.
      EXPECT_EQ(kinds.group_member, free_standing_failure(s.table, record) == "GroupMembership");
      EXPECT_EQ(free_standing_failure(record, {}, kinds.group_member),
                free_standing_failure(s.table, record));
      EXPECT_EQ(kinds.curtain_grid, native_wall_edit_refused(s.table, record, std::nullopt));
      EXPECT_EQ(kinds.cutout, wall_cutout_object(s.table, record).has_value());
      EXPECT_EQ(native_wall_edit_refused(std::nullopt, kinds.curtain_grid),
                native_wall_edit_refused(s.table, record, std::nullopt));
    }
  }
}

TEST(WallObjectKinds, ATableWithoutTheClassesHasNoneOfTheKinds) {
  TableBuilder b;
  const auto wall = b.add("VWall", {});
  const auto plain = b.add("Membership", {});
  const ClassTable table = b.build();
  const DecodedRecord record = record_of(wall, {plain, plain});
  for (const WallObjectClasses& classes :
       {WallObjectClasses::of(table), WallObjectClasses::with_kinds_by_tag(table)}) {
    EXPECT_FALSE(classes.group_membership || classes.curtain_grid || classes.cutout);
    const WallObjectKinds kinds = wall_object_kinds(table, record, classes);
    EXPECT_FALSE(kinds.group_member || kinds.curtain_grid || kinds.cutout);
  }
}

}  // namespace
}  // namespace quelmar
