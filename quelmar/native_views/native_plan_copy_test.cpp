/*
 * Feeds hand-built element records to the two batch visitors and checks what they collect, skip
 * and refuse. Records are packed into one run with the schema's id width and passed as a single
 * batch. The plan copy context refers to the fixture's own maps, while the ids of views already
 * met live in the context itself, so looped cases reset the maps they use and take a new context
 * each time.
 */
#include "quelmar/native_views/native_plan_copy.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/native_views/native_views_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::views_testing;

// Accepts a plan only with a level id of at least 1: 311 passes, -1 gives no facts. The view type
// 49552 and scale 100 are fixed, so the expected values show that the facts came from this reader.
std::optional<PlanViewData> plan_of(const Object& root, std::int64_t id, std::string_view name) {
  const auto level = element_id_of_value(*root.field("m_genElemId"));
  if (!level || *level < 1) return std::nullopt;
  return PlanViewData{std::string(name), id, 49552, *level, 100};
}

class PlanCopyViews : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
  std::unordered_set<std::int64_t> skip;
  std::unordered_map<std::int64_t, std::uint32_t> expected;
  ExistingViews views;

  // The values follow the member order of PlanCopyContext. The last three start with no views met,
  // no older-copy filter and no partition name.
  PlanCopyContext context() {
    return PlanCopyContext{s.table, skip, expected, s.plan, plan_of, views, {}, nullptr, {}};
  }
  Bytes run(const std::vector<RecordSpec>& records) { return run_of(records, s.id_width); }
};

TEST_P(PlanCopyViews, ReadsEveryViewClassAndGivesPlanFactsToPlansOnly) {
  // After the name come the sheet viewport id and the level id. Two views end without plan facts
  // for different reasons: 11 has a usable level but is not of the plan class, while 14 is a plan
  // whose level -1 plan_of rejects. Records 12 and 13 yield no view.
  const Bytes bytes = run({
      {10, view_body(s, s.plan, {10, "Level 1", -1, 311})},
      {11, view_body(s, s.section, {11, "Section 1", 77, 311})},
      {12, other_body(s, 12, "not a view")},
      {13, int_named_body(s, 13)},
      {14, view_body(s, s.plan, {14, "Template", -1, -1})},
  });
  PlanCopyContext ctx = context();
  ASSERT_TRUE(visit_plan_copy_view_records(ctx, batch_of(bytes, kElementFrameKind)).is_not_found());
  const ExistingViews want = {
      {10, {-1, "Level 1", PlanViewData{"Level 1", 10, 49552, 311, 100}}},
      {11, {77, "Section 1", std::nullopt}},
      {14, {-1, "Template", std::nullopt}},
  };
  EXPECT_EQ(views, want);
}

