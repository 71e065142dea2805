// Dragging an end of the one selected wall by its grip while the select
// tool waits: the release moves that end as one undo step, Escape and a
// pinned wall leave the model as it was.

#include "src/app/plan_tools/wall_end_drag.hpp"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Ft = std::array<double, 2>;
constexpr double kFt = 304.8;

struct Drag {
  test::Plan& p;
  std::array<float, 2> screen(Ft ft) const {
    return plan_model_to_screen(p.view, p.rect, {ft[0] * kFt, ft[1] * kFt});
  }
  WallEndDragOutcome frame(const WallEndDragInput& in) {
    WallEndDragOutcome out = wall_end_drag_frame(
        p.view, p.session, in, {p.model, p.tool, p.options, p.selection, p.status, p.hidden});
    p.refresh();
    return out;
  }
  WallEndDragOutcome press(Ft ft) {
    WallEndDragInput in;
    in.rect = p.rect;
    in.pointer = in.press_pos = screen(ft);
    in.pressed = true;
    return frame(in);
  }
  WallEndDragOutcome move(Ft ft, bool release = false, bool escape = false) {
    WallEndDragInput in;
    in.rect = p.rect;
    in.pointer = screen(ft);
    in.released = release;
    in.escape = escape;
    return frame(in);
  }
};

void expect_axis(const WallLine& l, Ft start, Ft end, const char* what, double tolerance = 1e-9) {
  EXPECT_NEAR(l.start[0], start[0], tolerance) << what;
  EXPECT_NEAR(l.start[1], start[1], tolerance) << what;
  EXPECT_NEAR(l.end[0], end[0], tolerance) << what;
  EXPECT_NEAR(l.end[1], end[1], tolerance) << what;
  EXPECT_EQ(l.start[2], 0) << what << ": the height stays";
  EXPECT_EQ(l.end[2], 0) << what << ": the height stays";
}

// Wall 20 runs from (0, 0) to (10, 0) ft; a second wall from (14, 3) to
// (14, 8) ft offers its axis end to the snaps.
TEST(WallEndDrag, TheReleaseMovesTheTakenEndAsOneUndoStep) {
  struct Case {
    const char* name;
    Ft grip;     // where the press lands
    Ft dragged;  // where the pointer is let go
    bool snaps;
    bool escape;  // Escape before the release
    bool pinned;
    bool changed;  // the wall after the release, when changed
    Ft start, end;
    const char* status;  // nullptr: the length reads there
  } cases[] = {
      {"the end, no snaps", {10, 0}, {12, 2}, false, false, false, true, {0, 0}, {12, 2}, nullptr},
      {"the start, no snaps",
       {0, 0},
       {-2, 1},
       false,
       false,
       false,
       true,
       {-2, 1},
       {10, 0},
       nullptr},
      {"the press 8 points off the grip",
       {10, 8 / 0.1 / kFt},
       {12, 2},
       false,
       false,
       false,
       true,
       {0, 0},
       {12, 2},
       nullptr},
      {"the end onto another wall's axis end",
       {10, 0},
       {14.1, 3.05},
       true,
       false,
       false,
       true,
       {0, 0},
       {14, 3},
       nullptr},
      {"a click on the grip, 8 points off its middle",
       {10, 8 / 0.1 / kFt},
       {10, 8 / 0.1 / kFt},
       false,
       false,
       false,
       false,
       {},
       {},
       ""},
      {"Escape lets go", {10, 0}, {12, 2}, false, true, false, false, {}, {}, ""},
      {"shorter than 50 mm", {10, 0}, {0.1, 0}, false, false, false, false, {}, {}, ""},
      {"a pinned wall's grip",
       {10, 0},
       {12, 2},
       false,
       false,
       true,
       false,
       {},
       {},
       "Стена зафиксирована (PN)."},
  };
  for (const Case& c : cases) {
    test::Plan p;
    p.tool = Tool::initial(ToolKind::Select);
    p.selection = {20};
    p.options.snaps_enabled = c.snaps;
    if (c.pinned) p.model.pinned.insert(20);
    ASSERT_TRUE(p.model.apply_edit(edit::CopyWall{20, {14, 3, 0}, {14, 8, 0}, std::nullopt}));
    p.refresh();
    const std::size_t undo = p.model.history->undo.size();
    const WallLine before = p.wall(20);
    Drag d{p};
    EXPECT_EQ(d.press(c.grip).holds, !c.pinned) << c.name;
    EXPECT_EQ(p.session.wall_end_drag.has_value(), !c.pinned) << c.name;
    const WallEndDragOutcome moving = d.move(c.dragged);
    EXPECT_EQ(moving.holds, !c.pinned) << c.name;
    if (!c.pinned) {
      EXPECT_FALSE(moving.overlay.shapes.empty()) << c.name << ": the preview";
    }
    if (c.escape) {
      EXPECT_TRUE(d.move(c.dragged, false, true).holds) << c.name;
      EXPECT_FALSE(p.session.wall_end_drag) << c.name;
    }
    // The release after Escape is the selection's again.
    EXPECT_EQ(d.move(c.dragged, true).holds, !c.pinned && !c.escape) << c.name;
    EXPECT_FALSE(p.session.wall_end_drag) << c.name;
    if (!c.changed) {
      EXPECT_EQ(p.wall(20), before) << c.name;
      EXPECT_EQ(p.model.history->undo.size(), undo) << c.name;
      EXPECT_EQ(p.status, c.status) << c.name;
      continue;
    }
    const Ft start = c.start, end = c.end;
    expect_axis(p.wall(20), start, end, c.name, 1e-6);
    EXPECT_EQ(p.model.history->undo.size(), undo + 1) << c.name;
    const double length = std::hypot(end[0] - start[0], end[1] - start[1]) * kFt;
    EXPECT_EQ(p.status, tr_format("Длина стены изменена: {0}", format_length(p.model.unit, length)))
        << c.name;
    p.model.undo();
    expect_axis(p.wall(20), {0, 0}, {10, 0}, c.name);
    p.model.redo();
    expect_axis(p.wall(20), start, end, c.name, 1e-6);
  }
}

