// The edits of an ungrouping on records built with our encoder: a wall
// member loses its group cell and the pointer to it, the header its
// placement among the deletion dependants; a member of another class, in an
// array or without the group's cell, and a pinned placement are refused
// with their texts.

#include <gtest/gtest.h>

#include "quelmar/native_groups/group_records_test_support.hpp"
#include "quelmar/native_groups/ungroup.hpp"

namespace quelmar {
namespace {

using testing::field;
using testing::named;

// The two ids differ, so a check that mixed up group and member would fail here. The refusal tests
// use the next id up, 501 or 43, as one that must not match.
constexpr std::int64_t kGroup = 500;
constexpr std::int64_t kMember = 42;

// The records are written with our encoder and decoded again.
struct GroupSchema : testing::GroupRecordSchema {
  // What the edits get has been through the encoder and decoder, so object positions and pointer
  // targets are those decoding gives, not ones set by hand.
  DecodedRecord record(const std::vector<Object>& objects) const { return encoded(objects); }

  // A member of class `root_tag` whose cell list holds `cells`, each
  // written without an index of its own.
  DecodedRecord member(std::uint16_t root_tag, std::vector<Object> cells) const {
    // Order fixes the positions the tests rely on: the root is object 0, its cell list object 1,
    // and the cells follow from 2 in the order given.
    std::vector<Object> objects = {
        Object{root_tag,
               {named("m_id", av::Int{kMember}), named("m_famId", av::Int{-1}),
                named("m_cellList", av::Ptr{3, list})}},
        cell_list(cells)};
    // The cells may be moved from here because cell_list(cells) has already read them; moving them
    // earlier would build the list from emptied objects.
    for (Object& c : cells) objects.push_back(std::move(c));
    return record(objects);
  }
  Object membership_of(std::int64_t group_id) const {
    // This overload hides the base's function of the same name, so the base has to be named to
    // reach the one that takes an archive value.
    return GroupRecordSchema::membership_of(av::Int{group_id});
  }
  Object array_cell() const { return Object{array, {named("m_arrayId", av::Int{7})}}; }
};

TEST(UngroupEdits, AWallMemberLosesItsGroupCell) {
  const GroupSchema s;
  DecodedRecord r = s.member(s.wall, {s.membership_of(kGroup)});
  ASSERT_TRUE(r.complete());
  // Root, cell list and group cell: the removal below must take the one at position 2.
  ASSERT_EQ(r.objects.size(), 3u);
  auto changed = detach_group_membership(s.table, r, kGroup, kMember);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // The edit reports the positions of the objects it changed. The cell list stays at 1 because the
  // cell taken out stood behind it.
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{1});
  ASSERT_EQ(r.objects.size(), 2u);
  EXPECT_TRUE(r.objects[1].object.field("m_cells")->get_if<av::List>()->items.empty());
  // The list's items and its pointer targets are kept apart, so both must shrink together; a
  // target left behind would point at position 2, which is gone.
  EXPECT_TRUE(r.pointer_targets[1].empty());
}

TEST(UngroupEdits, MembersThatCannotGoFreeAreRefused) {
  const GroupSchema s;
  struct Case {
    const char* what;
    DecodedRecord record;
    const char* refusal;
  };
  // Each row departs from the accepted wall in one respect. Two cells of the right group are
  // refused with the same text as none at all: the back-reference has to be there exactly once.
  const Case cases[] = {
      {"a floor", s.member(s.floor, {s.membership_of(kGroup)}),
       "ungroup currently requires only wall or family-instance members"},
      {"in an array", s.member(s.wall, {s.membership_of(kGroup), s.array_cell()}),
       "a member participates in an array"},
      {"a curtain wall",
       s.member(s.wall, {s.membership_of(kGroup), Object{s.wall_curtain_grid, {}}}),
       "a member is a curtain wall"},
      {"no group cell", s.member(s.wall, {}), "missing member back-reference"},
      {"another group's member", s.member(s.wall, {s.membership_of(kGroup + 1)}),
       "invalid member back-reference"},
      {"two group cells", s.member(s.wall, {s.membership_of(kGroup), s.membership_of(kGroup)}),
       "missing member back-reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The edit works in place, so it gets a copy and the table's record stays as the measure for
    // the object count below.
    DecodedRecord r = c.record;
    ASSERT_TRUE(r.complete());
    auto changed = detach_group_membership(s.table, r, kGroup, kMember);
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error(), c.refusal);
    // A refusal must come before any object is dropped, or the caller would be left with a
    // half-edited record.
    EXPECT_EQ(r.objects.size(), c.record.objects.size());
  }
  // Another element's record is no member of this one.
  DecodedRecord other = s.member(s.wall, {s.membership_of(kGroup)});
  // The record's m_id is 42 and the call asks for 43, so the id decides although the group cell
  // itself matches.
  auto changed = detach_group_membership(s.table, other, kGroup, kMember + 1);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), "invalid project member");
}

