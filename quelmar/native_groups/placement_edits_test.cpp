// The record edits of a group placement on small records built by hand: a
// position or box moved or refused with its reason and left as it was, the
// deletion dependants kept in ascending order, a free instance made a
// member through a cell first in its cell list, and donor records that a
// copy would carry wrongly refused.

#include "quelmar/native_groups/placement_edits.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/native_groups/group_records_test_support.hpp"
#include "quelmar/native_groups/group_slot.hpp"

namespace quelmar {
namespace {

using testing::field;
using testing::named;

constexpr std::int64_t kDonor = 500;
// Chosen to fall inside some of the lists below and after others: between 1001 and 1005, between
// the donor's 500 and 2000, but past 7 and 9.
constexpr std::int64_t kNewGroup = 1003;
constexpr std::int64_t kMember = 42;

// Takes archive values, not doubles, so that a case can put a coordinate of the wrong type in one
// place.
ArchiveValue triple(ArchiveValue x, ArchiveValue y, ArchiveValue z) {
  return av::List{{std::move(x), std::move(y), std::move(z)}};
}
ArchiveValue point(double x, double y, double z) {
  return triple(av::F64{x}, av::F64{y}, av::F64{z});
}
// An element id as records hold one: an object around an identifier.
ArchiveValue element_id(std::int64_t id) {
  return av::Obj{0, {named("m_id", av::Obj{0, {named("m_id", av::Int{id})}})}};
}

// Only the class names matter to the edits; the records are put together
// as the decoder would give them.
struct Schema : testing::GroupRecordSchema {
  static DecodedRecord record(std::vector<Object> objects, std::vector<PositionList> targets) {
    return assembled(std::move(objects), std::move(targets));
  }

  // A free family instance with the cells `cells`.
  DecodedRecord member(bool locked, std::vector<Object> cells) const {
    // The two pointer fields, "m_cellList" and "m_pInstanceInfo", stand in the order of the root's
    // targets {1, 2} below; swapping them would make the placement pass for the cell list.
    // `locked` is the only root value a test varies.
    Object root{
        instance,
        {named("m_id", element_id(kMember)), named("m_famId", element_id(-1)),
         named("m_cellList", av::Ptr{3, list}), named("m_pInstanceInfo", av::Ptr{4, info}),
         named("m_assocLevelId", element_id(30)), named("m_designOptionId", element_id(-1)),
         named("m_createdPhaseId", element_id(20)), named("m_demolishedPhaseId", element_id(-1)),
         named("m_locked", av::Bool{locked}), named("m_hostId", element_id(-1)),
         named("m_ownerElemId", element_id(-1)), named("m_superInstanceId", element_id(-1)),
         named("m_unplacedOwnerId", element_id(-1)), named("m_ownerDBViewId", element_id(-1)),
         named("m_explicitHostIds", av::List{}), named("m_extraHostIds", av::List{}),
         named("m_refs", av::List{})}};
    // The symbol id 77 and the origin (1, 2, 3) are what the slot reader is expected to give back
    // in the membership test.
    Object placement{
        info,
        {named("m_symbolId", element_id(77)),
         named("m_Trf", av::Obj{0,
                                {named("m_3x3", av::List{{av::F64{1}, av::F64{0}, av::F64{0},
                                                          av::F64{0}, av::F64{1}, av::F64{0},
                                                          av::F64{0}, av::F64{0}, av::F64{1}}}),
                                 named("m_or", point(1, 2, 3))}})}};
    // The cell list is built while `cells` is still whole, because the loop below moves its
    // elements out.
    std::vector<Object> objects{std::move(root), cell_list(cells), std::move(placement)};
    std::vector<PositionList> targets{{1, 2}, {}, {}};
    for (Object& c : cells) {
      // The size before the append is the position the cell is about to take: two cells become
      // objects 3 and 4, and the list's row becomes {3, 4}.
      targets[1].push_back(objects.size());
      objects.push_back(std::move(c));
    }
    return record(std::move(objects), std::move(targets));
  }

