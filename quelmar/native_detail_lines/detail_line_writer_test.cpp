#include "quelmar/native_detail_lines/detail_line_writer.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Candidates come by ascending id, as the scan gives them. Lines (id,
// level, view): the target plan is view 10 on level 1; view 11
// is another plan of level 1, view 20 a plan of level 2.
TEST(DetailLinePrototype, TheTargetPlanFirstThenItsLevelThenTheLowestId) {
  const auto line = [](std::int64_t id, std::int64_t level, std::int64_t view) {
    NativeDetailLine l;
    l.id = id;
    l.level = level;
    l.view = view;
    return l;
  };
  const struct {
    const char* what;
    std::vector<NativeDetailLine> candidates;
    std::int64_t chosen;
  } cases[] = {
      {"the target plan's lowest id", {line(5, 2, 20), line(7, 1, 10), line(9, 1, 10)}, 7},
      {"another plan of the level before another level", {line(3, 2, 20), line(8, 1, 11)}, 8},
      {"only other levels: the lowest id", {line(4, 3, 30), line(6, 2, 20)}, 4},
  };
  for (const auto& c : cases) {
    const NativeDetailLine* chosen = pick_detail_line_prototype(c.candidates, 10, 1);
    ASSERT_NE(chosen, nullptr) << c.what;
    EXPECT_EQ(chosen->id, c.chosen) << c.what;
  }
  EXPECT_EQ(pick_detail_line_prototype({}, 10, 1), nullptr);
}

}  // namespace
}  // namespace quelmar
