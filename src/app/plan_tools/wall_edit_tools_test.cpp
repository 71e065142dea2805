/*
 * Drives the offset, split, trim and align tools by clicks, hovers and Escape on a small plan,
 * then reads back the status line, the wall axes, the tool and the undo history. No `Plan`
 * outlives its test or table case, so one edit cannot colour the next. Extra walls go into the
 * model first, then the tool is started with `Tool::initial` and clicked: once for offset and
 * split, twice for trim and align. Most checks watch wall 20, from (0, 0) to (10, 0) ft, and
 * `other_wall()` finds the wall added beside it. The distance function is tested directly, without
 * a plan.
 */
#include "src/app/plan_tools/wall_edit_tools.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using test::Plan;
// Millimetres in a foot. Clicks and stored wall axes are in feet, while tool options, grids and
// detail lines are in millimetres, so 1000 mm reads as 1000 / 304.8 ≈ 3.281 ft on an axis.
constexpr double kFt = 304.8;

// `axis` is start x, start y, end x, end y in feet. The order matters: a wall in the right place
// but with its ends swapped fails. Heights are not compared.
void expect_axis(const WallLine& l, std::array<double, 4> axis, const char* what,
                 double tolerance = 1e-9) {
  EXPECT_NEAR(l.start[0], axis[0], tolerance) << what;
  EXPECT_NEAR(l.start[1], axis[1], tolerance) << what;
  EXPECT_NEAR(l.end[0], axis[2], tolerance) << what;
  EXPECT_NEAR(l.end[1], axis[3], tolerance) << what;
}

// The pointer only chooses the side. At y = 1 or y = -1 ft the wall still goes the full 1000 mm,
// to about 3.281 or -3.281 ft. On the axis there is no side to read, so the wall's direction
// decides: wall 20 runs along +x and its left is +y.
TEST(WallEditTools, OffsetGoesToThePointersSideByTheSetDistance) {
  struct Case {
    const char* name;
    std::array<double, 2> pointer_ft;
    bool copy;
    double offset_ft;  // along +y
  } cases[] = {
      {"above, moved", {5, 1}, false, 1000 / kFt},
      {"below, moved", {5, -1}, false, -1000 / kFt},
      {"on the axis goes left of its direction", {5, 0}, false, 1000 / kFt},
      {"below, copied", {5, -1}, true, -1000 / kFt},
  };
  for (const Case& c : cases) {
    Plan p;
    p.options.offset_copy = c.copy;
    p.tool = Tool::initial(ToolKind::OffsetWall);
    // Taken just before the click, so the later `undo + 1` means one click is one undo step, for a
    // move and a copy alike.
    const std::size_t undo = p.model.history->undo.size();
    p.click_ft(c.pointer_ft);
    EXPECT_EQ(p.status, "Смещение на 1000 мм выполнено.") << c.name;
    EXPECT_EQ(p.tool.kind, ToolKind::OffsetWall) << c.name << ": the tool stays";
    EXPECT_EQ(p.model.history->undo.size(), undo + 1) << c.name;
    if (c.copy) {
      // With copying on, wall 20 must not move and the offset axis belongs to a new wall; without
      // it, wall 20 itself takes that axis and no second wall may appear.
      expect_axis(p.wall(20), {0, 0, 10, 0}, c.name);
      ASSERT_TRUE(p.other_wall()) << c.name;
      expect_axis(p.wall(*p.other_wall()), {0, c.offset_ft, 10, c.offset_ft}, c.name);
    } else {
      EXPECT_FALSE(p.other_wall()) << c.name;
      expect_axis(p.wall(20), {0, c.offset_ft, 10, c.offset_ft}, c.name);
    }
  }
}

