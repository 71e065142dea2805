#include "quelmar/access/instance_move_blocker.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"
#include "quelmar/archive/named_field_index.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

constexpr std::uint32_t kUnsetPointer = 0xFFFFFFFF;
constexpr std::string_view kMovable = "movable";
constexpr std::string_view kHosted = "hosted or line-based instance: moving it needs Revit";
constexpr std::string_view kNested =
    "nested component of another family instance: it moves with its parent";
constexpr std::string_view kGrouped =
    "member of a group or assembly: moving it alone would break the group";
constexpr std::string_view kNotOneInfo = "instance without exactly one InstanceInfo";

// A family instance with its one instance information, `extra` after its
// own fields; `infos` pointers to instance information.
DecodedRecord placed_instance(const AccessSchema& s, FieldList extra, int infos = 1,
                              bool origin = true) {
  FieldList fields;
  if (origin) fields.push_back(named("m_instOrigin", f64_point(1, 2, 3)));
  std::vector<std::uint64_t> targets;
  for (int k = 0; k < infos; ++k) {
    fields.push_back(named("m_pInstanceInfo", ptr(20 + k, s.instance_info)));
    targets.push_back(1 + k);
  }
  for (ObjectField& field : extra) fields.push_back(std::move(field));
  std::vector<RecordObject> objects{{object(s.root, std::move(fields)), targets}};
  for (int k = 0; k < infos; ++k)
    objects.push_back({object(s.instance_info, {named("m_x", int_value(k))}), {}});
  return record_of(std::move(objects));
}

std::string_view blocker_of(const AccessSchema& s, const DecodedRecord& record) {
  return instance_move_blocker_text(s.table, record, s.membership).value_or(kMovable);
}

// Each test in its turn, each told by the last field of its name as a
// lookup by name finds it: a root field read from an earlier field of the
// name, or a test that read another test's field, moves an instance Revit
// places from elsewhere (or refuses one it would not).
struct BlockerCase {
  const char* what;
  FieldList extra;
  std::string_view blocker;
  int infos = 1;
};

std::vector<BlockerCase> blocker_cases(const AccessSchema& s) {
  return {
      {"a free instance", {}, kMovable},
      {"a host listed", {named("m_explicitHostIds", list({ptr(5)}))}, kHosted},
      {"only unset hosts listed",
       {named("m_explicitHostIds", list({ptr(kUnsetPointer), av::Null{}}))},
       kMovable},
      {"a reference listed", {named("m_refs", list({ptr(6)}))}, kHosted},
      {"a host parameter", {named("m_hostParam", av::F64{0.5})}, kHosted},
      {"a host parameter of 0", {named("m_hostParam", av::F64{0})}, kMovable},
      {"a curve driver", {named("m_pCurveDriver", ptr(7))}, kHosted},
      {"an unset curve driver", {named("m_pCurveDriver", ptr(kUnsetPointer))}, kMovable},
      {"a host", {named("m_hostId", int_value(77))}, kHosted},
      {"no host", {named("m_hostId", int_value(-1))}, kMovable},
      {"a host, then none",
       {named("m_hostId", int_value(77)), named("m_hostId", int_value(-1))},
       kMovable},
      {"none, then a host",
       {named("m_hostId", int_value(-1)), named("m_hostId", int_value(77))},
       kHosted},
      {"a parent", {named("m_superInstanceId", int_value(78))}, kNested},
      {"a parent, then none",
       {named("m_superInstanceId", int_value(78)), named("m_superInstanceId", int_value(-1))},
       kMovable},
      {"hosted and nested: the host is told first",
       {named("m_superInstanceId", int_value(78)), named("m_hostId", int_value(77))},
       kHosted},
      {"a group's member", {named("m_cells", list({ptr(9, s.membership)}))}, kGrouped},
      {"a cell of another class", {named("m_cells", list({ptr(9, s.other)}))}, kMovable},
      {"a group's member, then cells of another class",
       {named("m_cells", list({ptr(9, s.membership)})), named("m_cells", list({ptr(9, s.other)}))},
       kMovable},
      {"two instance informations", {}, kNotOneInfo, 2},
      {"no instance information", {}, kNotOneInfo, 0},
  };
}

TEST(InstanceMoveBlocker, EachTestReadsTheLastFieldOfItsName) {
  const AccessSchema s = access_schema();
  for (const BlockerCase& c : blocker_cases(s))
    EXPECT_EQ(blocker_of(s, placed_instance(s, c.extra, c.infos)), c.blocker) << c.what;
  EXPECT_EQ(blocker_of(s, placed_instance(s, {named("m_hostId", int_value(77))}, 1, false)),
            "not a family instance");
  EXPECT_EQ(blocker_of(s, DecodedRecord{}), "empty record");
}

