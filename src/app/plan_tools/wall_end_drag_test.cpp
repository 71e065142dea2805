// Dragging an end of the one selected wall by its grip while the select
// tool waits: the release moves that end as one undo step (a wall's doors
// with it), Escape and a pinned wall leave the model as it was.

#include "src/app/plan_tools/wall_end_drag.hpp"

#include <cmath>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/app/plan_tools/selection_marks.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Ft = std::array<double, 2>;
using quelmar::kMillimetresPerFoot;

struct Drag {
  test::Plan& p;
  std::array<float, 2> screen(Ft ft) const {
    return plan_model_to_screen(p.view, p.rect,
                                {ft[0] * kMillimetresPerFoot, ft[1] * kMillimetresPerFoot});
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
       {10, 8 / 0.1 / kMillimetresPerFoot},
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
       {10, 8 / 0.1 / kMillimetresPerFoot},
       {10, 8 / 0.1 / kMillimetresPerFoot},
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
    const double length = std::hypot(end[0] - start[0], end[1] - start[1]) * kMillimetresPerFoot;
    EXPECT_EQ(p.status, tr_format("Длина стены изменена: {0}", format_length(p.model.unit, length)))
        << c.name;
    p.model.undo();
    expect_axis(p.wall(20), {0, 0}, {10, 0}, c.name);
    p.model.redo();
    expect_axis(p.wall(20), start, end, c.name, 1e-6);
  }
}

// The drafted wall of `test::add_drafted_wall` (y = 4 ft from x = 0 to
// 10 ft, a door 900 mm wide centred 3 ft from its start, a 600 mm cut 7 ft
// from it) dragged by a grip: the door stays where it was from the end that
// does not move, the selection follows the wall built anew, one undo step
// brings both back; an opening pushed to the end, or a pinned door, leaves
// the model as it was.
TEST(WallEndDrag, AWallWithADoorKeepsItWhereItWasFromTheOtherEnd) {
  constexpr const char* kAtTheEnd =
      "Стена не изменена: проём оказался бы у её торца или за ним. Сдвиньте проём или оставьте "
      "стену длиннее.";
  struct Case {
    const char* name;
    Ft grip, dragged;
    bool pin_door;
    const char* refusal;  // nullptr: the wall takes the new length
  } cases[] = {
      {"the end, lengthened", {10, 4}, {13, 4}, false, nullptr},
      {"the end, turned a quarter about the start", {10, 4}, {0, 13}, false, nullptr},
      {"the start, lengthened", {0, 4}, {-2, 4}, false, nullptr},
      {"the start, shortened", {0, 4}, {1, 4}, false, nullptr},
      {"the end onto the cut", {10, 4}, {7.5, 4}, false, kAtTheEnd},
      {"a pinned door", {10, 4}, {13, 4}, true, "Дверь или окно этой стены зафиксированы (PN)."},
  };
  for (const Case& c : cases) {
    test::Plan p;
    const test::DraftedWallIds drafted = test::add_drafted_wall(p.model);
    p.tool = Tool::initial(ToolKind::Select);
    p.selection = {drafted.wall};
    if (c.pin_door) p.model.pinned.insert(drafted.door);
    p.refresh();
    const std::size_t undo = p.model.history->undo.size();
    const Element door = *p.model.element(drafted.door);
    const Ft fixed = c.grip[0] == 0 ? Ft{10, 4} : Ft{0, 4};
    // The door's box turns with the wall about the fixed end (a quarter
    // turn turns the box itself).
    const auto from_fixed = [&](const Element& e) {
      return std::hypot((e.lo[0] + e.hi[0]) / 2 - fixed[0], (e.lo[1] + e.hi[1]) / 2 - fixed[1]);
    };
    // Grips that do not drag are drawn red.
    CanvasOverlay grips;
    paint_selected_wall_dimension(grips, p.model, p.tool, p.selection, p.view, p.rect);
    ASSERT_FALSE(grips.shapes.empty()) << c.name;
    EXPECT_EQ(grips.shapes[0].fill,
              c.pin_door ? (Rgba8{200, 60, 60, 255}) : (Rgba8{255, 255, 255, 255}))
        << c.name;
    Drag d{p};
    EXPECT_EQ(d.press(c.grip).holds, !c.pin_door) << c.name;
    d.move(c.dragged);
    d.move(c.dragged, true);
    EXPECT_FALSE(p.session.wall_end_drag) << c.name;
    if (c.refusal) {
      EXPECT_EQ(p.status, tr(c.refusal)) << c.name;
      EXPECT_EQ(p.model.history->undo.size(), undo) << c.name;
      EXPECT_EQ(p.selection, std::set<std::int64_t>{drafted.wall}) << c.name;
      expect_axis(p.wall(drafted.wall), {0, 4}, {10, 4}, c.name);
      EXPECT_EQ(p.model.element(drafted.door)->lo, door.lo) << c.name;
      continue;
    }
    ASSERT_EQ(p.selection.size(), 1u) << c.name;
    const std::int64_t wall = *p.selection.begin();
    EXPECT_NE(wall, drafted.wall) << c.name << ": the wall is built anew";
    EXPECT_FALSE(p.model.elements.contains(drafted.wall)) << c.name;
    EXPECT_EQ(p.model.history->undo.size(), undo + 1) << c.name;
    const Ft start = c.grip[0] == 0 ? c.dragged : Ft{0, 4};
    const Ft end = c.grip[0] == 0 ? Ft{10, 4} : c.dragged;
    expect_axis(p.wall(wall), start, end, c.name, 1e-6);
    const double length = std::hypot(end[0] - start[0], end[1] - start[1]) * kMillimetresPerFoot;
    EXPECT_EQ(p.status, tr_format("Длина стены изменена: {0}", format_length(p.model.unit, length)))
        << c.name;
    const auto& openings = p.model.wall_bases.at(wall).layout.openings;
    ASSERT_EQ(openings.size(), 2u) << c.name;
    ASSERT_TRUE(openings[0].leaf) << c.name;
    const Element* leaf = p.model.element(*openings[0].leaf);
    ASSERT_TRUE(leaf) << c.name;
    EXPECT_NEAR(from_fixed(*leaf), from_fixed(door), 1e-4) << c.name;
    EXPECT_TRUE(selected_wall(p.model, p.tool, p.selection)) << c.name << ": its grips show";

    p.model.undo();
    expect_axis(p.wall(drafted.wall), {0, 4}, {10, 4}, c.name);
    EXPECT_EQ(p.model.element(drafted.door)->lo, door.lo) << c.name;
    EXPECT_FALSE(p.model.elements.contains(wall)) << c.name;
    p.model.redo();
    expect_axis(p.wall(wall), start, end, c.name, 1e-6);
    EXPECT_FALSE(p.model.elements.contains(drafted.door)) << c.name;
    EXPECT_NEAR(from_fixed(*p.model.element(*openings[0].leaf)), from_fixed(door), 1e-4) << c.name;
  }
}