TEST(WallEndDrag, NoGripWithoutTheOneSelectedWallUnderThePress) {
  struct Case {
    const char* name;
    Tool tool;
    std::set<std::int64_t> selection;
    Ft press;
  } cases[] = {
      {"the wall's middle", Tool::initial(ToolKind::Select), {20}, {5, 0}},
      {"10 points off the end", Tool::initial(ToolKind::Select), {20}, {10 + 10 / 0.1 / kFt, 0}},
      {"the wall and the instance", Tool::initial(ToolKind::Select), {20, 10}, {10, 0}},
      {"another tool", Tool::initial(ToolKind::Move), {20}, {10, 0}},
  };
  for (const Case& c : cases) {
    test::Plan p;
    p.tool = c.tool;
    p.selection = c.selection;
    Drag d{p};
    EXPECT_FALSE(d.press(c.press).holds) << c.name;
    EXPECT_FALSE(d.move({12, 2}, true).holds) << c.name;
    EXPECT_FALSE(p.session.wall_end_drag) << c.name;
    expect_axis(p.wall(20), {0, 0}, {10, 0}, c.name);
    EXPECT_EQ(p.status, "") << c.name;
  }
}

TEST(WallEndDrag, APointerOffTheWindowDrawsNothingAndItsReleaseLetsGo) {
  test::Plan p;
  p.tool = Tool::initial(ToolKind::Select);
  p.selection = {20};
  Drag d{p};
  ASSERT_TRUE(d.press({10, 0}).holds);
  WallEndDragInput off;
  off.rect = p.rect;
  const WallEndDragOutcome away = d.frame(off);
  EXPECT_TRUE(away.holds);
  EXPECT_TRUE(away.overlay.shapes.empty());
  ASSERT_TRUE(p.session.wall_end_drag);
  off.released = true;
  d.frame(off);
  EXPECT_FALSE(p.session.wall_end_drag);
  expect_axis(p.wall(20), {0, 0}, {10, 0}, "released off the window");
}

}  // namespace
}  // namespace dorvek