// A movable instance's one InstanceInfo is the one decoded target of the
// root's pointers to it, where its placement is read: a pointer to an
// object not decoded does not count, and a blocked instance names none.
TEST(InstanceMoveBlocker, AMovableInstanceNamesItsOneInstanceInfo) {
  const AccessSchema s = access_schema();
  const DecodedRecord free = placed_instance(s, {});
  const InstanceMoveCheck check = check_instance_move(s.table, free, s.membership);
  EXPECT_FALSE(check.blocker);
  EXPECT_EQ(check.instance_info, 1u);
  // The first pointer leads to no decoded object, the second to the
  // information after a first object of another class.
  const DecodedRecord after_another =
      record_of({{object(s.root, {named("m_instOrigin", f64_point(1, 2, 3)),
                                  named("m_pInstanceInfo", ptr(20, s.instance_info)),
                                  named("m_pInstanceInfo", ptr(21, s.instance_info))}),
                  {kNoPosition, 2}},
                 {object(s.other, {named("m_x", int_value(0))}), {}},
                 {object(s.instance_info, {named("m_x", int_value(1))}), {}}});
  const InstanceMoveCheck second = check_instance_move(s.table, after_another, s.membership);
  EXPECT_FALSE(second.blocker);
  EXPECT_EQ(second.instance_info, 2u);
  const DecodedRecord hosted = placed_instance(s, {named("m_hostId", int_value(77))});
  const InstanceMoveCheck blocked = check_instance_move(s.table, hosted, s.membership);
  EXPECT_EQ(blocked.blocker, kHosted);
  EXPECT_FALSE(blocked.instance_info);
}

// The check of a root whose names a pass indexed already is the check of
// the root walked: the last field of each name, and the one InstanceInfo
// counted past the pointers of the fields before its pointer (in embedded
// objects and lists too), also where its name comes twice, its pointers
// share a list or lead to objects not decoded. A count taken from the
// wrong field would place an instance by another object's transform.
TEST(InstanceMoveBlocker, AnIndexOfTheRootChecksAsTheWalk) {
  const AccessSchema s = access_schema();
  const auto root_with = [&](FieldList fields, std::vector<std::uint64_t> targets,
                             std::size_t others) {
    std::vector<RecordObject> objects{{object(s.root, std::move(fields)), std::move(targets)}};
    for (std::size_t k = 0; k < others; ++k)
      objects.push_back({object(s.other, {named("m_x", int_value(0))}), {}});
    objects.push_back({object(s.instance_info, {named("m_x", int_value(1))}), {}});
    return record_of(std::move(objects));
  };
  const ArchiveValue origin = f64_point(1, 2, 3);
  std::vector<std::pair<std::string, DecodedRecord>> records;
  for (const BlockerCase& c : blocker_cases(s))
    records.emplace_back(c.what, placed_instance(s, c.extra, c.infos));
  records.emplace_back("not a family instance",
                       placed_instance(s, {named("m_hostId", int_value(77))}, 1, false));
  records.emplace_back("an empty record", DecodedRecord{});
  records.emplace_back(
      "pointers before the information's, in a field, an embedded object and a list",
      root_with({named("m_instOrigin", origin), named("m_pOther", ptr(30, s.other)),
                 named("m_embedded", object(s.other, {named("m_pOwn", ptr(31, s.other))})),
                 named("m_list", list({ptr(32, s.other), av::Null{}})),
                 named("m_pInstanceInfo", ptr(20, s.instance_info))},
                {1, 2, 3, 4}, 3));
  records.emplace_back(
      "the information's name twice, the first pointer to an object not decoded",
      root_with(
          {named("m_instOrigin", origin), named("m_pInstanceInfo", ptr(20, s.instance_info)),
           named("m_pOther", ptr(30, s.other)), named("m_pInstanceInfo", ptr(21, s.instance_info))},
          {kNoPosition, 1, 2}, 1));
  records.emplace_back(
      "two pointers in one list, one decoded",
      root_with(
          {named("m_instOrigin", origin),
           named("m_pInstanceInfo", list({ptr(20, s.instance_info), ptr(21, s.instance_info)}))},
          {kNoPosition, 1}, 0));
  records.emplace_back(
      "two pointers in one list, both decoded",
      root_with(
          {named("m_instOrigin", origin),
           named("m_pInstanceInfo", list({ptr(20, s.instance_info), ptr(21, s.instance_info)}))},
          {1, 2}, 1));
  records.emplace_back(
      "a record that lists no pointer targets",
      root_with({named("m_instOrigin", origin), named("m_pInstanceInfo", ptr(20, s.instance_info))},
                {}, 0));
  // The pass's set holds names of other readers besides the check's.
  std::vector<FieldName> names{FieldName::of("m_pOther"), FieldName::of("m_list")};
  for (const std::string_view name : kInstanceMoveRootNames) names.push_back(FieldName::of(name));
  const FieldNameSet set(names);
  for (const auto& [what, record] : records) {
    SCOPED_TRACE(what);
    const NamedFieldIndex root(record, 0, set);
    const InstanceMoveCheck walked = check_instance_move(s.table, record, s.membership);
    const InstanceMoveCheck indexed = check_instance_move(s.table, record, s.membership, root);
    EXPECT_EQ(indexed.blocker, walked.blocker);
    EXPECT_EQ(indexed.instance_info, walked.instance_info);
  }
}