  // Object 0 is the header and points to object 1, which holds "m_deletion" with the given ids in
  // the given order. The order is not corrected, so a test can pass an unsorted list.
  DecodedRecord header_with(std::vector<std::int64_t> dependants) const {
    av::List list_value;
    for (const std::int64_t id : dependants) list_value.items.push_back(element_id(id));
    return record(header_objects(element_id(kMember), std::move(list_value)), {{1}});
  }
};

TEST(PlacementEdits, APositionMovesOnlyWhenAllOfItCan) {
  const GroupOffset offset{10, -2, 0.5};
  struct Case {
    const char* what;
    ArchiveValue value;
    const char* refusal;  // null: moved
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The moved case adds up to (1 + 10, 2 - 2, 3 + 0.5) = (11, 0, 3.5). In the integer and infinity
  // cases the bad coordinate comes last, after two good ones, so a translation that wrote while it
  // was still checking would be caught with two coordinates already changed.
  const Case cases[] = {
      {"three doubles", point(1, 2, 3), nullptr},
      {"no value", av::Null{}, "expected a position triplet"},
      {"two numbers", av::List{{av::F64{1}, av::F64{2}}}, "invalid position length"},
      {"an integer last", triple(av::F64{1}, av::F64{2}, av::Int{3}),
       "invalid position coordinate"},
      {"an infinity last", point(1, 2, inf), "non-finite position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A working copy, so that the case keeps the value from before the call for comparison.
    ArchiveValue value = c.value;
    auto moved = translate_position(&value, offset);
    if (!c.refusal) {
      ASSERT_TRUE(moved.has_value()) << moved.error();
      EXPECT_EQ(value, point(11, 0, 3.5));
      continue;
    }
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), c.refusal);
    // After a refusal the value must be of the same kind as before and, if it is a list, hold the
    // same numbers.
    EXPECT_EQ(value.index(), c.value.index());
    if (value.is<av::List>()) {
      EXPECT_EQ(value.collect_numbers(), c.value.collect_numbers());
    }
  }
  // The box is nested, two corners of three numbers each, while the expected result is the flat
  // sequence of six: 0 + 10, 0 - 2, 0 + 0.5, then 1 + 10, 1 - 2, 1 + 0.5.
  Object box{0, {named("m_minmax", av::List{{point(0, 0, 0), point(1, 1, 1)}})}};
  ASSERT_TRUE(translate_box(box, "m_minmax", offset).has_value());
  EXPECT_EQ(box.field("m_minmax")->collect_numbers(),
            (std::vector<double>{10, -2, 0.5, 11, -1, 1.5}));
  // This object has no such field, and the refusal has to name the one that was asked for.
  auto missing = translate_box(box, "m_bBox", offset);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "missing m_bBox");
}

TEST(PlacementEdits, DeletionDependantsStayInAscendingOrder) {
  const Schema s;
  struct Case {
    const char* what;
    std::vector<std::int64_t> listed;
    std::optional<std::int64_t> only_beside;
    std::vector<std::int64_t> after;  // when not refused
    const char* refusal;
  };
  // The two `only_beside` rows differ in whether the donor's id 500 is listed: with it the new
  // group is added, without it the call succeeds and the list stays as it was. The empty list is
  // refused because it has no entry whose shape could be copied.
  const Case cases[] = {
      {"between two", {1001, 1005}, std::nullopt, {1001, kNewGroup, 1005}, nullptr},
      {"after all", {7, 9}, std::nullopt, {7, 9, kNewGroup}, nullptr},
      {"beside the donor", {kDonor, 2000}, kDonor, {kDonor, kNewGroup, 2000}, nullptr},
      {"the donor not listed", {1001, 1005}, kDonor, {1001, 1005}, nullptr},
      {"out of order", {1005, 1001}, std::nullopt, {}, "unexpected deletion ordering"},
      {"nothing to copy the shape of", {}, std::nullopt, {}, "missing dependency id schema"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord r = s.header_with(c.listed);
    auto changed = add_deletion_dependency(s.table, r, kNewGroup, c.only_beside);
    if (c.refusal) {
      ASSERT_FALSE(changed.has_value());
      EXPECT_EQ(changed.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(changed.has_value()) << changed.error();
    // The reported positions are empty exactly when the list did not change.
    EXPECT_EQ(changed->empty(), c.after == c.listed);
    // Reads the ids back from the stored entries. One that cannot be read turns into 0, which no
    // expected list contains, so the comparison fails.
    std::vector<std::int64_t> now;
    for (const ArchiveValue& item :
         r.objects[1].object.field("m_deletion")->get_if<av::List>()->items)
      now.push_back(element_id_of_value(item).value_or(0));
    EXPECT_EQ(now, c.after);
  }
  // A header without "m_parents" at all, so the refusal comes before a deletion list is looked
  // for.
  DecodedRecord bare = Schema::record({Object{s.header, {named("m_id", element_id(kMember))}}}, {});
  auto changed = add_deletion_dependency(s.table, bare, kNewGroup, std::nullopt);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), "missing native deletion dependencies");
}

TEST(PlacementEdits, AFreeInstanceBecomesAMemberThroughItsFirstCell) {
  const Schema s;
  const Object other_cell{s.array, {}};
  DecodedRecord r = s.member(false, {});
  // Checks the starting point first: the hand-built record has to read as a free instance, or the
  // edit below would be refused for another reason.
  const auto slot = read_group_slot(r, s.table, kMember, true);
  ASSERT_TRUE(slot.has_value());
  EXPECT_FALSE(slot->grouped);
  EXPECT_EQ(slot->symbol_id, 77);
  EXPECT_EQ(slot->origin, (std::array<double, 3>{1, 2, 3}));

  auto changed = add_group_membership(s.table, r, kMember, kNewGroup);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // The record starts as root 0, cell list 1 and placement 2. The edit reports the cell list, and
  // the new cell is object 3, the fourth.
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{1});
  ASSERT_EQ(r.objects.size(), 4u);
  const auto& cells = r.objects[1].object.field("m_cells")->get_if<av::List>()->items;
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells.front().get_if<av::Ptr>()->tag, s.membership);
  // The cell's position has to appear both among the list's pointer targets and among its
  // children. The list owned nothing before, so each row holds just the 3.
  EXPECT_EQ(r.pointer_targets[1], std::vector<std::uint64_t>{3});
  EXPECT_EQ(r.children[1], std::vector<std::uint64_t>{3});
  EXPECT_EQ(element_id_of_value(*r.objects[3].object.field("m_groupId")), kNewGroup);
  // Now it is a member, and a second placement cannot take it.
  const auto grouped = read_group_slot(r, s.table, kMember, true);
  ASSERT_TRUE(grouped.has_value());
  EXPECT_TRUE(grouped->grouped);
  EXPECT_EQ(grouped->group_id, kNewGroup);
  // A different group id, 1004, is used, so the refusal depends on the member being grouped and
  // not on the id being the same.
  auto again = add_group_membership(s.table, r, kMember, kNewGroup + 1);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "member is already grouped");

  struct Case {
    const char* what;
    DecodedRecord record;
  };
  // Neither record yields a slot for a free instance: one is locked, the other already has an
  // array cell in its list. Both therefore get the general text, not the one for grouped members.
  const Case refused[] = {
      {"pinned", s.member(true, {})},
      {"in an array", s.member(false, {Object{s.array, {}}})},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    DecodedRecord kept = c.record;
    auto added = add_group_membership(s.table, kept, kMember, kNewGroup);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error(), "member is not a free native family instance");
    // The object count shows that no cell was appended before the refusal.
    EXPECT_EQ(kept.objects.size(), c.record.objects.size());
  }
}

