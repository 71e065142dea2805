/*
 * Checks the record lookups on small records built by hand. Each record object is given as its
 * fields plus a flat list of target positions, and the fields use up that list from left to right,
 * so a change to one field shifts the targets of those after it. Expected results are positions in
 * the object list or addresses inside the record under test. Many cases are near misses: a
 * duplicate, a missing target, a wrong class or a position out of range.
 */
#include "quelmar/access/record_accessors.hpp"

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// An id may be a plain integer or an object that holds it in "m_id64". The pair 5 then 0 gives
// none, as a zero in the last field must not bring the earlier 5 back, while -1 then 3 gives 3.
TEST(PositiveFieldElementId, TheLastFieldOfTheNameDecides) {
  struct Case {
    const char* what;
    FieldList fields;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"positive int", {named("m_x", int_value(7))}, 7},
      {"identifier object",
       {named("m_x", ArchiveValue(object(12, {named("m_id64", int_value(9))})))},
       9},
      {"last holds 0", {named("m_x", int_value(5)), named("m_x", int_value(0))}, std::nullopt},
      {"last positive", {named("m_x", int_value(-1)), named("m_x", int_value(3))}, 3},
      {"negative", {named("m_x", int_value(-1))}, std::nullopt},
      {"no element id", {named("m_x", av::Str{"5"})}, std::nullopt},
      {"absent", {named("m_y", int_value(5))}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(positive_field_element_id(object(12, c.fields), "m_x"), c.expected) << c.what;
}

// Every refused case differs from the accepted one in one respect, so each check on the root is
// exercised by itself. The case with two family ids ends in 3 and is refused although -1 is also
// present.
TEST(ProjectOwnedRoot, NeedsFamilyMinusOneAndTheExpectedId) {
  const AccessSchema s = access_schema();
  struct Case {
    const char* what;
    FieldList fields;
    bool owned;
  };
  const Case cases[] = {
      {"project element", {named("m_id", int_value(42)), named("m_famId", int_value(-1))}, true},
      {"family element", {named("m_id", int_value(42)), named("m_famId", int_value(7))}, false},
      {"family id 0", {named("m_id", int_value(42)), named("m_famId", int_value(0))}, false},
      {"no m_famId", {named("m_id", int_value(42))}, false},
      {"other id", {named("m_id", int_value(41)), named("m_famId", int_value(-1))}, false},
      {"earlier -1 overridden",
       {named("m_id", int_value(42)), named("m_famId", int_value(-1)),
        named("m_famId", int_value(3))},
       false},
  };
  for (const Case& c : cases) {
    const DecodedRecord rec = record_of({{object(s.root, c.fields), {}}});
    EXPECT_EQ(project_owned_root(rec, 42) != nullptr, c.owned) << c.what;
  }
  // An empty record has no root and must answer null.
  EXPECT_EQ(project_owned_root(DecodedRecord{}, 42), nullptr);
}

// Null and ptr(0) take no target entry. So m_a uses only the first entry, 1; m_b uses 2 and 3; the
// two m_c fields use 1 and 2; m_d uses the undecoded one. Counting the nulls as well would shift
// every field after m_a.
TEST(SingleFieldPointerTarget, AnswersOnlyForExactlyOneTarget) {
  const AccessSchema s = access_schema();
  // Object 0: m_a one pointer and two nulls; m_b two pointers; m_c split over
  // two fields; m_d a pointer to an undecoded target; m_e one pointer.
  const DecodedRecord rec = record_of({
      {object(s.root, {named("m_a", list({ptr(3), av::Null{}, ptr(0)})),
                       named("m_b", list({ptr(4), ptr(5)})), named("m_c", ptr(6)),
                       named("m_c", ptr(7)), named("m_d", ptr(8)), named("m_e", ptr(9))}),
       {1, 2, 3, 1, 2, kNoPosition, 1}},
      {object(s.other), {}},
      {object(s.other), {}},
  });
  const auto a = single_field_pointer_target(rec, 0, "m_a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->position, 1u);
  EXPECT_EQ(a->object, &rec.objects[1].object);
  EXPECT_FALSE(single_field_pointer_target(rec, 0, "m_b")) << "two pointers in one list";
  EXPECT_FALSE(single_field_pointer_target(rec, 0, "m_c")) << "two fields of the name";
  // One undecoded target is still exactly one, so a result exists and only its object is null.
  const auto d = single_field_pointer_target(rec, 0, "m_d");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->position, kNoPosition);
  EXPECT_EQ(d->object, nullptr) << "target outside the object list";
  EXPECT_FALSE(single_field_pointer_target(rec, 0, "m_missing"));
  EXPECT_FALSE(single_field_pointer_target(rec, 1, "m_a")) << "object without targets";
  EXPECT_FALSE(single_field_pointer_target(rec, 99, "m_a")) << "position outside the record";
}

// The first field takes one of the two entries, which leaves one for a field that needs two. It
// must contribute nothing, because a partial run would look like a single valid target. The field
// before it is not affected.
TEST(SingleFieldPointerTarget, AFieldWhoseRunPassesTheTargetListContributesNothing) {
  const AccessSchema s = access_schema();
  // Three pointers but only two target entries: a hostile or torn record.
  const DecodedRecord rec = record_of({
      {object(s.root, {named("m_a", ptr(3)), named("m_b", list({ptr(4), ptr(5)}))}), {1, 1}},
      {object(s.other), {}},
  });
  EXPECT_TRUE(single_field_pointer_target(rec, 0, "m_a"));
  EXPECT_FALSE(single_field_pointer_target(rec, 0, "m_b"));
  EXPECT_TRUE(field_pointer_entries(rec, 0, "m_b").empty());
}

// Shows where this lookup differs from the single-target one: m_half has two pointers but only one
// decoded target, so it answers object 2, and m_lost answers null. m_past points to 9 in a record
// of three objects and must be refused by the range check.
TEST(UniqueNamedObject, TakesTheOneDecodedTargetOfTheRootsField) {
  const AccessSchema s = access_schema();
  // Object 0: m_one one pointer; m_two two; m_split one in each of two
  // fields; m_half two pointers of which one target was not decoded;
  // m_lost a pointer to an undecoded target; m_past a target past the
  // record's objects. Object 1 holds m_one too, but only the root is asked.
  const DecodedRecord rec = record_of({
      {object(s.root, {named("m_one", ptr(3)), named("m_two", list({ptr(4), ptr(5)})),
                       named("m_split", ptr(6)), named("m_split", ptr(7)),
                       named("m_half", list({ptr(8), ptr(9)})), named("m_lost", ptr(10)),
                       named("m_past", ptr(11))}),
       {1, 1, 2, 1, 2, kNoPosition, 2, kNoPosition, 9}},
      {object(s.other, {named("m_inner", ptr(12))}), {2}},
      {object(s.other), {}},
  });
  struct Case {
    const char* field;
    const Object* expected;
  };
  const Case cases[] = {
      {"m_one", &rec.objects[1].object},
      {"m_two", nullptr},
      {"m_split", nullptr},
      {"m_half", &rec.objects[2].object},
      {"m_lost", nullptr},
      {"m_past", nullptr},
      {"m_inner", nullptr},
      {"m_missing", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_named_object(rec, c.field), c.expected) << c.field;
  EXPECT_EQ(unique_named_object(DecodedRecord{}, "m_one"), nullptr) << "a record without objects";
}

// Object 0 is the root and object 1 the cell list, so the cells start at position 2 in the order
// of their tags. The targets are given apart from the tags, which lets a case list a cell twice or
// point outside the record.
DecodedRecord cell_record(const AccessSchema& s, std::uint16_t list_tag,
                          std::vector<std::uint16_t> cell_tags,
                          std::vector<std::uint64_t> cell_targets) {
  std::vector<ArchiveValue> cells;
  // The pointer values only have to be nonzero so that each counts as a pointer; the target list
  // decides where it leads.
  for (std::size_t i = 0; i < cell_targets.size(); ++i) cells.push_back(ptr(10 + i));
  std::vector<RecordObject> objects = {
      {object(s.root, {named("m_cellList", ptr(3))}), {1}},
      {object(list_tag, {named("m_cells", list(std::move(cells)))}), std::move(cell_targets)},
  };
  for (const std::uint16_t tag : cell_tags)
    objects.push_back({object(tag, {named("m_groupId", int_value(77))}), {}});
  return record_of(std::move(objects));
}

// With tags other and membership at 2 and 3, the answer is 3. Listing position 2 twice gives none,
// since every matching entry counts even when it is the same object. An undecoded entry before a
// good one is skipped, so that case still finds 2.
TEST(UniqueCellOfClass, FindsTheOneCellOfTheClass) {
  const AccessSchema s = access_schema();
  struct Case {
    const char* what;
    DecodedRecord rec;
    std::optional<std::uint64_t> position;
  };
  const Case cases[] = {
      {"one membership among others", cell_record(s, s.cell_list, {s.other, s.membership}, {2, 3}),
       3},
      {"two memberships", cell_record(s, s.cell_list, {s.membership, s.membership}, {2, 3}),
       std::nullopt},
      {"the same cell listed twice", cell_record(s, s.cell_list, {s.membership}, {2, 2}),
       std::nullopt},
      {"m_cellList of another class", cell_record(s, s.other, {s.membership}, {2}), std::nullopt},
      {"no membership", cell_record(s, s.cell_list, {s.other}, {2}), std::nullopt},
      {"cells outside the record", cell_record(s, s.cell_list, {s.membership}, {kNoPosition, 2}),
       2},
  };
  for (const Case& c : cases) {
    const auto cell = unique_cell_of_class(c.rec, s.table, "ElementGroupMembership");
    // Stops the test on a mismatch, so the expected position below is read only when there is one.
    ASSERT_EQ(cell.has_value(), c.position.has_value()) << c.what;
    if (!cell) continue;
    EXPECT_EQ(cell->position, *c.position) << c.what;
    // Compares addresses, so the result must be the object inside the case's own record and not a
    // copy.
    EXPECT_EQ(cell->object, &c.rec.objects[*c.position].object) << c.what;
  }
  EXPECT_FALSE(unique_cell_of_class(DecodedRecord{}, s.table, "ElementGroupMembership"));
}

// Besides two real matches, the record holds a derived class, a low tag that names no class and a
// tag past the table. None of these may be listed, and the matches must keep their record order.
TEST(WallCutoutSteps, ListsExactClassMatchesOnly) {
  const AccessSchema s = access_schema();
  const DecodedRecord rec = record_of({{object(s.root), {}},
                                       {object(s.cutout), {}},
                                       {object(s.derived_cutout), {}},
                                       {object(s.cutout), {}},
                                       {object(5), {}},
                                       {object(999), {}}});
  const auto steps = wall_cutout_steps(rec, s.table);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], &rec.objects[1].object);
  EXPECT_EQ(steps[1], &rec.objects[3].object);
  EXPECT_TRUE(wall_cutout_steps(record_of({{object(s.root), {}}}), s.table).empty());
}

