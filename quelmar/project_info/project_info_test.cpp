/*
 * Checks how project information is found in encoded records, first in one run of records and then
 * over the partitions of a file, and how what was found decides whether a value can be written.
 * The search tests build objects against a small schema, encode them as record bodies and pass
 * them on together with the ids the element table is to list. Two schemas serve this: the shared
 * fixture, whose ProjectInfo points to a list of text sets, and SingleSetSchema, which has one
 * owning pointer per kind of set. The last two tests need no bytes and compare plain values in
 * memory.
 */
#include "quelmar/project_info/project_info.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/access/param_value.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/project_info/project_info_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::project_info_testing;

using Entries = std::vector<std::pair<std::int64_t, ArchiveValue>>;

// The record ids and the listed ids are passed separately, so that a test can let them disagree.
ScanOutcome<ProjectInfo> find_in(const Schema& s, const std::vector<RecordSpec>& records,
                                 const ElementIdMembers& ids) {
  const Bytes run = run_of(records);
  return find_project_info(run, ProjectInfoSearch{4, s.project_info, ids, s.table, nullptr, {}});
}

TEST(FindProjectInfo, ReadsTheThreeTextsOfTheProjectRecord) {
  const Schema s = schema();
  // The name is in one set and the number and client in another, so the answer has to be gathered
  // across sets. The foreign parameter -1001 must not disturb it, and the record of element 5,
  // which is listed and comes first in the run, has to be passed over.
  const Bytes body = project_info_body(
      s, 77, -1,
      {{{kProjectNameParam, text("Tower")}, {-1001, text("ignored")}},
       {{kProjectNumberParam, text("P-12")}, {kClientNameParam, text("Городской совет")}}});
  const auto found = find_in(s, {{5, member_body(s, 5, 0)}, {77, body}}, {5, 77});
  ASSERT_TRUE(found.is_found());
  EXPECT_EQ(found.value(), (ProjectInfo{77, "Tower", "P-12", "Городской совет"}));
}

TEST(FindProjectInfo, TakesOnlyAListedProjectElementThatNamesItself) {
  const Schema s = schema();
  struct Case {
    const char* what;
    Bytes body;
    ElementIdMembers ids;
  };
  const Entries named_project{{kProjectNameParam, text("A")}};
  // Each case breaks one condition of an otherwise acceptable record: the owner is 300 instead of
  // -1, id 9 is missing from {8}, nothing is listed at all, or the root says 10 in a record filed
  // under 9. The last case lists both 9 and 10, so only the disagreement between record and root
  // can cause the refusal. The empty table shows that no listed ids means no match, not a search
  // without the filter.
  const std::vector<Case> cases{
      {"family-owned record", project_info_body(s, 9, 300, {named_project}), {9}},
      {"id not in the element table", project_info_body(s, 9, -1, {named_project}), {8}},
      {"empty element table", project_info_body(s, 9, -1, {named_project}), {}},
      {"root names another id", project_info_body(s, 10, -1, {named_project}), {9, 10}},
  };
  for (const Case& c : cases) {
    const auto found = find_in(s, {{9, c.body}}, c.ids);
    EXPECT_TRUE(found.is_not_found()) << c.what;
  }
}

TEST(FindProjectInfo, LaterEntriesReplaceEarlierOnes) {
  const Schema s = schema();
  // Both names are in the same set, so the order inside one set decides as well. The client is
  // listed nowhere and must come back as no value, not as an empty text.
  const Bytes body =
      project_info_body(s, 4, -1,
                        {{{kProjectNameParam, text("first")}, {kProjectNameParam, text("second")}},
                         {{kProjectNumberParam, text("N1")}}});
  const auto found = find_in(s, {{4, body}}, {4});
  ASSERT_TRUE(found.is_found());
  EXPECT_EQ(found.value().name, "second");
  EXPECT_EQ(found.value().number, "N1");
  EXPECT_EQ(found.value().client, std::nullopt);
}