TEST_P(PlanCopyViews, RefusesAChangedDependencyButNotASkippedOne) {
  const Bytes body = view_body(s, s.plan, {10, "Level 1"});
  const Bytes bytes = run({{10, body}, {20, other_body(s, 20, "dependency")}});
  const std::uint32_t good = crc32(body);
  struct Case {
    const char* what;
    std::unordered_map<std::int64_t, std::uint32_t> expected;
    std::unordered_set<std::int64_t> skip;
    std::optional<std::string> error;
  };
  // The checksum 1234 is wrong for element 20, so only skipping it avoids the refusal. Element 99
  // has no record in the batch.
  const Case cases[] = {
      {"unchanged dependency", {{10, good}}, {}, std::nullopt},
      {"changed dependency", {{20, 1234}}, {}, "Исходная зависимость №20 изменена."},
      {"changed but skipped", {{20, 1234}}, {20}, std::nullopt},
      {"dependency never met", {{99, 1}}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    expected = c.expected;
    skip = c.skip;
    views.clear();
    PlanCopyContext ctx = context();
    const auto outcome = visit_plan_copy_view_records(ctx, batch_of(bytes, kElementFrameKind));
    if (c.error) {
      ASSERT_TRUE(outcome.is_error()) << c.what;
      EXPECT_EQ(outcome.error(), RvtError::malformed(*c.error)) << c.what;
    } else {
      EXPECT_TRUE(outcome.is_not_found()) << c.what;
    }
    // A dependency met leaves the map; one never met stays for the caller.
    EXPECT_EQ(expected.contains(99), c.expected.contains(99)) << c.what;
    // Only the first case expects 10, and meeting its record removes the entry.
    EXPECT_FALSE(expected.contains(10)) << c.what;
  }
}

TEST_P(PlanCopyViews, RefusesAViewThatIsNotItsOwnOrIsMetTwice) {
  const Bytes twin = view_body(s, s.plan, {10, "Level 1"});
  struct Case {
    const char* what;
    std::vector<RecordSpec> records;
  };
  // Even a byte-identical second record is refused, because the id is already recorded. In the
  // other case record 10 holds a root that names 11.
  const Case cases[] = {
      {"identical second copy", {{10, twin}, {10, twin}}},
      {"root names another element", {{10, view_body(s, s.plan, {11, "Level 1"})}}},
  };
  for (const Case& c : cases) {
    views.clear();
    const Bytes bytes = run(c.records);
    PlanCopyContext ctx = context();
    const auto outcome = visit_plan_copy_view_records(ctx, batch_of(bytes, kElementFrameKind));
    ASSERT_TRUE(outcome.is_error()) << c.what;
    EXPECT_EQ(outcome.error(), RvtError::malformed("Неоднозначная запись существующего вида."))
        << c.what;
  }
  // A record of a view class whose name is not text is no view at all, so
  // it is never checked for ambiguity.
  const Bytes odd = run({{13, int_named_body(s, 99)}});
  // The record's id is 13 but its body was built for 99, so this would be refused if the id were
  // compared before the name is read.
  PlanCopyContext ctx = context();
  EXPECT_TRUE(visit_plan_copy_view_records(ctx, batch_of(odd, kElementFrameKind)).is_not_found());
}

// An id that cannot be read gives an empty optional, which equals no number and so does not match.
// Both fields must exist in the root, as their pointers are dereferenced.
bool same_type_and_level(const Object& root, const ViewTemplateCandidate& c) {
  return element_id_of_value(*root.field("m_dbViewTypeId")) == c.view_type_id &&
         element_id_of_value(*root.field("m_genElemId")) == c.level_id;
}

TEST_P(PlanCopyViews, MatchingViewsTakeTheFirstCandidateAndNeedANameAndAViewer) {
  const std::vector<ViewTemplateCandidate> candidates = {
      {1, 1}, {5, 311}, {2, 2}, {3, 3}, {5, 311}};
  // The last two numbers are the viewer id and the view type. Records 11 to 15 each break one
  // condition: viewer 0, an empty name, type 9 that no candidate has, another class, and a root
  // that names 16 instead of 15.
  const Bytes bytes = run({
      {10, view_body(s, s.plan, {10, "Level 1", -1, 311, 12, 5})},
      {11, view_body(s, s.plan, {11, "No viewer", -1, 311, 0, 5})},
      {12, view_body(s, s.plan, {12, "", -1, 311, 14, 5})},
      {13, view_body(s, s.plan, {13, "No match", -1, 311, 15, 9})},
      {14, view_body(s, s.section, {14, "Other class", -1, 311, 16, 5})},
      {15, view_body(s, s.plan, {16, "Not its own", -1, 311, 17, 5})},
  });
  std::vector<MatchingView> matches;
  MatchingViewContext ctx{s.plan, s.table, candidates, same_type_and_level, matches};
  ASSERT_TRUE(visit_matching_view_records(ctx, batch_of(bytes, kElementFrameKind)).is_not_found());
  // Type 5 on level 311 fits candidates 1 and 4, so index 1 is expected, with viewer 12.
  const std::vector<MatchingView> want = {{"Level 1", 10, 311, 1, 12}};
  EXPECT_EQ(matches, want);
}

INSTANTIATE_TEST_SUITE_P(IdWidths, PlanCopyViews, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

}  // namespace
}  // namespace quelmar
