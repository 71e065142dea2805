// The wall creation tool on small hand-made models: what it refuses before
// anything is queued, and what it says when no wall of the model can be
// copied.

#include "src/mcp/model_tools/wall_tool.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"

namespace dorvek::mcp {
namespace {

// A malformed literal makes value() throw, so a typo in a test's JSON fails loudly and can't pass
// for a refusal by the tool.
json::JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

// A wall along x from (0,0,0) to (10,0,0), whose third WallLine value, 10, equals the distance
// between the two ends. The id matters: it selects which of the geometry infos made in SetUp
// applies to the wall.
Element straight_wall(ElementId id) {
  Element e;
  e.id = id;
  e.ifc = "IFCWALL";
  e.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5};
  return e;
}

class WallToolTest : public ::testing::Test {
 protected:
  // English is set because the tests search for English fragments of the messages. There is one
  // level, so 0 is the only valid level_index. The infos for 100 and 101 are prepared here, but
  // the elements themselves are added by each test.
  void SetUp() override {
    set_current_language(Language::English);
    model.levels = {{30, "Level 1", 0.0}};
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    quelmar::ElementInfo with_opening;
    with_opening.native_wall_has_cutout = true;
    geometry->infos[100] = with_opening;
    quelmar::ElementInfo pinned;
    pinned.pinned = true;
    // This wall is marked as not isolated as well as pinned, yet the refusal is expected to count
    // it as pinned.
    pinned.native_wall_isolated = false;
    geometry->infos[101] = pinned;
    model.catalog.geometry = geometry;
  }
  // The language ends up Russian whatever it was before SetUp.
  void TearDown() override { set_current_language(Language::Russian); }
  Model model;
};

TEST_F(WallToolTest, BadArgumentsAreRefusedBeforeAnythingIsQueued) {
  // The next test shows that wall 100 can't be copied, so a refusal alone would prove little here;
  // the `says` fragment is what ties it to the bad argument.
  model.elements[100] = straight_wall(100);
  struct Case {
    const char* what;
    const char* arguments;
    const char* says;
  };
  // The two distance cases differ in unit: 304800000 m / 0.3048 is 10^9 ft, while 1e9 m is about
  // 3.28 * 10^9 ft. Both lie far beyond 20 miles, which is 105600 ft.
  const Case cases[] = {
      {"zero length", R"({"start_m":[1,1],"end_m":[1,1]})", "distinct wall endpoints"},
      {"a height past 50 m", R"({"start_m":[0,0],"end_m":[5,0],"height_m":51})", "height"},
      {"10^9 m out", R"({"start_m":[0,0],"end_m":[1e9,0]})", "20 miles"},
      {"a point that is not a number", R"({"start_m":["a",0],"end_m":[5,0]})", "X"},
      {"a point of one number", R"({"start_m":[0],"end_m":[5,0]})", "start_m"},
      {"a level that does not exist", R"({"start_m":[0,0],"end_m":[5,0],"level_index":4})",
       "level_index"},
      {"a negative level", R"({"start_m":[0,0],"end_m":[5,0],"level_index":-1})", "level_index"},
      {"a level that is not a whole number", R"({"start_m":[0,0],"end_m":[5,0],"level_index":0.5})",
       "level_index"},
      {"a level given as text", R"({"start_m":[0,0],"end_m":[5,0],"level_index":"0"})",
       "level_index"},
      {"a height given as text", R"({"start_m":[0,0],"end_m":[5,0],"height_m":"3"})", "height"},
      {"10^9 ft out", R"({"start_m":[0,0],"end_m":[304800000,0]})", "20 miles"},
  };
  for (const Case& c : cases) {
    // The model is shared by all cases, so the journal must still be empty after each one.
    const auto outcome = mcp_tool_create_wall(model, parse(c.arguments));
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_NE(outcome.error().find(c.says), std::string::npos) << c.what << ": " << outcome.error();
    EXPECT_TRUE(model.journal.empty()) << c.what;
  }
}

TEST_F(WallToolTest, WithoutAWallToCopyTheRefusalNamesWhatIsMissing) {
  // The geometry already has infos for 100 and 101, but the model has no elements yet, so this
  // must give the message for no wall at all.
  const auto none = mcp_tool_create_wall(model, parse(R"({"start_m":[0,0],"end_m":[5,0]})"));
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("the model has no straight wall"), std::string::npos) << none.error();
  // One wall with an opening, one pinned: neither can be copied, and the
  // refusal counts them.
  model.elements[100] = straight_wall(100);
  model.elements[101] = straight_wall(101);
  const auto refused = mcp_tool_create_wall(model, parse(R"({"start_m":[0,0],"end_m":[5,0]})"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("None of the model's 2 straight walls qualifies: 1 with openings"),
            std::string::npos)
      << refused.error();
  EXPECT_NE(refused.error().find("1 pinned"), std::string::npos) << refused.error();
  EXPECT_TRUE(model.journal.empty());
}

}  // namespace
}  // namespace dorvek::mcp