// The group cells of any object of the record tell a member, the root's
// found among its other fields and the rest in each object: a test that
// read the root's alone would move an instance its group places.
TEST(InstanceMoveBlocker, GroupCellsAreReadInEveryObject) {
  const AccessSchema s = access_schema();
  const FieldNameSet set = FieldNameSet::of(kInstanceMoveRootNames);
  const struct {
    const char* what;
    std::vector<FieldList> others;  // objects after the instance information
    std::string_view blocker;
    FieldList root_cells = {};  // the root's own, beside its other fields
  } cases[] = {
      {"a member in an object after the root",
       {{named("m_cells", list({ptr(9, s.membership)}))}},
       kGrouped},
      {"cells of another class in an object",
       {{named("m_cells", list({ptr(9, s.other)}))}},
       kMovable},
      {"a member in the last of several objects",
       {{named("m_x", int_value(0))}, {}, {named("m_cells", list({ptr(9, s.membership)}))}},
       kGrouped},
      {"an object's member, then cells of another class in it",
       {{named("m_cells", list({ptr(9, s.membership)})),
         named("m_cells", list({ptr(9, s.other)}))}},
       kMovable},
      {"the root's cells of another class, a member in a later object",
       {{named("m_cells", list({ptr(9, s.membership)}))}},
       kGrouped,
       {named("m_cells", list({ptr(9, s.other)}))}},
      {"a member in the root's own cells",
       {{named("m_x", int_value(0))}},
       kGrouped,
       {named("m_cells", list({ptr(9, s.membership)}))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FieldList root_fields{named("m_instOrigin", f64_point(1, 2, 3)),
                          named("m_pInstanceInfo", ptr(20, s.instance_info))};
    for (const ObjectField& field : c.root_cells) root_fields.emplace_back(field);
    std::vector<RecordObject> objects{{object(s.root, std::move(root_fields)), {1}},
                                      {object(s.instance_info, {named("m_x", int_value(0))}), {}}};
    for (const FieldList& fields : c.others) objects.push_back({object(s.other, fields), {}});
    const DecodedRecord record = record_of(std::move(objects));
    EXPECT_EQ(blocker_of(s, record), c.blocker);
    const NamedFieldIndex root(record, 0, set);
    EXPECT_EQ(check_instance_move(s.table, record, s.membership, root).blocker.value_or(kMovable),
              c.blocker);
  }
}

// An index handed to the check is over the record checked, at its root: one
// over another record, or over another object of this one, would have the
// check read that one's fields and place the instance by its InstanceInfo.
TEST(InstanceMoveBlockerDeathTest, AnIndexOverAnotherObjectIsABug) {
  const AccessSchema s = access_schema();
  const DecodedRecord checked = placed_instance(s, {});
  const DecodedRecord other = placed_instance(s, {named("m_hostId", int_value(77))});
  const FieldNameSet set = FieldNameSet::of(kInstanceMoveRootNames);
  const struct {
    const char* what;
    const DecodedRecord& record;
    std::uint64_t position;
  } cases[] = {{"another record's root", other, 0}, {"this record's InstanceInfo", checked, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedFieldIndex index(c.record, c.position, set);
    EXPECT_DEATH((void)check_instance_move(s.table, checked, s.membership, index),
                 "over the checked record's root");
  }
}

}  // namespace
}  // namespace quelmar
