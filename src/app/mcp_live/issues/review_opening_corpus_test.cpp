// The review edit that cuts an opening, on the Revit 2023 projects of the
// corpus: a wall drawn in the editor takes a drafted opening as one undo step
// that one undo takes back, and a native wall is checked before its cut is
// asked of Revit.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/mcp_live/issues/issue_edit_apply.hpp"
#include "src/app/mcp_live/issues/review_edit.hpp"
#include "src/app/mcp_live/issues/review_opening.hpp"
#include "src/app/mcp_live/k7v/k7v_fake_bridge_test_support.hpp"
#include "src/json/document.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using json::JsonValue;

// Both value() calls throw on bad input, so a mistyped edit in a test fails at once instead of
// turning into an empty one.
ReviewEdit edit(const std::string& text) {
  return read_review_edit(json::parse_json_text(text).value()).value();
}

TEST(ReviewOpeningCorpus, AnEditorDrawnWallOfEachRevit2023ProjectTakesADraftedOpening) {
  std::size_t projects = 0;
  for (const auto& path : quelmar::corpus::corpus_paths()) {
    const std::string name = path.filename().string();
    // Projects are picked by file name alone; the prefix stands for the release.
    if (!name.starts_with("2023_") || path.extension() != ".rvt") continue;
    SCOPED_TRACE(name);
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), name);
    ASSERT_TRUE(opened) << opened.error();
    Model& model = opened->first;
    // A project that offers no template or no level cannot have a wall drawn in it. It is passed
    // over before the count goes up, so a corpus of nothing but such projects ends in a skip, not
    // in an empty success.
    if (!model.wall_template || model.levels.empty()) {
      std::printf("%s: no wall template to draw with\n", name.c_str());
      continue;
    }
    ++projects;
    // The wall runs along x for 6 m at y = 100 and is 3 m high, which leaves ample room for the
    // opening cut below.
    const std::vector<ReviewEdit> draw = {
        edit(R"({"op":"create_wall","start_m":[100,100],"end_m":[106,100],"height_m":3})")};
    auto drawn = apply_issue_edit_batch(model, draw);
    ASSERT_TRUE(drawn) << drawn.error();
    const JsonValue* created = (*drawn)[0].find("created_ids");
    ASSERT_TRUE(created && created->as_array() && !created->as_array()->empty());
    const std::int64_t wall = *created->as_array()->front().as_i64();
    // Were this false, the cut would go to the bridge, and none is running in this test.
    ASSERT_TRUE(takes_drafted_path(model, wall));

    // Copied after the wall is drawn, so that undoing the cut has to bring back the plain wall and
    // not the project without it.
    const Model before = model;
    const std::size_t steps = model.history->undo.size();
    // The centre lies halfway along the wall and 1 mm off its axis, so a centre need not be
    // exactly on the line to be accepted.
    const std::vector<ReviewEdit> cut = {
        edit(R"({"op":"create_opening","wall_id":)" + std::to_string(wall) +
             R"(,"center_m":[103,100.001],"width_m":0.9,"height_m":2.1,"sill_m":0})")};
    auto done = apply_issue_edit_batch(model, cut);
    ASSERT_TRUE(done) << done.error();
    // A wall drawn since opening is replaced by the authored wall that holds
    // the opening.
    const JsonValue* ids = (*done)[0].find("ids");
    ASSERT_TRUE(ids && ids->as_array() && ids->as_array()->size() == 1u);
    const std::int64_t holder = *ids->as_array()->front().as_i64();
    EXPECT_TRUE(holder == wall || holder <= -1'000'000'000'000) << holder;
    EXPECT_NE(model.element(holder), nullptr);
    EXPECT_EQ(*(*done)[0].find("drafted")->as_bool(), true);
    // Replacing the wall by another one still has to count as a single step, or one undo would
    // stop halfway.
    EXPECT_EQ(model.history->undo.size(), steps + 1);
    EXPECT_NE(model.elements, before.elements);
    model.undo();
    EXPECT_EQ(model.elements, before.elements);
  }
  if (projects == 0) GTEST_SKIP() << "no Revit 2023 project with a wall template";
}

TEST(ReviewOpeningCorpus, RefusalsLeaveTheModelAsItWas) {
  const auto path = quelmar::corpus::corpus_file("2023_unwrapElement.rvt");
  auto opened =
      Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), "2023_unwrapElement.rvt");
  if (!opened) GTEST_SKIP() << "no corpus";
  const Model& original = opened->first;
  ElementId native = 0;
  for (const auto& [id, element] : original.elements)
    if (id > 0 && element.wall_line && !takes_drafted_path(original, id)) {
      native = id;
      break;
    }
  // The project is known to hold a native wall, so finding none is a failure here and not a reason
  // to skip.
  ASSERT_NE(native, 0);
  const WallLine line = *original.element(native)->wall_line;
  // Wall lines are kept in feet and openings in metres, hence the factor: a midpoint at 10 ft
  // becomes 3.048 m.
  const double mx = (line.start[0] + line.end[0]) / 2 * 0.3048;
  const double my = (line.start[1] + line.end[1]) / 2 * 0.3048;
  struct Case {
    const char* name;
    ReviewOpening opening;
    std::string expected;
  };
  // The sizes lie just past their limits: 99.9 mm against 100 mm, and a sill 1 mm below the base.
  // The centre is moved in y by half the thickness and 2.1 mm more, which is its distance from the
  // axis if the wall runs along x. An opening as high as the wall fails because its top must stay
  // 2 mm below the wall's. The last case passes these checks and gets as far as the connection.
  const std::vector<Case> cases = {
      {"width 99.9 mm",
       {native, {mx, my}, 0.0999, 2.0, 0.0},
       "Opening dimensions must be finite, with width and height at least 100 mm and a "
       "nonnegative sill."},
      {"sill below zero",
       {native, {mx, my}, 0.9, 2.0, -0.001},
       "Opening dimensions must be finite, with width and height at least 100 mm and a "
       "nonnegative sill."},
      {"not a wall", {-5, {mx, my}, 0.9, 2.0, 0.0}, "Choose a straight wall as the opening host."},
      {"centre beyond the half thickness",
       {native, {mx, my + line.thickness * 0.3048 / 2 + 0.0021}, 0.9, 2.0, 0.0},
       "The proposed opening centre is outside the specified wall. Check its internal project "
       "coordinates."},
      {"top above the wall's top less 2 mm",
       {native, {mx, my}, 0.9, line.height * 0.3048, 0.0},
       "The opening would exceed the wall height."},
      // With no bridge listening (the port's lock held): the cut is Revit's.
      {"a native wall", {native, {mx, my}, 0.9, 1.0, 0.0}, std::string(kK7vUnreachable)},
  };
  testing::K7vPortLock lock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = original;
    auto result = cut_review_opening(model, c.opening);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(model.elements, original.elements);
  }
  Model pinned = original;
  // The opening is the one that reached the bridge in the last case above, so the pin alone
  // accounts for the different text.
  pinned.pinned.insert(native);
  EXPECT_EQ(cut_review_opening(pinned, {native, {mx, my}, 0.9, 1.0, 0.0}).error(),
            "A pinned or grouped wall cannot receive a review opening.");
}

}  // namespace
}  // namespace dorvek