TEST(UngroupEdits, TheDeletionListLosesOnlyThePlacement) {
  const GroupSchema s;
  // Builds a header record of the member with the given ids as its deletion list, in the order
  // given.
  const auto header = [&](std::vector<std::int64_t> ids) {
    av::List list;
    for (std::int64_t id : ids) list.items.emplace_back(av::Int{id});
    return s.record(s.header_objects(av::Int{kMember}, std::move(list)));
  };
  DecodedRecord listed = header({1001, kGroup, 1005});
  auto changed = remove_deletion_dependency(s.table, listed, kGroup);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{1});
  // Only 500 goes; 1001 and 1005 keep their order.
  EXPECT_EQ(*listed.objects[1].object.field("m_deletion"),
            ArchiveValue(av::List{{av::Int{1001}, av::Int{1005}}}));
  DecodedRecord unlisted = header({1001, 1005});
  changed = remove_deletion_dependency(s.table, unlisted, kGroup);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // An id that is not listed is no error: the call succeeds and reports no changed object.
  EXPECT_TRUE(changed->empty());
}

TEST(UngroupEdits, APinnedPlacementOrOneWithExclusionsStays) {
  const GroupSchema s;
  // A placement record of one object. The lists that are not parameters stay empty, so a refusal
  // can come only from the lock or the exclusions.
  const auto placement = [&](bool locked, std::vector<std::int64_t> excluded) {
    av::List list;
    for (std::int64_t id : excluded) list.items.emplace_back(av::Int{id});
    return s.record(
        {Object{s.group,
                {named("m_id", av::Int{kGroup}), named("m_famId", av::Int{-1}),
                 named("m_locked", av::Bool{locked}), named("m_deletedIndices", av::List{}),
                 named("m_removedIndices", av::List{}), named("m_excludedIndices", std::move(list)),
                 named("m_gInstRefIds", av::List{})}}});
  };
  DecodedRecord free = placement(false, {});
  EXPECT_TRUE(check_group_instance_removable(s.table, free, kGroup, 1).has_value());
  // One obstacle at a time, first the pin and then one excluded index, so each must be enough by
  // itself.
  for (DecodedRecord kept : {placement(true, {}), placement(false, {3})}) {
    auto checked = check_group_instance_removable(s.table, kept, kGroup, 1);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "group has a pin, exclusions or dependent instance references");
  }
  // Its header and graphics records go as they are.
  DecodedRecord any = placement(true, {});
  // The last argument is the record kind: the same locked placement that kind 1 refuses passes as
  // 0 and as 2.
  EXPECT_TRUE(check_group_instance_removable(s.table, any, kGroup, 0).has_value());
  EXPECT_TRUE(check_group_instance_removable(s.table, any, kGroup, 2).has_value());
  // The unpinned record is used here, so the refusal can only come from the id, 501 against the
  // 500 it holds.
  auto other = check_group_instance_removable(s.table, free, kGroup + 1, 1);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error(), "invalid group instance");
}

}  // namespace
}  // namespace quelmar