// A refused click may change only the status line: the model's digest and the kind of tool must be
// the same afterwards. A null `status` marks refusals worded by the model, where it is enough that
// some text is shown.
TEST(WallEditTools, RefusalsLeaveTheModelAsItWas) {
  struct Case {
    const char* name;
    ToolKind kind;
    std::function<void(Plan&)> setup;
    std::vector<std::array<double, 2>> clicks_ft;
    const char* status;
  } cases[] = {
      {"offset of no distance",
       ToolKind::OffsetWall,
       [](Plan& p) { p.options.offset_mm = 0; },
       {{5, 1}},
       "Введите положительное расстояние смещения."},
      {"offset of NaN",
       ToolKind::OffsetWall,
       [](Plan& p) { p.options.offset_mm = std::nan(""); },
       {{5, 1}},
       "Введите положительное расстояние смещения."},
      {"offset far from walls",
       ToolKind::OffsetWall,
       [](Plan&) {},
       {{5, -20}},
       "Щёлкните рядом с прямой стеной."},
      {"offset of a pinned wall",
       ToolKind::OffsetWall,
       [](Plan& p) {
         // The pin matters only when the wall itself would move, so copying is switched off along
         // with it.
         p.model.pinned.insert(20);
         p.options.offset_copy = false;
       },
       {{5, 1}},
       nullptr},
      {"split off the wall",
       ToolKind::SplitWall,
       [](Plan&) {},
       {{5, 3}},
       "Щёлкните по прямой стене в точке разделения."},
      {"split as long as the wall",
       ToolKind::SplitWall,
       [](Plan& p) {
         // The distance equals the wall's length exactly, 10 ft = 3048 mm. That would leave a
         // second segment of zero length, so equality is refused too.
         p.options.split_from_nearest_end = true;
         p.options.split_distance_mm = 10 * kFt;
       },
       {{3, 0}},
       "Введите расстояние разделения меньше длины стены."},
      {"split just past the end", ToolKind::SplitWall, [](Plan&) {}, {{10.1, 0}}, nullptr},
      {"trim of no wall",
       ToolKind::TrimToCorner,
       [](Plan&) {},
       {{5, -20}},
       "Выберите первую прямую стену."},
      {"trim of a wall with itself",
       ToolKind::TrimToCorner,
       [](Plan&) {},
       {{2, 0}, {8, 0}},
       "Выберите другую прямую стену."},
      {"trim of parallel walls",
       ToolKind::TrimToCorner,
       [](Plan& p) {
         // A parallel wall 4 ft above wall 20, so that both picks find a wall and the refusal
         // comes from the missing intersection. A failed ASSERT here leaves only the lambda; the
         // case itself runs on.
         ASSERT_TRUE(p.model.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
       },
       {{2, 0}, {2, 4}},
       "Стены параллельны — угол построить нельзя."},
      {"trim of a pinned wall",
       ToolKind::TrimToCorner,
       [](Plan& p) { p.model.pinned.insert(20); },
       {{2, 0}},
       "Стена зафиксирована (PN)."},
      {"align to nothing",
       ToolKind::Align,
       [](Plan&) {},
       {{5, -20}},
       "Выберите опорную прямую стену, ось или линию детализации."},
      {"align of nothing",
       ToolKind::Align,
       [](Plan&) {},
       {{5, 0}, {5, -20}},
       "Укажите элемент для выравнивания."},
      {"align of a pinned instance",
       ToolKind::Align,
       [](Plan& p) { p.model.pinned.insert(10); },
       {{5, 0}, {5, 5}},
       "Элемент зафиксирован (PN)."},
  };
  for (const Case& c : cases) {
    Plan p;
    c.setup(p);
    p.refresh();
    // Taken after the setup, so the pins and walls it adds belong to the state that must be kept.
    const std::string before = test::edit_digest(p.model);
    p.tool = Tool::initial(c.kind);
    // Only the status after the last click is compared. Where a case has two clicks, its expected
    // text belongs to the second phase, so the first pick has to succeed.
    for (const auto& at : c.clicks_ft) p.click_ft(at);
    if (c.status)
      EXPECT_EQ(p.status, c.status) << c.name;
    else
      EXPECT_FALSE(p.status.empty()) << c.name << ": the model's refusal is shown";
    EXPECT_EQ(test::edit_digest(p.model), before) << c.name;
    EXPECT_EQ(p.tool.kind, c.kind) << c.name;
  }
}

// With the set distance in use, the pointer only picks the end to measure from: at x = 2 the start
// is nearer and the cut falls at 1200 / 304.8 ≈ 3.937 ft, at x = 8 the end is nearer and it falls
// at 10 - 3.937 ≈ 6.063 ft. Otherwise the pointer is dropped square onto the axis, (4, 0.1) to x =
// 4.
TEST(WallEditTools, SplitCutsWhereThePointerIsOrAtTheSetDistance) {
  struct Case {
    const char* name;
    bool from_end;
    std::array<double, 2> pointer_ft;
    double cut_ft;
    double tolerance;  // the pointer comes through screen points of 32 bits
  } cases[] = {
      {"at the pointer's foot", false, {4, 0.1}, 4, 1e-5},
      {"1200 mm from the nearer start", true, {2, 0}, 1200 / kFt, 1e-9},
      {"1200 mm from the nearer end", true, {8, 0}, 10 - 1200 / kFt, 1e-9},
  };
  for (const Case& c : cases) {
    Plan p;
    p.options.split_from_nearest_end = c.from_end;
    // Set in the first case as well, where it must be ignored: a cut at 3.937 ft instead of 4
    // would be far outside the 1e-5 tolerance.
    p.options.split_distance_mm = 1200;
    p.tool = Tool::initial(ToolKind::SplitWall);
    p.click_ft(c.pointer_ft);
    ASSERT_TRUE(p.other_wall()) << c.name << ": " << p.status;
    // The part at the start keeps the id 20; the part at the end is the new wall.
    expect_axis(p.wall(20), {0, 0, c.cut_ft, 0}, c.name, c.tolerance);
    expect_axis(p.wall(*p.other_wall()), {c.cut_ft, 0, 10, 0}, c.name, c.tolerance);
    // The lengths in the message come from the cut actually stored, which may differ slightly from
    // `cut_ft` after the trip through screen points, so the expected text is built from the stored
    // end.
    const double cut = p.wall(20).end[0];
    EXPECT_EQ(p.status, tr_format("Стена разделена на два сегмента ({0} + {1}).",
                                  format_length(p.model.unit, cut * kFt),
                                  format_length(p.model.unit, (10 - cut) * kFt)))
        << c.name;
    EXPECT_EQ(p.tool.kind, ToolKind::SplitWall);
    p.model.undo();
    EXPECT_FALSE(p.other_wall()) << c.name << ": one undo restores the wall";
  }
}

TEST(WallEditTools, TrimKeepsThePickedPartsAndMeetsInTheCorner) {
  Plan p;
  // A wall standing below wall 20 and stopping short of it: the corner is
  // at (5, 0), past its end and inside wall 20.
  ASSERT_TRUE(p.model.apply_edit(edit::CopyWall{20, {5, -8, 0}, {5, -3, 0}, std::nullopt}));
  p.refresh();
  const std::int64_t down = *p.other_wall();
  p.tool = Tool::initial(ToolKind::TrimToCorner);
  EXPECT_EQ(plan_tool_prompt(p.tool), "Укажите первую стену (оставляемую часть).");
  p.click_ft({2, 0});  // wall 20's left part stays
  EXPECT_EQ(p.status, "Укажите оставляемую часть второй стены.");
  EXPECT_EQ(plan_tool_prompt(p.tool),
            "Укажите вторую стену (оставляемую часть) для соединения углом.");
  // Counted between the two picks, so the single step checked below belongs to the second click,
  // although that click changes two walls.
  const std::size_t undo = p.model.history->undo.size();
  p.click_ft({5, -6});
  EXPECT_EQ(p.status, "Стены соединены в угол.");
  EXPECT_EQ(p.model.history->undo.size(), undo + 1) << "both walls in one step";
  expect_axis(p.wall(20), {0, 0, 5, 0}, "the first wall's end moved in");
  expect_axis(p.wall(down), {5, -8, 5, 0}, "the second wall's end moved out");
  EXPECT_EQ(plan_tool_prompt(p.tool), "Укажите первую стену (оставляемую часть).");
  // Again: nothing left to do.
  const std::string before = test::edit_digest(p.model);
  // Both points still lie on the trimmed walls, which now cover x = 0 to 5 and y = -8 to 0, so the
  // picks succeed and the tool finds the corner already made.
  p.click_ft({2, 0});
  p.click_ft({5, -6});
  EXPECT_EQ(p.status, "Стены уже соединены в угол.");
  EXPECT_EQ(test::edit_digest(p.model), before);
}

// The corner is at x = 5 and the pick at x = 8, so the part from 5 to 10 is kept and the start
// moves instead of the end.
TEST(WallEditTools, TrimPickedBeyondTheCornerKeepsThatSide) {
  Plan p;
  ASSERT_TRUE(p.model.apply_edit(edit::CopyWall{20, {5, -8, 0}, {5, -3, 0}, std::nullopt}));
  p.refresh();
  const std::int64_t down = *p.other_wall();
  p.tool = Tool::initial(ToolKind::TrimToCorner);
  p.click_ft({8, 0});  // wall 20's right part stays: its start moves
  p.click_ft({5, -6});
  EXPECT_EQ(p.status, "Стены соединены в угол.");
  expect_axis(p.wall(20), {5, 0, 10, 0}, "the start moved to the corner");
  expect_axis(p.wall(down), {5, -8, 5, 0}, "extended");
}

TEST(WallEditTools, AlignPutsAnElementOrAWallOntoTheReference) {
  {
    // An instance onto a grid line of the level at y = 1000 mm.
    Plan p;
    // Grid points are in millimetres: the line lies at y ≈ 3.281 ft, clear of wall 20, so the
    // first click takes the grid and not the wall.
    p.model.grids.push_back({0, {-1000, 1000}, {4000, 1000}, "A"});
    p.tool = Tool::initial(ToolKind::Align);
    p.click_ft({0, 1000 / kFt});
    EXPECT_EQ(p.status, "Опорная ось «A» задана. Укажите элемент для выравнивания.");
    EXPECT_EQ(plan_tool_prompt(p.tool), "Укажите элемент или стену для выравнивания.");
    p.click_ft({5, 5});
    EXPECT_EQ(p.status, "Элемент выровнен.");
    EXPECT_NEAR((*p.model.element(10)->insert)[0], 5, 1e-9);
    EXPECT_NEAR((*p.model.element(10)->insert)[1], 1000 / kFt, 1e-9);
    EXPECT_EQ(p.tool, Tool::initial(ToolKind::Align)) << "back to the first phase";
  }
  {
    // Wall 20 onto a line parallel to it that runs the other way: it moves
    // across and keeps its start and end where they were along it.
    Plan p;
    // Drawn from right to left, against wall 20. If the wall took over the reference's direction,
    // its start and end would come out swapped.
    p.model.detail_lines.push_back({0, {4000, 1000}, {-1000, 1000}});
    p.tool = Tool::initial(ToolKind::Align);
    p.click_ft({0, 1000 / kFt});
    EXPECT_EQ(p.status, "Опорная линия задана. Укажите элемент или стену для выравнивания.");
    p.click_ft({8, 0});
    EXPECT_EQ(p.status, "Стена выровнена по опорной линии.");
    expect_axis(p.wall(20), {0, 1000 / kFt, 10, 1000 / kFt}, "reversed reference");
  }
  {
    // Onto a line at 45°: turned parallel to it about the foot of its
    // midpoint, its length kept.
    Plan p;
    p.model.detail_lines.push_back({0, {1000, 1000}, {2500, 2500}});
    p.tool = Tool::initial(ToolKind::Align);
    p.click_ft({2000 / kFt, 2000 / kFt});
    // Without a reference taken, the next click would pick wall 20 as the reference instead of
    // moving it.
    ASSERT_EQ(p.tool.phase, 1) << p.status;
    p.click_ft({8, 0});
    // The midpoint (5, 0) has its foot on the line y = x at (2.5, 2.5). Half the length, 5 ft,
    // laid along 45° is 5 / √2 ≈ 3.536 in x and in y, so the axis runs from about (-1.036, -1.036)
    // to (6.036, 6.036). The foot lies before the drawn line's start at 3.281 ft, so the reference
    // counts as endless.
    const double h = 5 / std::sqrt(2.0);
    expect_axis(p.wall(20), {2.5 - h, 2.5 - h, 2.5 + h, 2.5 + h}, "slanted reference");
  }
}

TEST(WallEditTools, EscapeAtEachPhaseReturnsToSelectionUnchanged) {
  for (const ToolKind kind :
       {ToolKind::OffsetWall, ToolKind::SplitWall, ToolKind::TrimToCorner, ToolKind::Align}) {
    for (int phase = 0; phase < 2; ++phase) {
      Plan p;
      p.model.grids.push_back({0, {-1000, 1000}, {4000, 1000}, "A"});
      const std::string before = test::edit_digest(p.model);
      p.tool = Tool::initial(kind);
      const bool two_phases = kind == ToolKind::TrimToCorner || kind == ToolKind::Align;
      if (phase == 1) {
        // Offset and split finish in one click and have no second phase to escape from.
        if (!two_phases) continue;
        // On wall 20, which serves trim as its first wall and align as its reference.
        p.click_ft({2, 0});
        ASSERT_EQ(p.tool.phase, 1) << p.status;
      }
      p.hover_ft({4, 0});
      EXPECT_TRUE(p.escape().escaped);
      EXPECT_EQ(p.tool.kind, ToolKind::Select) << static_cast<int>(kind) << " " << phase;
      EXPECT_EQ(test::edit_digest(p.model), before);
      // The picks are kept in the session, apart from the tool, so going back to selection has to
      // clear them as well.
      EXPECT_FALSE(p.session.wall_edit.first_wall);
      EXPECT_FALSE(p.session.wall_edit.reference);
    }
  }
}

TEST(WallEditTools, PreviewsShowTheOffsetWallAndTheCut) {
  Plan p;
  p.tool = Tool::initial(ToolKind::OffsetWall);
  // A band (a filled polygon) above the wall where the offset would go.
  const PlanToolOutcome offset = p.hover_ft({5, 1});
  bool band = false;
  // The height on screen of the offset axis, 1000 mm above wall 20. The band's corners lie to
  // either side of that axis, hence the margin of 10 points below.
  const float y_band = plan_model_to_screen(p.view, p.rect, {0, 1000})[1];
  for (const OverlayShape& s : offset.overlay.shapes)
    if (s.kind == OverlayShape::Kind::Polygon)
      for (const glm::vec2& v : s.points) band |= std::abs(v.y - y_band) < 10;
  EXPECT_TRUE(band);
  // Over the wall with the split tool: the two lengths of the cut.
  p.tool = Tool::initial(ToolKind::SplitWall);
  const PlanToolOutcome split = p.hover_ft({4, 0});
  // The label gives the part from the wall's start first: 4 ft, then the remaining 6 ft.
  bool label = false;
  for (const OverlayShape& s : split.overlay.shapes)
    label |= s.kind == OverlayShape::Kind::Text &&
             s.text == format_length(p.model.unit, 4 * kFt) + " + " +
                           format_length(p.model.unit, 6 * kFt);
  EXPECT_TRUE(label);
  // Nothing over empty space, and nothing changed by hovering.
  EXPECT_TRUE(p.hover_ft({5, -20}).overlay.shapes.size() < split.overlay.shapes.size());
  EXPECT_FALSE(p.other_wall());
}

// The axis is 10 long and the thickness 1, so the body reaches 0.5 to each side and stops square
// at the ends. The point (13, 4) is 3 past the end and 4 across: 4 - 0.5 = 3.5 gives hypot(3, 3.5)
// ≈ 4.61 from the body and hypot(3, 4) = 5 from the axis.
TEST(WallEditTools, WallBodyDistanceMeasuresPastTheEnds) {
  struct Case {
    std::array<double, 2> p;
    double body, axis;
  } cases[] = {
      {{5, 0.2}, 0, 0.2},  // inside the body
      {{5, 2}, 1.5, 2},    // beside it
      {{13, 0}, 3, 3},     // past the end, on the axis line
      {{13, 4}, std::hypot(3, 3.5), 5},
  };
  for (const Case& c : cases) {
    const WallBodyDistance d = wall_body_distance({0, 0}, {10, 0}, 1, c.p);
    EXPECT_NEAR(d.body, c.body, 1e-12) << c.p[0] << " " << c.p[1];
    EXPECT_NEAR(d.axis, c.axis, 1e-12) << c.p[0] << " " << c.p[1];
  }
  // A zero-length axis measures from its start.
  EXPECT_NEAR(wall_body_distance({1, 1}, {1, 1}, 0, {4, 5}).axis, 5, 1e-12);
}

}  // namespace
}  // namespace dorvek
