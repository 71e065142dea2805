// The save's hint on wall joins on walls made by hand: which changed walls
// count as meeting another, and which text each release gets.

#include "src/model/save/wall_join_hint.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

Element wall(ElementId id, Point3d start, Point3d end, double thickness = 0.5) {
  Element e;
  e.id = id;
  e.wall_line = WallLine{start, end, 10.0, thickness};
  return e;
}

// Two walls: 1 along x from the origin, 2 whose start is `gap` feet from
// 1's end; wall 1 reshaped in the session.
Model corner(double gap, double z2 = 0) {
  set_current_language(Language::Russian);
  Model m;
  m.elements[1] = wall(1, {0, 0, 0}, {10, 0, 0});
  m.elements[2] = wall(2, {10 + gap, 0, z2}, {10 + gap, 10, z2});
  m.journal.push_back(edit::ModifyWall{1, {0, 0, 0}, {10, 0, 0}, std::nullopt});
  m.revision = 2;
  m.saved_revision = 1;
  return m;
}

TEST(WallJoinHint, ChangedWallsThatMeetOthersGetTheHintOfTheirRelease) {
  struct Case {
    const char* what;
    Model model;
    bool joins;
  };
  Case cases[] = {
      {"meeting at a corner", corner(0), true},
      {"within half the thicknesses", corner(0.49), true},
      {"a gap wider than the walls", corner(0.6), false},
      {"one above the other", corner(0, 20), false},
  };
  for (Case& c : cases) EXPECT_EQ(wall_joins_changed(c.model), c.joins) << c.what;
  // Crossing in the middle, no end near the other wall: Revit joined them too.
  Model crossing = corner(0);
  crossing.elements[2] = wall(2, {5, -5, 0}, {5, 5, 0});
  EXPECT_TRUE(wall_joins_changed(crossing));
  crossing.elements[2] = wall(2, {5, 2, 0}, {5, 12, 0});
  EXPECT_FALSE(wall_joins_changed(crossing)) << "2 ft beside the wall";
  crossing.elements[2] = wall(2, {12, 0, 0}, {20, 0, 0});
  EXPECT_FALSE(wall_joins_changed(crossing)) << "in line, 2 ft beyond its end";

  Model saved = corner(0);
  saved.saved_revision = saved.revision;
  EXPECT_FALSE(wall_joins_changed(saved));
  Model moved_only = corner(0);
  moved_only.journal = {edit::SetParam{1, -1010106, "x"}};
  EXPECT_FALSE(wall_joins_changed(moved_only));
  // A copy placed against the other wall meets it.
  Model copied = corner(5);
  copied.journal = {edit::Copy{1, 0, 5 - 0.1, 0}};
  copied.elements[1].wall_line.edit().end = {5, 0, 0};
  copied.elements[2] = wall(2, {2, 5, 0}, {2, 10, 0});
  EXPECT_TRUE(wall_joins_changed(copied));

  Model r2023 = corner(0);
  r2023.rvt_version = 2023;
  EXPECT_EQ(wall_join_hint(r2023),
            "Для нативных стыков выделите стены и экспортируйте граф Dynamo "
            "через меню «Файл» → «Экспорт».");
  Model r2024 = corner(0);
  r2024.rvt_version = 2024;
  EXPECT_EQ(wall_join_hint(r2024), "Стены записаны отдельно. Проверьте нативные стыки в Revit.");
  EXPECT_FALSE(wall_join_hint(corner(0.6)));
}

TEST(WallJoinHint, ASavedMoveNeedsNoSecondHintAndItsUndoDoes) {
  // Wall 1 was read 12 ft long, running on past wall 2's foot, and was
  // shortened to end on it: a crossing became a corner.
  Model m = corner(0);
  auto base = std::make_shared<std::map<ElementId, Element>>(m.elements);
  base->at(1).wall_line.edit().end = {12, 0, 0};
  m.base = base;
  const std::array<Point3d, 2> shortened{Point3d{0, 0, 0}, Point3d{10, 0, 0}};
  const auto edit_param = [](Model& model) {
    model.journal.push_back(edit::SetParam{2, -1010106, "x"});
    ++model.revision;
  };
  struct Step {
    const char* what;
    std::function<void(Model&)> apply;
    bool hint;
  };
  const Step steps[] = {
      {"the shortening, unsaved", [](Model&) {}, true},
      {"saved", [](Model& model) { note_saved_file(model, {}); }, false},
      {"a parameter edit after the save", edit_param, false},
      {"saved again", [](Model& model) { note_saved_file(model, {}); }, false},
      {"the shortening undone: the file holds the corner",
       [](Model& model) {
         model.journal.erase(model.journal.begin());
         model.elements.at(1).wall_line.edit().end = {12, 0, 0};
         ++model.revision;
       },
       true},
  };
  for (const Step& step : steps) {
    step.apply(m);
    EXPECT_EQ(wall_joins_changed(m), step.hint) << step.what;
    if (std::string_view(step.what).starts_with("saved")) {
      // Only the wall whose axis the file now holds elsewhere is noted.
      EXPECT_EQ(m.saved_wall_axes, (std::map<ElementId, std::array<Point3d, 2>>{{1, shortened}}))
          << step.what;
      EXPECT_EQ(m.saved_revision, m.revision) << step.what;
    }
  }
  // A save whose session placed no wall notes none; no bytes have length 0
  // and the checksum 0.
  Model params = corner(0);
  params.journal = {edit::SetParam{1, -1010106, "x"}, edit::Move{2, 1, 0, 0}};
  params.saved_wall_axes[7] = shortened;
  note_saved_file(params, {});
  EXPECT_TRUE(params.saved_wall_axes.empty());
  ASSERT_TRUE(params.saved_file.has_value());
  EXPECT_EQ(params.saved_file->length, 0u);
  EXPECT_EQ(params.saved_file->crc32, 0u);
}

}  // namespace
}  // namespace dorvek
