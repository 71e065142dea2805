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

ScanOutcome<ProjectInfo> find_in(const Schema& s, const std::vector<RecordSpec>& records,
                                 const ElementIdMembers& ids) {
  const Bytes run = run_of(records);
  return find_project_info(run, ProjectInfoSearch{4, s.project_info, ids, s.table, nullptr, {}});
}

TEST(FindProjectInfo, ReadsTheThreeTextsOfTheProjectRecord) {
  const Schema s = schema();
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
    ASSERT_EQ(element_id_width(s.table), width);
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
  const std::vector<std::pair<std::string, Bytes>> partitions{
      {"Partitions/1", partition_of({{3, project_info_body(s, 3, -1, {})}})}};
  const RvtFile file = quelmar::partitions_testing::make_file(partitions);
  auto none = lookup_project_info_with(file, without, {3});
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // The fixture's "Formats/Latest" holds no class table: an error, not "none".
  EXPECT_FALSE(lookup_project_info(file).has_value());
}

TEST(ParamValue, ApproxEqTolerance) {
  using P = ParamValue;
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
    EXPECT_EQ(c.a.approx_eq(c.b), c.equal) << c.what;
    EXPECT_EQ(c.b.approx_eq(c.a), c.equal) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
