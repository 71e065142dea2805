/*
 * Checks the edit of one text parameter on ProjectInfo records built in memory as decoded objects,
 * with no file and no commit. project_record puts the root at position 0 and one parameter set per
 * entry list after it; project_text_parameter_edit then changes that record in place and answers
 * the position of the set it wrote. value_at reads a text back by the same positions, so a test
 * can see both the new value and that the other sets kept theirs.
 */
#include "quelmar/project_info/project_info_edit.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "quelmar/project_info/project_info.hpp"
#include "quelmar/project_info/project_info_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::project_info_testing;

// Parameter ids are stored as element-id objects, as in real records.
ArchiveValue param_id(std::int64_t id) {
  return Object{20, {named("m_id", Object{21, {named("m_id", eid(id))}})}};
}

ArchiveValue entry(std::int64_t param, std::string value) {
  return Object{30,
                {named("m_paramId", param_id(param)), named("m_value", text(std::move(value)))}};
}

// A ProjectInfo root pointing at one parameter set per entry list.
DecodedRecord project_record(std::int64_t id, std::int64_t fam,
                             std::vector<std::vector<ArchiveValue>> sets) {
  // Two numberings run side by side here. A pointer carries the stored object number, 3 + k,
  // because the root is number 2; its target is the index in record.objects, k + 1, because the
  // root is at 0. The second set is thus number 4 at position 2.
  DecodedRecord record;
  std::vector<ArchiveValue> pointers;
  std::vector<std::uint64_t> targets;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    pointers.push_back(ptr(static_cast<std::uint32_t>(3 + k), 40));
    targets.push_back(k + 1);
  }
  record.objects.push_back(
      {2, Object{50,
                 {named("m_id", eid(id)), named("m_famId", eid(fam)),
                  named("m_pParamValueSetAString", list(std::move(pointers)))}}});
  // pointer_targets runs parallel to objects, so the root's list goes in first and each set below
  // adds an empty one, as it holds no pointers.
  record.pointer_targets.push_back(std::move(targets));
  for (std::size_t k = 0; k < sets.size(); ++k) {
    record.objects.push_back(
        {static_cast<std::uint32_t>(3 + k), Object{40, {named("m_paramSet", list(sets[k]))}}});
    record.pointer_targets.emplace_back();
  }
  return record;
}

// `set` is a position in record.objects, so 1 is the first set. The set and the item must exist,
// since the lookups are dereferenced unchecked.
const ArchiveValue& value_at(const DecodedRecord& r, std::size_t set, std::size_t item) {
  const auto& items = r.objects[set].object.field("m_paramSet")->get_if<av::List>()->items;
  return *items[item].get_if<av::Obj>()->field("m_value");
}

TEST(ProjectTextParameterEdit, WritesTheSetThatReadersTakeTheValueFrom) {
  const ClassTable table = schema().table;
  DecodedRecord record =
      project_record(9, -1,
                     {{entry(kProjectNameParam, "old"), entry(kClientNameParam, "c")},
                      {entry(kProjectNumberParam, "n")},
                      {entry(kProjectNameParam, "later")}});
  // The name stands in the sets at 1 and 3. The write has to land in 3 and leave "old" in 1. The
  // next two edits go on with this same record.
  auto changed = project_text_parameter_edit(table, 9, kProjectNameParam, "new", record);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(value_at(record, 3, 0), text("new"));
  EXPECT_EQ(value_at(record, 1, 0), text("old"));

  // The only set listing a parameter is written.
  changed = project_text_parameter_edit(table, 9, kProjectNumberParam, "N-2", record);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(value_at(record, 2, 0), text("N-2"));

  // A parameter no set lists is added to the first set.
  changed = project_text_parameter_edit(table, 9, -1006318, "added", record);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, (std::vector<std::uint64_t>{1}));
  const auto& first = record.objects[1].object.field("m_paramSet")->get_if<av::List>()->items;
  // The first set began with the name and the client, so the addition makes three; the search
  // below accepts the new entry at any index.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const ArchiveValue& e) {
    return *e.get_if<av::Obj>()->field("m_value") == text("added") &&
           element_id_of_value(*e.get_if<av::Obj>()->field("m_paramId")) == -1006318;
  }));
}

TEST(ProjectTextParameterEdit, RefusesRecordsThatAreNotTheProjectInfo) {
  const ClassTable table = schema().table;
  DecodedRecord empty;
  EXPECT_EQ(project_text_parameter_edit(table, 9, kProjectNameParam, "x", empty).error(),
            "missing element root");
  // The id matches here, so the refusal comes from the owner 400 where a project record has -1.
  DecodedRecord family = project_record(9, 400, {{entry(kProjectNameParam, "a")}});
  EXPECT_EQ(project_text_parameter_edit(table, 9, kProjectNameParam, "x", family).error(),
            "not the project's ProjectInfo element");
  DecodedRecord other = project_record(8, -1, {{entry(kProjectNameParam, "a")}});
  EXPECT_EQ(project_text_parameter_edit(table, 9, kProjectNameParam, "x", other).error(),
            "not the project's ProjectInfo element");
}

TEST(ProjectTextParameterEdit, LabelNamesElementParameterAndText) {
  // Quotes inside the text are escaped in the label, so the closing quote stays recognisable.
  const RecordEdit edit = project_text_parameter_record_edit(1365, kProjectNameParam, "a \"b\"");
  EXPECT_EQ(edit.label, "element 1365 parameter -1006317 = Text(\"a \\\"b\\\"\")");
  EXPECT_EQ(edit.element_id, 1365u);
  EXPECT_EQ(edit.record_kind, 1);
  EXPECT_FALSE(edit.deletes_record);
}

}  // namespace
}  // namespace quelmar
