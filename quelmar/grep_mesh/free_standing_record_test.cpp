#include "quelmar/grep_mesh/free_standing_record.hpp"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

struct Schema {
  ClassTable table, without_groups;
  std::uint16_t element, membership, derived_membership;
};

const Schema& schema() {
  static const Schema s = [] {
    Schema out{};
    TableBuilder b;
    out.element = b.add("SWall", {});
    out.membership = b.add("GroupMembership", {});
    out.derived_membership = b.add("ModelGroupMembership", {}, out.membership);
    out.table = b.build();
    TableBuilder plain;
    plain.add("SWall", {});
    plain.add("ModelGroupMembership", {});
    out.without_groups = plain.build();
    return out;
  }();
  return s;
}

ArchiveValue id_value(std::int64_t id) {
  return obj({named("m_id", obj({named("m_id", integer(id))}))});
}

// A plain element's root fields, with `extra` appended (a later field of a
// name already there wins).
DecodedRecord record_with(FieldList extra, std::uint16_t member_tag = 0) {
  FieldList fields{named("m_famId", id_value(-1)),          named("m_ownerDBViewId", id_value(-1)),
                   named("m_designOptionId", id_value(-1)), named("m_locked", boolean(false)),
                   named("m_moribund", boolean(false)),     named("m_constrInfo", list({}))};
  for (ObjectField& f : extra) fields.push_back(std::move(f));
  B b;
  const auto root = b.reserve();
  if (member_tag) b.add(member_tag, {});
  b.set(root, schema().element, std::move(fields));
  return b.finish();
}

// The tested names alone, at the test's own places.
const FieldNameSet& own_names() {
  static const FieldNameSet set = FieldNameSet::of(kFreeStandingRootNames);
  return set;
}

// A reader's set that holds the tested names among its own, at other places
// than the test's: names of its own first, the tested ones backwards, so
// that a test that took a name by its place in its own set reads another.
const FieldNameSet& wider_set() {
  static const FieldNameSet set = [] {
    std::vector<std::string_view> texts{"m_pCurveDriver", "m_isFlipped"};
    for (auto it = std::rbegin(kFreeStandingRootNames); it != std::rend(kFreeStandingRootNames);
         ++it)
      texts.push_back(*it);
    return FieldNameSet::of(texts);
  }();
  return set;
}

// The places of the tested names in `wider_set()`, where they lie
// reversed after two of a reader's own.
FreeStandingPlaces wider_places() {
  FreeStandingPlaces places{};
  for (std::size_t i = 0; i < places.size(); ++i)
    places[i] = static_cast<std::uint8_t>(2 + places.size() - 1 - i);
  return places;
}

