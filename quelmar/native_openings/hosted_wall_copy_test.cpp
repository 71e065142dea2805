// The hosted-wall copy's checks that need no project: its arguments, the
// element table lookup of the copied families, and how refused edits are
// quoted.

#include "quelmar/native_openings/hosted_wall_copy.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "quelmar/native_openings/hosted_opening_placement.hpp"

namespace quelmar {
namespace {

// An empty file cannot be opened either, so every case ends in an error and only its text tells an
// argument refusal from a later failure.
TEST(HostedWallCopy, ArgumentsAreCheckedBeforeTheFileIsOpened) {
  const std::string refused = "expected distinct native donors and a nonzero plan offset";
  struct Case {
    std::int64_t wall, instance;
    PlanOffset offset;
    bool passes;  // on to opening the (empty) file
  };
  // The cases cover equal ids, a zero id, a negative id and offsets that are too short or not
  // finite. The offset 0.03, 0.03 is about 0.042 long and is refused, while 0.05 along one axis
  // passes with either sign.
  const Case cases[] = {
      {5, 5, {10, 0}, false},      {0, 5, {10, 0}, false},   {5, -1, {10, 0}, false},
      {5, 6, {0.03, 0.03}, false}, {5, 6, {NAN, 10}, false}, {5, 6, {10, INFINITY}, false},
      {5, 6, {0.05, 0}, true},     {5, 6, {0, -0.05}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.wall << " " << c.instance << " " << c.offset.dx << " " << c.offset.dy);
    auto copy = copy_hosted_wall({}, c.wall, c.instance, c.offset);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().text() != refused, c.passes) << copy.error().display();
  }
}

TEST(HostedOpeningPlacement, TheThreeIdsMustBeDistinctElementsBeforeTheFileIsOpened) {
  const std::string refused = "expected distinct native target, donor wall and donor opening";
  struct Case {
    std::int64_t target, wall, opening;
    bool passes;
  };
  // Each pair of equal ids comes first, then a zero or negative id in each position; only 5, 6, 7
  // gets past the check.
  const Case cases[] = {{5, 5, 6, false},  {5, 6, 5, false}, {5, 6, 6, false}, {0, 6, 7, false},
                        {5, -6, 7, false}, {5, 6, 0, false}, {5, 6, 7, true}};
  for (const Case& c : cases) {
    auto placed = place_hosted_opening({}, c.target, c.wall, c.opening);
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().text() != refused, c.passes)
        << c.target << " " << c.wall << " " << c.opening << ": " << placed.error().display();
  }
}

TEST(HostedWallCopy, AnIdIsListedOnlyByAnEntryHoldingItInBothIdWords) {
  // Ids 11 and 12 each occur in two entries, but never in both id words of the same one, so they
  // count as missing; only 10 is listed.
  const std::vector<ElementTableEntry> entries{{1, 10, 10}, {2, 11, 12}, {3, 12, 11}};
  struct Case {
    std::vector<std::int64_t> ids;
    bool missing;
  };
  for (const Case& c : {Case{{}, false}, Case{{10}, false}, Case{{10, 11}, true}, Case{{12}, true},
                        Case{{10, 13}, true}})
    EXPECT_EQ(any_id_missing_from_element_table(c.ids, entries), c.missing) << c.ids.size();
  // An empty table lists nothing, so id 10 is missing, whereas an empty id list above has nothing
  // to miss.
  EXPECT_TRUE(any_id_missing_from_element_table(std::vector<std::int64_t>{10}, {}));
}

TEST(HostedWallCopy, RefusedEditsAreQuotedAsPairs) {
  // No refusals still give a pair of brackets, so the quoted text is never blank.
  EXPECT_EQ(quoted_refusals({}), "[]");
  EXPECT_EQ(quoted_refusals({{"copy 1", "no room"}, {"copy 2", "gone"}}),
            "[(\"copy 1\", \"no room\"), (\"copy 2\", \"gone\")]");
}

}  // namespace
}  // namespace quelmar
