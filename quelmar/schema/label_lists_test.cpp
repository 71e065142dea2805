/*
 * Checks the label formatters on short literal lists, comparing exact strings and, for schema
 * candidates, how the requested count limits the result.
 */
#include "quelmar/schema/label_lists.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quelmar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LabelLists, SchemaCandidates) {
  std::vector<SchemaCandidateLabel> list;
  for (std::uint64_t i = 0; i < 20; ++i) list.push_back({"C", CandidateNumber{i}});
  // With twenty entries, 12 cuts the list short, 100 is clamped to the list's size and 0 gives
  // nothing.
  EXPECT_EQ(format_schema_candidates(list, 12).size(), 12u);
  EXPECT_EQ(format_schema_candidates(list, 100).size(), 20u);
  EXPECT_THAT(format_schema_candidates(list, 0), IsEmpty());
  const std::vector<SchemaCandidateLabel> mixed = {{"VWall", CandidateNumber{42}},
                                                   {"Level", CandidateOffset{255}}};
  // One entry of each alternative: the number prints in decimal, the offset in lower-case hex
  // without a 0x prefix, so 255 becomes ff.
  EXPECT_THAT(format_schema_candidates(mixed, 2), ElementsAre("VWall-42", "Level-offset-ff"));
}

TEST(LabelLists, CountsProblemsAndStepRefs) {
  const std::vector<std::pair<std::string, std::uint64_t>> counts = {{"IfcWall", 3}};
  EXPECT_THAT(format_name_counts(counts), ElementsAre("IfcWall=3"));
  const std::vector<std::pair<std::string, std::string>> problems = {{"12", "missing"}};
  EXPECT_THAT(format_problem_lines(problems), ElementsAre("12: missing"));
  const std::vector<std::uint64_t> refs = {1, 2, 30};
  EXPECT_THAT(format_step_refs(refs), ElementsAre("#1", "#2", "#30"));
  EXPECT_THAT(format_step_refs({}), IsEmpty());
}

}  // namespace
}  // namespace quelmar