TEST(PlacementEdits, DonorRecordsACopyWouldCarryWronglyAreRefused) {
  const Schema s;
  const GroupOffset offset{10, 0, 0};
  // Holds only the origin, the one part of a transform that the copy changes.
  const auto transform = [](double x) { return av::Obj{0, {named("m_or", point(x, 0, 0))}}; };
  // The donor's element record: the group, its planes and its transform.
  const auto element = [&](std::size_t planes, ArchiveValue now, ArchiveValue before,
                           av::List excluded) {
    // The order fixes the positions used below: the group is object 0, the planes start at 1 and
    // the membership comes last, at 4 when there are three planes. The five lists that must be
    // empty are all present, because an absent one would be refused too.
    std::vector<Object> objects{
        Object{s.group,
               {named("m_id", element_id(kDonor)), named("m_deletedIndices", av::List{}),
                named("m_removedIndices", av::List{}), named("m_excludedIndices", excluded),
                named("m_gInstRefIds", av::List{}), named("m_memberIndexToTagMap", av::List{})}}};
    for (std::size_t i = 0; i < planes; ++i)
      objects.push_back(Object{s.plane, {named("m_origin", point(1, 2, 3))}});
    objects.push_back(Object{
        s.assoc, {named("m_trf", std::move(now)), named("m_previousTrf", std::move(before))}});
    return Schema::record(std::move(objects), {});
  };
  // Kind 1 with no member pairs. The member count can stay 0, since it is compared only for a
  // graphics record.
  const GroupCopy copy{{}, kDonor, kNewGroup, offset, 0, 1};

  // Shows that the builder's normal record is accepted, so each refusal below comes from the one
  // thing its case changes.
  DecodedRecord good = element(3, transform(5), transform(5), {});
  auto moved = copy_group_records(s.table, good, copy);
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(element_id_of_value(*good.objects[0].object.field("m_id")), kNewGroup);
  // With the offset (10, 0, 0) only x changes: 1 becomes 11 for the plane and 5 becomes 15 for the
  // transform.
  EXPECT_EQ(good.objects[1].object.field("m_origin")->collect_numbers(),
            (std::vector<double>{11, 2, 3}));
  EXPECT_EQ(good.objects[4].object.field("m_trf")->collect_numbers(),
            (std::vector<double>{15, 0, 0}));
  // The previous transform has to move along with the current one, or the copy would look like a
  // group with an unsettled move.
  EXPECT_EQ(good.objects[4].object.field("m_previousTrf")->collect_numbers(),
            (std::vector<double>{15, 0, 0}));

  struct Case {
    const char* what;
    DecodedRecord record;
    const char* refusal;
  };
  // Two and four planes surround the accepted three, so the count is tested as an exact number and
  // not as a minimum.
  const Case cases[] = {
      {"a move not settled", element(3, transform(5), transform(6), {}),
       "donor placement is out of date"},
      {"no earlier transform", element(3, transform(5), av::Null{}, {}),
       "donor placement is out of date"},
      {"excluded members", element(3, transform(5), transform(5), av::List{{av::Int{1}}}),
       "donor has exclusions or instance-specific references"},
      {"two planes", element(2, transform(5), transform(5), {}),
       "donor graphics or reference planes differ from the observed model group layout"},
      {"four planes", element(4, transform(5), transform(5), {}),
       "donor graphics or reference planes differ from the observed model group layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The edit changes its record even when it refuses, so it runs on a copy of the case.
    DecodedRecord r = c.record;
    auto refused = copy_group_records(s.table, r, copy);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), c.refusal);
  }
  // A class the copy does not know, holding numbers it might have to move.
  DecodedRecord header = Schema::record({Object{s.header, {named("m_id", element_id(kDonor))}},
                                         Object{s.instance, {named("m_origin", point(0, 0, 0))}}},
                                        {});
  // Kind 0, where the instance class is not among the known ones. Its origin is (0, 0, 0), and the
  // zeros still count as numbers, so the object is refused and not kept as it is.
  auto unknown =
      copy_group_records(s.table, header, GroupCopy{{}, kDonor, kNewGroup, offset, 0, 0});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unsupported donor object FamilyInstance");
}

}  // namespace
}  // namespace quelmar
