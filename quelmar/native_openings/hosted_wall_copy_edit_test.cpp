// The record edit of a hosted-wall copy on records built here: which
// records have their dependency lists sorted, that every id of the copy is
// renewed, and the rigid-cut proof of the wall's graphics record.

#include "quelmar/native_openings/hosted_wall_copy_edit.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

constexpr std::int64_t kWall = 500, kDoor = 501, kNewWall = 900, kNewDoor = 901;

ArchiveValue id_value(std::int64_t id) { return obj({named("m_id", integer(id))}); }

ArchiveValue ids(std::vector<std::int64_t> list_ids) {
  std::vector<ArchiveValue> items;
  for (const auto id : list_ids) items.push_back(id_value(id));
  return list(std::move(items));
}

std::vector<std::int64_t> ids_of(const DecodedRecord& r, std::uint64_t at, std::string_view name) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& item : r.objects[at].object.field(name)->get_if<av::List>()->items)
    out.push_back(element_id_of_value(item).value_or(-1));
  return out;
}

HostedWallCopyEdit edit_of(std::int64_t donor, std::uint8_t kind, PlanOffset offset = {10, 0}) {
  auto pairs = std::make_shared<CopyIdPairs>(CopyIdPairs{{kWall, kNewWall}, {kDoor, kNewDoor}});
  return {std::nullopt, pairs, donor, kWall, offset, kind};
}

// A record whose root names the other element and points at a dependency
// object with three lists out of id order.
struct Dependencies {
  DecodedRecord record;
  std::uint64_t parents = 0;
};
Dependencies dependencies(std::uint16_t root_tag, std::uint16_t parents_tag) {
  B b;
  const auto root = b.reserve();
  const auto parents =
      b.add(parents_tag, {named("m_deletion", ids({40, 12, 25})), named("m_regenOnly", ids({7})),
                          named("m_appearanceParents", ids({40, 12}))});
  b.set(root, root_tag,
        {named("m_host", id_value(kWall)), named("m_door", id_value(kDoor)),
         named("m_parents", B::ptr(parents))});
  return {b.finish(), parents};
}

TEST(HostedWallCopyEdit, HeaderRecordsHaveTheirDependencyListsSortedAndEveryIdRenewed) {
  const GraphicsSchema s = graphics_schema();
  const ClassTable& table = *s.grep.table;
  struct Case {
    std::int64_t donor;
    std::uint8_t kind;
    bool sorted;
  };
  // The door's header as much as the wall's; no element or graphics record.
  for (const Case c :
       {Case{kWall, 0, true}, Case{kDoor, 0, true}, Case{kDoor, 1, false}, Case{kDoor, 2, false}}) {
    SCOPED_TRACE(::testing::Message() << c.donor << " kind " << int(c.kind));
    auto [record, parents] = dependencies(s.plain, s.plain);
    auto changed = hosted_wall_copy_record_edit(edit_of(c.donor, c.kind, {0, 0}), table, record);
    ASSERT_TRUE(changed.has_value()) << changed.error();
    EXPECT_EQ(element_id_of_value(*record.root()->field("m_host")), kNewWall);
    EXPECT_EQ(element_id_of_value(*record.root()->field("m_door")), kNewDoor);
    EXPECT_EQ(ids_of(record, parents, "m_deletion"), c.sorted
                                                         ? (std::vector<std::int64_t>{12, 25, 40})
                                                         : (std::vector<std::int64_t>{40, 12, 25}));
    EXPECT_EQ(ids_of(record, parents, "m_regenOnly"), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(ids_of(record, parents, "m_appearanceParents"), (std::vector<std::int64_t>{40, 12}));
    // A header's dependency object counts as changed whether or not its
    // lists moved.
    const bool listed = std::find(changed->begin(), changed->end(), parents) != changed->end();
    EXPECT_EQ(listed, c.sorted);
  }
}

TEST(HostedWallCopyEdit, DependencyListsSortItemsWithoutAnIdFirstAndKeepEqualIdsInOrder) {
  Object o;
  std::vector<ArchiveValue> items{id_value(9), text("first"), id_value(3),
                                  obj({named("m_id", integer(3)), named("tag", integer(1))}),
                                  text("second")};
  o.fields.push_back(named("m_deletion", list(items)));
  sort_dependency_list(o, "m_deletion");
  const auto& sorted = o.field("m_deletion")->get_if<av::List>()->items;
  ASSERT_EQ(sorted.size(), 5u);
  EXPECT_EQ(sorted[0].get_if<av::Str>()->value, "first");
  EXPECT_EQ(sorted[1].get_if<av::Str>()->value, "second");
  EXPECT_EQ(sorted[2], items[2]);
  EXPECT_EQ(sorted[3], items[3]);
  EXPECT_EQ(sorted[4], items[0]);
}

TEST(HostedWallCopyEdit, OnlyTheWallsGraphicsMustMoveAsOneRigidCut) {
  const GraphicsSchema s = graphics_schema();
  const ClassTable& table = *s.grep.table;
  // A wall graphics record with one planar face, and one with none.
  const auto faced = [&] {
    B b;
    const auto root = b.reserve();
    const auto face = add_planar_face(b, s, {rectangle(0, 0, 4, 1)});
    b.set(root, s.brep, {named("m_pFaces", B::ptrs({face}))});
    return b.finish();
  };
  const auto bare = [&] {
    B b;
    b.add(s.group, {named("m_subNodes", list({}))});
    return b.finish();
  };
  struct Case {
    const char* what;
    DecodedRecord record;
    std::int64_t donor;
    bool passes;
  };
  const std::string rigid = "wall cut geometry does not translate rigidly";
  for (Case c : {Case{"faced wall", faced(), kWall, true}, Case{"bare wall", bare(), kWall, false},
                 Case{"bare door", bare(), kDoor, true}}) {
    SCOPED_TRACE(c.what);
    auto changed = hosted_wall_copy_record_edit(edit_of(c.donor, 2, {10, -3}), table, c.record);
    EXPECT_EQ(changed.has_value(), c.passes);
    if (!changed) {
      EXPECT_EQ(changed.error(), rigid);
    }
  }
  // The wall's header record carries no graphics: never meshed.
  DecodedRecord header = bare();
  EXPECT_TRUE(hosted_wall_copy_record_edit(edit_of(kWall, 0), table, header).has_value());
}

TEST(HostedWallCopyEdit, AnIdTheCopyCannotRenewRefusesTheRecord) {
  const GraphicsSchema s = graphics_schema();
  B b;
  b.add(s.plain, {named("m_count", integer(kDoor))});  // an id in a field of another name
  DecodedRecord record = b.finish();
  auto changed = hosted_wall_copy_record_edit(edit_of(kWall, 1), *s.grep.table, record);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), "the element id appears in a place the copy cannot renew");
}

}  // namespace
}  // namespace quelmar