TEST(FindProjectInfo, ARecordWithoutParameterSetsIsStillTheAnswer) {
  const Schema s = schema();
  // Elements 4 and 6 are both acceptable. The first one ends the search although it holds no
  // texts; the search does not go on to look for a fuller record.
  const auto found = find_in(s,
                             {{4, project_info_body(s, 4, -1, {})},
                              {6, project_info_body(s, 6, -1, {{{kProjectNameParam, text("x")}}})}},
                             {4, 6});
  ASSERT_TRUE(found.is_found());
  EXPECT_EQ(found.value(), (ProjectInfo{4, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(LookupProjectInfo, FirstPartitionWithAnAcceptableRecordDecides) {
  for (const unsigned width : {4u, 8u}) {
    const Schema s = schema(width);
    // Makes sure the table really reports the width asked for; otherwise both rounds of the loop
    // could test the same layout.
    ASSERT_EQ(element_id_width(s.table), width);
    // The record in the first partition belongs to 12, so it is passed over and the search goes
    // on. Element 20 in the second partition is the first acceptable one, and element 30 must not
    // replace it.
    const std::vector<std::pair<std::string, Bytes>> partitions{
        {"Partitions/1", partition_of({{3, project_info_body(s, 3, 12, {})}}, width)},
        {"Partitions/2",
         partition_of({{20, project_info_body(s, 20, -1, {{{kProjectNameParam, text("two")}}})}},
                      width)},
        {"Partitions/3",
         partition_of({{30, project_info_body(s, 30, -1, {{{kProjectNameParam, text("three")}}})}},
                      width)},
    };
    const RvtFile file = quelmar::partitions_testing::make_file(partitions);
    auto info = lookup_project_info_with(file, s.table, {3, 20, 30});
    ASSERT_TRUE(info.has_value()) << info.error().display();
    ASSERT_TRUE(info->has_value()) << "width " << width;
    EXPECT_EQ((*info)->element_id, 20);
    EXPECT_EQ((*info)->name, "two");

    // With only 3 listed, that record fails on its owner and the other two on the list. The
    // outcome is a success that holds no value, which callers must tell apart from an error.
    auto none = lookup_project_info_with(file, s.table, {3});
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
  }
}

TEST(LookupProjectInfo, FileWithoutTheClassAnswersNoneAndBrokenFilesFail) {
  const Schema s = schema();
  quelmar::testing::TableBuilder b;
  b.add("Identifier", {field("m_id", kI32)});
  const ClassTable without = b.build();
  // This record is project-owned and its id is listed, so the answer "none" rests on the table,
  // which has no ProjectInfo class.
  const std::vector<std::pair<std::string, Bytes>> partitions{
      {"Partitions/1", partition_of({{3, project_info_body(s, 3, -1, {})}})}};
  const RvtFile file = quelmar::partitions_testing::make_file(partitions);
  auto none = lookup_project_info_with(file, without, {3});
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // The fixture's "Formats/Latest" holds no class table: an error, not "none".
  EXPECT_FALSE(lookup_project_info(file).has_value());
}

// A ProjectInfo as real files store it: each value set behind one owning
// pointer of its own field, a text set and an integer set here.
struct SingleSetSchema {
  ClassTable table;
  // Class ids as the table builder handed them out. The objects encoded later must carry these
  // same ids, or the table would not describe them.
  std::uint16_t entry = 0, int_entry = 0, text_set = 0, int_set = 0, project_info = 0;
};

SingleSetSchema single_set_schema() {
  quelmar::testing::TableBuilder b;
  SingleSetSchema s;
  b.add("Identifier", {field("m_id", kI32)});
  // The entry classes have to be added before the sets, because each set's list field names the id
  // of its entry class.
  s.entry = b.add("ParamEntry", {field("m_paramId", kI32), field("m_value", kText)});
  s.int_entry = b.add("IntParamEntry", {field("m_paramId", kI32), field("m_value", kI32)});
  s.text_set = b.add("ParamValueSetAString", {field("m_paramSet", kEmbeddedList, {}, s.entry)});
  s.int_set = b.add("ParamValueSetInt", {field("m_paramSet", kEmbeddedList, {}, s.int_entry)});
  s.project_info = b.add("ProjectInfo", {field("m_id", kI32), field("m_famId", kI32),
                                         field("m_pParamValueSetAString", kOwned),
                                         field("m_pParamValueSetInt", kOwned)});
  s.table = b.build();
  return s;
}

// Texts, when given, in a text set; the integer field left empty.
Bytes single_set_body(const SingleSetSchema& s, std::int64_t id,
                      const std::optional<Entries>& texts, const std::optional<Entries>& ints) {
  // Slot 0 is held for the root, which can only be filled in once the pointers to the sets are
  // known; add_set appends behind it.
  std::vector<Object> objects(1);
  // Numbers go to the sets in the order they are appended. With both given, the text set is 3 and
  // the integer set 4; with integers alone, the integer set is 3. The two add_set calls below must
  // therefore keep step with the order of `objects`.
  std::uint32_t next = 3;
  // A set that is not given keeps its null pointer, which the search reports as
  // ValueSetState::Empty.
  ArchiveValue text_pointer = av::Null{}, int_pointer = av::Null{};
  auto add_set = [&](const Entries& entries, std::uint16_t set, std::uint16_t entry) {
    std::vector<ArchiveValue> items;
    for (const auto& [param, value] : entries)
      items.push_back(Object{entry, {named("m_paramId", eid(param)), named("m_value", value)}});
    objects.push_back(Object{set, {named("m_paramSet", list(std::move(items)))}});
    return ptr(next++, set);
  };
  if (texts) text_pointer = add_set(*texts, s.text_set, s.entry);
  if (ints) int_pointer = add_set(*ints, s.int_set, s.int_entry);
  objects[0] = Object{
      s.project_info,
      {named("m_id", eid(id)), named("m_famId", eid(-1)),
       named("m_pParamValueSetAString", text_pointer), named("m_pParamValueSetInt", int_pointer)}};
  return body_of(s.table, std::move(objects));
}

// The record is filed under `id` and `id` is the only one listed, so the element table check
// cannot be what turns a body down.
ScanOutcome<ProjectInfo> find_single(const SingleSetSchema& s, std::int64_t id, const Bytes& body) {
  const Bytes run = run_of({{static_cast<std::uint64_t>(id), body}});
  const ElementIdMembers ids{id};
  return find_project_info(run, ProjectInfoSearch{4, s.project_info, ids, s.table, nullptr, {}});
}

// Every value of every set is read, so that an edit of any parameter (not
// only the three texts) can be read back; and how each set is stored.
TEST(FindProjectInfo, ReadsEveryValueAndHowEachSetIsStored) {
  const SingleSetSchema s = single_set_schema();
  constexpr std::int64_t kComments = -1010106, kStatus = -1006321;
  const auto found = find_single(s, 12,
                                 single_set_body(s, 12,
                                                 Entries{{kProjectNameParam, text("Tower")},
                                                         {kComments, text("first")},
                                                         {kComments, text("later")}},
                                                 Entries{{kStatus, av::Int{3}}}));
  ASSERT_TRUE(found.is_found());
  const ProjectInfo& info = found.value();
  EXPECT_EQ(info.name, "Tower");
  // Four stored values give three parameters, since the later comment replaces the first. Texts
  // and integers share one map, and each value keeps the kind of the set it came from.
  const std::map<std::int64_t, ParamValue> expected{
      {kProjectNameParam, ParamValue{ParamValue::Text{"Tower"}}},
      {kComments, ParamValue{ParamValue::Text{"later"}}},
      {kStatus, ParamValue{ParamValue::Int{3}}}};
  EXPECT_EQ(info.parameters, expected);
  EXPECT_EQ(info.text_set, ValueSetState::Present);
  EXPECT_EQ(info.int_set, ValueSetState::Present);
  // The schema has no field for numbers at all. That differs from Empty, where the field exists
  // but its pointer is null, as in the next check: an Empty set may be added, a missing field
  // offers no place for one.
  EXPECT_EQ(info.double_set, ValueSetState::NoField);
  EXPECT_TRUE(info.decodes_whole);

  const auto empty = find_single(s, 12, single_set_body(s, 12, std::nullopt, std::nullopt));
  ASSERT_TRUE(empty.is_found());
  EXPECT_EQ(empty.value().text_set, ValueSetState::Empty);
  EXPECT_TRUE(empty.value().parameters.empty());
  // A list of sets (the older fixture's form) is no single set.
  const Schema listed = schema();
  const auto sets = find_in(listed, {{4, project_info_body(listed, 4, -1, {{}})}}, {4});
  ASSERT_TRUE(sets.is_found());
  EXPECT_EQ(sets.value().text_set, ValueSetState::Other);
}

// Bytes after the last object the decoder reads (as extensible storage
// leaves them) mean the record cannot be written again whole.
TEST(FindProjectInfo, ARecordWithBytesPastItsObjectsDoesNotDecodeWhole) {
  const SingleSetSchema s = single_set_schema();
  // Both set pointers are null, so the added tail is the only thing that differs from a body that
  // decodes whole. The record must still be found and its set states still read.
  Bytes body = single_set_body(s, 12, std::nullopt, std::nullopt);
  const std::uint8_t tail[] = {0xAB, 0xCD, 0xEF, 0x01, 0x77};
  body.insert(body.end(), std::begin(tail), std::end(tail));
  const auto found = find_single(s, 12, body);
  ASSERT_TRUE(found.is_found());
  EXPECT_FALSE(found.value().decodes_whole);
  // Nor is it storage the decoder stopped at: a new set has no safe place.
  EXPECT_FALSE(found.value().takes_set_before_storage);
  EXPECT_EQ(found.value().text_set, ValueSetState::Empty);
}

// The set that matches the kind of the value decides, and the other sets do not count. Present is
// writable even when the record does not decode whole, NoField gives NoSetField, and Other gives
// UnknownSetLayout. Empty needs a new set, which takes a record that decodes whole or one that
// accepts a set before its storage; otherwise the answer is CannotAddSet.
TEST(ProjectParameterWrite, AValueNeedsItsSetOrARecordThatTakesANewOne) {
  using W = ProjectParameterWrite;
  const ParamValue text_value{ParamValue::Text{"x"}}, int_value{ParamValue::Int{1}},
      number{ParamValue::Double{2.5}};
  struct Case {
    const char* what;
    ValueSetState text_set, int_set, double_set;
    bool whole;
    const ParamValue* value;
    W expected;
    // Has a default so that only the case about extensible storage needs to set it. That case
    // equals the one before it in all states, and this flag alone turns CannotAddSet into
    // Writable.
    bool before_storage = false;
  };
  using V = ValueSetState;
  const Case cases[] = {
      {"text into its set", V::Present, V::NoField, V::NoField, false, &text_value, W::Writable},
      {"first text, record rewritten whole", V::Empty, V::NoField, V::NoField, true, &text_value,
       W::Writable},
      {"first text beside undecoded data", V::Empty, V::Present, V::Present, false, &text_value,
       W::CannotAddSet},
      {"first text before extensible storage", V::Empty, V::Present, V::Present, false, &text_value,
       W::Writable, true},
      {"no text field", V::NoField, V::Present, V::Present, true, &text_value, W::NoSetField},
      {"a list of text sets", V::Other, V::Present, V::Present, true, &text_value,
       W::UnknownSetLayout},
      {"integer into its set", V::Empty, V::Present, V::Empty, false, &int_value, W::Writable},
      {"first integer beside undecoded data", V::Present, V::Empty, V::Present, false, &int_value,
       W::CannotAddSet},
      {"number into its set", V::Empty, V::Empty, V::Present, false, &number, W::Writable},
      {"no number field", V::Present, V::Present, V::NoField, true, &number, W::NoSetField},
  };
  for (const Case& c : cases) {
    ProjectInfo info;
    info.text_set = c.text_set;
    info.int_set = c.int_set;
    info.double_set = c.double_set;
    info.decodes_whole = c.whole;
    info.takes_set_before_storage = c.before_storage;
    EXPECT_EQ(project_parameter_write(info, *c.value), c.expected) << c.what;
  }
}

// The tolerance holds for numbers only, and values of different kinds are unequal even when they
// look the same, such as 3 and 3.0. Around 1.0, a difference of 5e-9 passes and one of 2e-8 does
// not.
TEST(ParamValue, ApproxEqTolerance) {
  using P = ParamValue;
  // NaN compares unequal to itself, so a value holding it does not even match its own copy.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    P a, b;
    bool equal;
    const char* what;
  };
  const std::vector<Case> cases{
      {P{P::Double{1.0}}, P{P::Double{1.0 + 5e-9}}, true, "within 1e-8"},
      {P{P::Double{1.0}}, P{P::Double{1.0 + 2e-8}}, false, "beyond 1e-8"},
      {P{P::Double{nan}}, P{P::Double{nan}}, false, "NaN"},
      {P{P::Text{"Name"}}, P{P::Text{"name"}}, false, "letter case"},
      {P{P::Text{"Name"}}, P{P::Text{"Name"}}, true, "same text"},
      {P{P::Id{5}}, P{P::Int{5}}, false, "Id and Int"},
      {P{P::Int{3}}, P{P::Double{3.0}}, false, "Int and Double"},
      {P{P::Int{-7}}, P{P::Int{-7}}, true, "same Int"},
  };
  for (const Case& c : cases) {
    // Compared in both directions, because the result must not depend on which side is asked.
    EXPECT_EQ(c.a.approx_eq(c.b), c.equal) << c.what;
    EXPECT_EQ(c.b.approx_eq(c.a), c.equal) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