TEST(FreeStandingRecord, EachTieOfTheRootFieldsDecides) {
  struct Case {
    const char* what;
    FieldList extra;
    bool nested = false;
    std::int64_t super = -1;
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases{
      {"a plain element", {}, false, -1, std::nullopt},
      {"a family member", {named("m_famId", id_value(77))}, false, -1, "m_famId"},
      {"two family fields: the last decides",
       {named("m_famId", id_value(-1))},
       false,
       -1,
       std::nullopt},
      {"owned by a view", {named("m_ownerDBViewId", id_value(5))}, false, -1, "m_ownerDBViewId"},
      {"demolished", {named("m_demolishedPhaseId", id_value(9))}, false, -1, "m_demolishedPhaseId"},
      {"owned by an element", {named("m_ownerElemId", id_value(9))}, false, -1, "m_ownerElemId"},
      {"on a sketch plane",
       {named("m_assocSketchPlaneId", id_value(9))},
       false,
       -1,
       "m_assocSketchPlaneId"},
      {"an unplaced owner",
       {named("m_unplacedOwnerId", id_value(9))},
       false,
       -1,
       "m_unplacedOwnerId"},
      {"design option -4",
       {named("m_designOptionId", id_value(-4))},
       false,
       -1,
       "m_designOptionId"},
      {"design option -4, nested in 40",
       {named("m_designOptionId", id_value(-4)), named("m_superInstanceId", id_value(40))},
       true,
       40,
       std::nullopt},
      {"nested without a super instance",
       {named("m_designOptionId", id_value(-4))},
       true,
       40,
       "m_superInstanceId"},
      {"nested in another instance",
       {named("m_superInstanceId", id_value(41))},
       true,
       40,
       "m_superInstanceId"},
      {"a super instance, not nested",
       {named("m_superInstanceId", id_value(41))},
       false,
       -1,
       "m_superInstanceId"},
      {"an unset super instance",
       {named("m_superInstanceId", id_value(-1))},
       false,
       -1,
       std::nullopt},
      {"pinned", {named("m_locked", boolean(true))}, false, -1, "m_locked"},
      {"a lock that is no flag", {named("m_locked", integer(0))}, false, -1, "m_locked"},
      {"being deleted", {named("m_moribund", boolean(true))}, false, -1, "m_moribund"},
      {"constraints", {named("m_constrInfo", list({integer(1)}))}, false, -1, "m_constrInfo"},
      // As a decoder asked for compact number lists gives them.
      {"no constraints, compact",
       {named("m_constrInfo", ArchiveValue(av::Numbers{}))},
       false,
       -1,
       std::nullopt},
      {"constraints, compact",
       {named("m_constrInfo", compact_number_lists(list({integer(1)})))},
       false,
       -1,
       "m_constrInfo"},
      {"null constraints",
       {named("m_constrInfo", ArchiveValue(av::Null{}))},
       false,
       -1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    const DecodedRecord r = record_with(c.extra);
    const auto failure = free_standing_failure(schema().table, r, {c.nested, c.super});
    EXPECT_EQ(failure ? std::optional<std::string>(*failure) : std::nullopt, c.failure) << c.what;
    EXPECT_EQ(is_free_standing_record(schema().table, r, c.nested, c.super), !c.failure) << c.what;
    // Told as well from the test with the pin ignored, for a reader that
    // needs both answers.
    const auto ignoring_pin = free_standing_failure(schema().table, r, {c.nested, c.super, true});
    EXPECT_EQ(free_standing_given(ignoring_pin, NamedFieldIndex(r, 0, own_names())), !c.failure)
        << c.what;
    // And from the root's fields found once for the test and a reader's
    // own names, as the element information finds them.
    const NamedFieldIndex root(r, 0, wider_set());
    const auto shared = free_standing_failure(r, root, {c.nested, c.super}, false);
    EXPECT_EQ(shared ? std::optional<std::string>(*shared) : std::nullopt, c.failure) << c.what;
    const auto shared_ignoring_pin =
        free_standing_failure(r, root, {c.nested, c.super, true}, false);
    EXPECT_EQ(shared_ignoring_pin, ignoring_pin) << c.what;
    EXPECT_EQ(free_standing_given(shared_ignoring_pin, root), !c.failure) << c.what;
    // And read at the places the reader tells for its names.
    const auto placed = free_standing_failure(r, root, wider_places(), {c.nested, c.super}, false);
    EXPECT_EQ(placed ? std::optional<std::string>(*placed) : std::nullopt, c.failure) << c.what;
    const auto placed_ignoring_pin =
        free_standing_failure(r, root, wider_places(), {c.nested, c.super, true}, false);
    EXPECT_EQ(placed_ignoring_pin, ignoring_pin) << c.what;
    EXPECT_EQ(free_standing_given(placed_ignoring_pin, root, wider_places()), !c.failure) << c.what;
  }
}

TEST(FreeStandingRecord, MissingFlagsAndConstraintsAndGroupMembers) {
  {
    B b;
    b.add(schema().element, {});
    const DecodedRecord bare = b.finish();
    EXPECT_EQ(free_standing_failure(schema().table, bare), "root fields");
    EXPECT_EQ(free_standing_failure(bare, NamedFieldIndex(bare, 0, wider_set()), {}, false),
              "root fields");
  }
  {
    // Without "m_locked", without "m_moribund": both must be there and false.
    B b;
    b.add(schema().element, {named("m_moribund", boolean(false))});
    const DecodedRecord unlocked = b.finish();
    EXPECT_EQ(free_standing_failure(schema().table, unlocked), "m_locked");
    const auto ignoring_pin = free_standing_failure(schema().table, unlocked, {.ignore_pin = true});
    EXPECT_FALSE(free_standing_given(ignoring_pin, NamedFieldIndex(unlocked, 0, own_names())));
    EXPECT_FALSE(free_standing_given(ignoring_pin, NamedFieldIndex(unlocked, 0, wider_set())));
    B c;
    c.add(schema().element, {named("m_locked", boolean(false))});
    EXPECT_EQ(free_standing_failure(schema().table, c.finish()), "m_moribund");
  }
  {
    // No constraint field at all is no constraint.
    B b;
    b.add(schema().element,
          {named("m_locked", boolean(false)), named("m_moribund", boolean(false))});
    EXPECT_TRUE(is_free_standing_record(schema().table, b.finish()));
  }
  // An object of a class derived from "GroupMembership" makes a group member;
  // a table without that class has no group members to find.
  EXPECT_EQ(free_standing_failure(schema().table, record_with({}, schema().derived_membership)),
            "GroupMembership");
  EXPECT_EQ(free_standing_failure(schema().table, record_with({}, schema().membership)),
            "GroupMembership");
  const auto plain_member = static_cast<std::uint16_t>(schema().element + 1);
  EXPECT_TRUE(is_free_standing_record(schema().without_groups, record_with({}, plain_member)));
  // A pin left to the caller still lets the later tests speak.
  const DecodedRecord pinned_member =
      record_with({named("m_locked", boolean(true))}, schema().membership);
  EXPECT_EQ(free_standing_failure(schema().table, pinned_member, {.ignore_pin = true}),
            "GroupMembership");
  EXPECT_EQ(free_standing_failure(pinned_member, NamedFieldIndex(pinned_member, 0, wider_set()),
                                  {.ignore_pin = true}, true),
            "GroupMembership");
  EXPECT_EQ(free_standing_failure(schema().table, record_with({named("m_locked", boolean(true))}),
                                  {.ignore_pin = true}),
            std::nullopt);
}

}  // namespace
}  // namespace quelmar