// A wall an earlier save wrote with a door, as the file gives it back: no
// line of its own, its layout's axis from (0, 0) to (10, 0) ft. The plan
// shows its length with red grips, and a press on one says why it does not
// drag.
TEST(WallEndDrag, AWallSavedWithADoorShowsWhyItsGripsDoNotDrag) {
  test::Plan p;
  test::make_saved_wall_with_door(p.model, false);
  ASSERT_FALSE(p.model.element(20)->wall_line);
  p.tool = Tool::initial(ToolKind::Select);
  p.selection = {20};
  p.refresh();
  CanvasOverlay grips;
  paint_selected_wall_dimension(grips, p.model, p.tool, p.selection, p.view, p.rect);
  ASSERT_GE(grips.shapes.size(), 2u);
  const Drag d{p};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(grips.shapes[k].fill, (Rgba8{200, 60, 60, 255})) << k;
    const auto at = d.screen(k == 0 ? Ft{0, 0} : Ft{10, 0});
    EXPECT_NEAR(grips.shapes[k].points[0].x, at[0], 1e-3) << k;
    EXPECT_NEAR(grips.shapes[k].points[0].y, at[1], 1e-3) << k;
  }
  const std::string before = test::edit_digest(p.model);
  Drag drag{p};
  EXPECT_FALSE(drag.press({10, 0}).holds);
  EXPECT_FALSE(drag.move({12, 0}, true).holds);
  EXPECT_EQ(p.status, tr("Длину стены, сохранённой с проёмами, изменить нельзя: её форму в файле "
                         "Revit можно переписать только в прежних габаритах."));
  EXPECT_EQ(test::edit_digest(p.model), before);
}

// A native wall cut by a door or window of the document: its openings are
// Revit's, which the axis edit cannot move with it, so the release shows
// that edit's refusal and the wall stays.
TEST(WallEndDrag, ANativeWallWithOpeningsKeepsTheAxisEditsRefusal) {
  test::Plan p;
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*p.model.catalog.geometry);
  geometry->infos[20].native_wall_has_cutout = true;
  p.model.catalog.geometry = geometry;
  p.tool = Tool::initial(ToolKind::Select);
  p.selection = {20};
  const std::size_t undo = p.model.history->undo.size();
  Drag d{p};
  ASSERT_TRUE(d.press({10, 0}).holds);
  d.move({12, 0});
  d.move({12, 0}, true);
  EXPECT_EQ(p.status, tr("Прямое редактирование оси требует стены без проёмов и нестандартных "
                         "примыканий. Геометрия стены сохранена."));
  expect_axis(p.wall(20), {0, 0}, {10, 0}, "the hosting wall");
  EXPECT_EQ(p.model.history->undo.size(), undo);
}

TEST(WallEndDrag, NoGripWithoutTheOneSelectedWallUnderThePress) {
  struct Case {
    const char* name;
    Tool tool;
    std::set<std::int64_t> selection;
    Ft press;
  } cases[] = {
      {"the wall's middle", Tool::initial(ToolKind::Select), {20}, {5, 0}},
      {"10 points off the end",
       Tool::initial(ToolKind::Select),
       {20},
       {10 + 10 / 0.1 / kMillimetresPerFoot, 0}},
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