// Object 1 gives 4. Object 2 also gives 4, because its other field uses up the entry 1 first.
// Object 3 holds only null pointers and gives nothing, object 5 has the field but the wrong class,
// and object 6 gives its undecoded target unchanged. The repeated 4 shows that duplicates are
// kept.
TEST(ComponentRefInstanceInfos, ListsEveryTargetInRecordOrder) {
  const AccessSchema s = access_schema();
  const DecodedRecord rec = record_of({
      {object(s.root), {}},
      {object(s.component_ref, {named("m_instanceInfo", ptr(5))}), {4}},
      {object(s.component_ref, {named("m_other", ptr(6)), named("m_instanceInfo", ptr(7))}),
       {1, 4}},
      {object(s.component_ref, {named("m_instanceInfo", list({av::Null{}, ptr(0)}))}), {}},
      {object(s.instance_info), {}},
      {object(s.other, {named("m_instanceInfo", ptr(8))}), {4}},
      {object(s.component_ref, {named("m_instanceInfo", ptr(9))}), {kNoPosition}},
  });
  EXPECT_EQ(component_ref_instance_infos(rec, s.table),
            (std::vector<std::uint64_t>{4, 4, kNoPosition}));
  EXPECT_TRUE(component_ref_instance_infos(record_of({{object(s.root), {}}}), s.table).empty());
}

// A name one letter short must fail, which rules out prefix matching. Tag 3 lies below the first
// class tag and 0xFFFF past the table, so both ends of the range are covered.
TEST(ClassNamed, BuiltInAndOutOfTableTagsNameNoClass) {
  const AccessSchema s = access_schema();
  EXPECT_TRUE(class_named(s.table, s.cell_list, "CellList"));
  EXPECT_FALSE(class_named(s.table, s.cell_list, "CellLis"));
  EXPECT_FALSE(class_named(s.table, 3, "CellList"));
  EXPECT_FALSE(class_named(s.table, 0xFFFF, "CellList"));
}

}  // namespace
}  // namespace quelmar
