// The mirror of a drafted wall with its doors and windows: the door's swing
// is the reflection of the old one (hinge, closed and open leaf ends), the
// leaves are built on the other hand, the original goes unless copied, one
// undo step, and every refusal leaves the model as it was. A wall a save
// wrote, given back by the file with its door, is mirrored and moved as a
// copy only (the file's wall cannot be taken out), built again from its
// layout, and keeps its length.

#include "src/model/edits/drafted_wall_mirror.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string_view>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
using Axis = std::array<double, 2>;

// A wall drawn along y = 4 ft from x = 0 to 10 ft, a door 2 ft from its
// start, a window 5 ft from it and an empty cut 8 ft from it.
struct Drafted {
  Model m = test::small_model();
  ElementId wall = 0, door = 0, window = 0;
  Drafted() {
    set_current_language(Language::Russian);
    EXPECT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
    auto span = locate_opening_span(m, 0, {2 * kMm, 4 * kMm}, 100, {900, 2100, 0}, {});
    const auto placed_door = apply_drafted_openings(m, 0, **span, {900, 2100, 0}, true, false);
    EXPECT_TRUE(placed_door) << placed_door.error();
    door = placed_door.value_or(0);
    wall = m.wall_bases.begin()->first;
    span = locate_opening_span(m, 0, {5 * kMm, 4 * kMm}, 100, {800, 1400, 800}, {});
    const auto placed_window = apply_drafted_openings(m, 0, **span, {800, 1400, 800}, false, false);
    EXPECT_TRUE(placed_window) << placed_window.error();
    window = placed_window.value_or(0);
    EXPECT_TRUE(cut_drafted_opening(m, wall, {8 * kMm, 4 * kMm}, 0, {400, 400, 900}));
  }
};

PlanPoint reflect(PlanPoint q, Axis a, Axis b) {
  const double l = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double nx = -(b[1] - a[1]) / l, ny = (b[0] - a[0]) / l;
  const double k = 2 * (nx * (q[0] - a[0] * kMm) + ny * (q[1] - a[1] * kMm));
  return {q[0] - k * nx, q[1] - k * ny};
}

TEST(DraftedWallMirror, TheDoorSwingsAsTheReflectionOfTheOld) {
  struct Case {
    const char* name;
    Axis a, b;  // ft
    bool copy;
  } cases[] = {
      {"across x = 12 ft, copied", {12, 0}, {12, 1}, true},
      {"across y = x, in place", {0, 0}, {1, 1}, false},
      {"across a slant, copied", {-3, 2}, {4, -5}, true},
  };
  for (const Case& c : cases) {
    Drafted d;
    const std::string before = test::edit_digest(d.m);
    const std::size_t steps = d.m.history->undo.size();
    const auto swings_before = door_swing_figures(d.m, 0);
    ASSERT_EQ(swings_before.size(), 1u);
    const WallLayout old = d.m.wall_bases.at(d.wall).layout;

    const auto mirrored = mirror_drafted_wall(d.m, d.wall, c.a, c.b, c.copy);
    ASSERT_TRUE(mirrored) << c.name << ": " << mirrored.error();
    ASSERT_EQ(mirrored->size(), 3u) << c.name << ": the wall, the door and the window";
    EXPECT_EQ(d.m.history->undo.size(), steps + 1) << c.name;
    const ElementId wall = (*mirrored)[0].second;
    const ElementId door = (*mirrored)[1].second;
    EXPECT_EQ((*mirrored)[1].first, d.door);
    EXPECT_EQ((*mirrored)[2].first, d.window);
    EXPECT_EQ(d.m.elements.contains(d.wall), c.copy) << c.name;
    EXPECT_EQ(d.m.elements.contains(d.door), c.copy) << c.name;
    EXPECT_EQ(d.m.element(door)->ifc, "IFCDOOR");
    EXPECT_EQ(d.m.element((*mirrored)[2].second)->ifc, "IFCWINDOW");

    // The start is the old start reflected; the openings keep their
    // distances from it and go over to the other hand.
    const WallLayout& now = d.m.wall_bases.at(wall).layout;
    for (int k = 0; k < 2; ++k) {
      const PlanPoint want = reflect({old.axis[k][0] * kMm, old.axis[k][1] * kMm}, c.a, c.b);
      EXPECT_NEAR(now.axis[k][0] * kMm, want[0], 1e-6) << c.name;
      EXPECT_NEAR(now.axis[k][1] * kMm, want[1], 1e-6) << c.name;
      EXPECT_EQ(now.axis[k][2], old.axis[k][2]);
    }
    ASSERT_EQ(now.openings.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(now.openings[k].from, old.openings[k].from) << c.name << " " << k;
      EXPECT_EQ(now.openings[k].flip, !old.openings[k].flip) << c.name << " " << k;
    }
    EXPECT_EQ(now.openings[0].leaf, door);
    EXPECT_FALSE(now.openings[2].leaf) << "an empty cut has no leaf";
    const WallLine& line = *d.m.element(wall)->wall_line;
    EXPECT_EQ(line.start, now.axis[0]);
    EXPECT_EQ(line.thickness, old.thickness);

    // The new swing is the old one reflected, point for point.
    const auto swings = door_swing_figures(d.m, 0);
    ASSERT_EQ(swings.size(), c.copy ? 2u : 1u) << c.name;
    const auto& swing = *std::find_if(swings.begin(), swings.end(), [&](const auto& s) {
      return c.copy ? s != swings_before[0] : true;
    });
    for (int k = 0; k < 3; ++k) {
      const PlanPoint want = reflect(swings_before[0][k], c.a, c.b);
      EXPECT_NEAR(swing[k][0], want[0], 1e-6) << c.name << " point " << k;
      EXPECT_NEAR(swing[k][1], want[1], 1e-6) << c.name << " point " << k;
    }

    d.m.undo();
    EXPECT_EQ(test::edit_digest(d.m), before) << c.name << ": undo restores the model";
    d.m.redo();
    EXPECT_TRUE(d.m.elements.contains(wall)) << c.name;
    EXPECT_EQ(d.m.elements.contains(d.wall), c.copy) << c.name;
  }
}

TEST(DraftedWallMirror, RefusalsLeaveTheModelAsItWas) {
  struct Case {
    const char* name;
    std::function<ElementId(Drafted&)> prepare;  // the wall to mirror
    Axis a, b;
    bool copy;
    std::string refusal;
  } cases[] = {
      {"an axis of zero length",
       [](Drafted& d) { return d.wall; },
       {2, 2},
       {2, 2},
       true,
       "Ось отражения нулевой длины: укажите вторую точку в другом месте."},
      {"a pinned wall in place",
       [](Drafted& d) {
         d.m.pinned.insert(d.wall);
         return d.wall;
       },
       {0, 0},
       {1, 0},
       false,
       "Элемент закреплён (PN)."},
      {"a pinned door in place",
       [](Drafted& d) {
         d.m.pinned.insert(d.door);
         return d.wall;
       },
       {0, 0},
       {1, 0},
       false,
       "Элемент закреплён (PN)."},
      {"a document wall",
       [](Drafted&) { return ElementId{20}; },
       {0, 0},
       {1, 0},
       true,
       "Выберите прямую стену."},
      {"a saved wall whose leaves are not known",
       [](Drafted& d) {
         d.m.wall_bases.at(d.wall).layout.openings[0].leaf.reset();
         return d.wall;
       },
       {0, 0},
       {1, 0},
       true,
       "Для сохранённой стены не подтверждены связанные окна и двери."},
      {"beyond single precision",
       [](Drafted& d) { return d.wall; },
       {1e38, 0},
       {1e38, 1},
       true,
       "Координаты смещения выходят за пределы проекта."},
  };
  for (const Case& c : cases) {
    Drafted d;
    const ElementId wall = c.prepare(d);
    const std::string before = test::edit_digest(d.m);
    const std::size_t steps = d.m.history->undo.size();
    const auto refused = mirror_drafted_wall(d.m, wall, c.a, c.b, c.copy);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), std::string(tr(c.refusal))) << c.name;
    EXPECT_EQ(test::edit_digest(d.m), before) << c.name;
    EXPECT_EQ(d.m.history->undo.size(), steps) << c.name;
  }
  // A pinned wall is still copied.
  Drafted d;
  d.m.pinned.insert(d.wall);
  EXPECT_TRUE(mirror_drafted_wall(d.m, d.wall, {0, 0}, {1, 0}, true));
}

// A wall an earlier save wrote, as the file gives it back: document wall 20
// with the layout its record holds, whose door opening names document
// element 10 as the door that fills it.
struct Saved {
  Model m = test::small_model();
  Saved() {
    set_current_language(Language::Russian);
    test::make_saved_wall_with_door(m);
  }
};

TEST(DraftedWallMirror, ASavedWallIsBuiltAgainWithItsDoorWhereTheMotionTakesIt) {
  struct Case {
    const char* name;
    PlanMotion motion;
    bool copy;
    std::array<Point3d, 2> axis;  // where the wall's axis goes
  } cases[] = {
      {"copied 3 ft up", {{0, 0}, 0, {0, 3}}, true, {{{0, 3, 0}, {10, 3, 0}}}},
      {"turned a quarter about its start, copied",
       {{0, 0}, std::numbers::pi / 2, {0, 0}},
       true,
       {{{0, 0, 0}, {0, 10, 0}}}},
  };
  for (const Case& c : cases) {
    Saved s;
    const std::string before = test::edit_digest(s.m);
    const std::size_t steps = s.m.history->undo.size();
    const auto placed = place_drafted_wall(s.m, 20, c.motion, c.copy);
    ASSERT_TRUE(placed) << c.name << ": " << placed.error();
    ASSERT_EQ(placed->size(), 2u) << c.name << ": the wall and its door";
    EXPECT_EQ((*placed)[0].first, 20);
    EXPECT_EQ((*placed)[1].first, 10);
    EXPECT_EQ(s.m.history->undo.size(), steps + 1) << c.name;
    // The file's wall and door stay beside the copy.
    EXPECT_TRUE(s.m.elements.contains(20)) << c.name;
    EXPECT_TRUE(s.m.elements.contains(10)) << c.name;

    const ElementId wall = (*placed)[0].second, door = (*placed)[1].second;
    const WallLayout& now = s.m.wall_bases.at(wall).layout;
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(now.axis[k][i], c.axis[k][i], 1e-12) << c.name;
    ASSERT_EQ(now.openings.size(), 1u);
    EXPECT_EQ(now.openings[0].from, 2);
    EXPECT_FALSE(now.openings[0].flip) << c.name << ": a rigid motion keeps the hand";
    EXPECT_EQ(now.openings[0].leaf, door);
    EXPECT_EQ(s.m.element(door)->ifc, "IFCDOOR");
    EXPECT_EQ(s.m.element(wall)->wall_line->start, c.axis[0]);
    // The door stands in its opening, 2 to 5 ft along the new axis.
    const Element& leaf = *s.m.element(door);
    const bool turned = c.motion.angle != 0;
    const double along_lo = turned ? leaf.lo[1] : leaf.lo[0];
    const double along_hi = turned ? leaf.hi[1] : leaf.hi[0];
    EXPECT_NEAR(along_lo, 2, 1e-3) << c.name;
    EXPECT_NEAR(along_hi, 5, 1e-3) << c.name;
    if (!turned) {
      EXPECT_GT(leaf.lo[1], 2.5) << c.name;
    }
    // The copy is the session's own, so the save writes its record anew.
    EXPECT_FALSE(s.m.wall_bases.at(wall).from_record);

    s.m.undo();
    EXPECT_EQ(test::edit_digest(s.m), before) << c.name << ": undo restores the model";
  }
}

TEST(DraftedWallMirror, ASavedWallWhoseDoorIsNotKnownOrThatStaysPutIsRefused) {
  constexpr std::string_view kUnknown =
      "Для сохранённой стены не подтверждены связанные окна и двери.";
  struct Case {
    const char* name;
    std::function<void(Saved&)> prepare;
    bool copy;
    std::string_view refusal;
  } cases[] = {
      {"a record written before its door's id was known",
       [](Saved& s) { s.m.wall_bases.at(20).layout.openings[0].leaf.reset(); }, true, kUnknown},
      {"a door the file no longer holds",
       [](Saved& s) { s.m.wall_bases.at(20).layout.openings[0].leaf = 999; }, true, kUnknown},
      {"an id naming no door or window",
       [](Saved& s) {
         auto base = *s.m.base;
         base.at(10).ifc = "IFCFURNISHINGELEMENT";
         s.m.base = std::make_shared<const std::map<ElementId, Element>>(std::move(base));
         s.m.elements.at(10).ifc = "IFCFURNISHINGELEMENT";
       },
       true, kUnknown},
      {"the door removed in this session",
       [](Saved& s) {
         s.m.suppressed.insert(10);
         s.m.elements.erase(10);
       },
       true, kUnknown},
      {"a pinned door in place", [](Saved& s) { s.m.pinned.insert(10); }, false,
       "Элемент закреплён (PN)."},
      // The writer cannot take the file's wall and door out of it.
      {"in place", [](Saved&) {}, false,
       "Стена, сохранённая с проёмами, перемещается, поворачивается и отражается только копией: "
       "удалить из файла Revit прежнюю стену и её двери запись не может."},
  };
  for (const Case& c : cases) {
    Saved s;
    c.prepare(s);
    const std::string before = test::edit_digest(s.m);
    const std::size_t steps = s.m.history->undo.size();
    const auto refused = place_drafted_wall(s.m, 20, {{0, 0}, 0, {0, 3}}, c.copy);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), std::string(tr(c.refusal))) << c.name;
    const auto mirrored = mirror_drafted_wall(s.m, 20, {0, 5}, {1, 5}, c.copy);
    ASSERT_FALSE(mirrored) << c.name;
    EXPECT_EQ(mirrored.error(), refused.error()) << c.name;
    EXPECT_EQ(test::edit_digest(s.m), before) << c.name;
    EXPECT_EQ(s.m.history->undo.size(), steps) << c.name;
  }
}

// The middle of an element's plan box, ft.
Axis box_middle(const Element& e) { return {(e.lo[0] + e.hi[0]) / 2, (e.lo[1] + e.hi[1]) / 2}; }

// One end of the drafted wall moved: the wall takes the new length and
// each opening keeps its distance from the end that stays, its leaf built
// there again; undo and redo bring back the wall and its leaves together.
TEST(DraftedWallEnd, TheOpeningsKeepTheirDistancesFromTheEndThatStays) {
  struct Case {
    const char* name;
    WallEnd end;
    Axis to;  // ft
  } cases[] = {
      {"the end, lengthened", WallEnd::End, {14, 4}},
      {"the end, shortened up to the last cut", WallEnd::End, {9, 4}},
      {"the start, lengthened", WallEnd::Start, {-3, 4}},
      {"the start, shortened up to the door", WallEnd::Start, {0.2, 4}},
      {"the end, turned about the start", WallEnd::End, {0, 14}},
  };
  for (const Case& c : cases) {
    Drafted d;
    const std::string before = test::edit_digest(d.m);
    const std::size_t steps = d.m.history->undo.size();
    const WallLayout old = d.m.wall_bases.at(d.wall).layout;
    const std::size_t stays = c.end == WallEnd::Start ? 1 : 0;
    const Axis fixed{old.axis[stays][0], old.axis[stays][1]};
    const auto from_fixed = [&](Axis p) { return std::hypot(p[0] - fixed[0], p[1] - fixed[1]); };
    const Axis door_before = box_middle(*d.m.element(d.door));

    const auto moved = move_drafted_wall_end(d.m, d.wall, c.end, c.to);
    ASSERT_TRUE(moved) << c.name << ": " << moved.error();
    ASSERT_EQ(moved->size(), 3u) << c.name << ": the wall, the door and the window";
    EXPECT_EQ(d.m.history->undo.size(), steps + 1) << c.name;
    EXPECT_EQ((*moved)[1].first, d.door);
    const ElementId wall = (*moved)[0].second, door = (*moved)[1].second;
    EXPECT_FALSE(d.m.elements.contains(d.wall)) << c.name;
    EXPECT_FALSE(d.m.elements.contains(d.door)) << c.name;

    const WallLayout& now = d.m.wall_bases.at(wall).layout;
    EXPECT_EQ(now.axis[stays], old.axis[stays]) << c.name;
    EXPECT_EQ(now.axis[1 - stays][0], c.to[0]) << c.name;
    EXPECT_EQ(now.axis[1 - stays][1], c.to[1]) << c.name;
    EXPECT_EQ(now.axis[1 - stays][2], old.axis[1 - stays][2]) << c.name << ": the height stays";
    const double old_length =
        std::hypot(old.axis[1][0] - old.axis[0][0], old.axis[1][1] - old.axis[0][1]);
    const double length =
        std::hypot(now.axis[1][0] - now.axis[0][0], now.axis[1][1] - now.axis[0][1]);
    ASSERT_EQ(now.openings.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const WallOpening &was = old.openings[k], &is = now.openings[k];
      const double shift = c.end == WallEnd::Start ? length - old_length : 0;
      EXPECT_NEAR(is.from, was.from + shift, 1e-12) << c.name << " " << k;
      EXPECT_NEAR(is.to - is.from, was.to - was.from, 1e-12) << c.name << " " << k;
      EXPECT_EQ(is.bottom, was.bottom);
      EXPECT_EQ(is.flip, was.flip) << c.name << ": the hand stays";
    }
    EXPECT_EQ(now.openings[0].leaf, door);
    const WallLine& line = *d.m.element(wall)->wall_line;
    EXPECT_EQ(line.start, now.axis[0]) << c.name;
    EXPECT_EQ(line.end, now.axis[1]) << c.name;
    // The door stands as far from the end that stays as it did.
    const Element& leaf = *d.m.element(door);
    EXPECT_EQ(leaf.ifc, "IFCDOOR");
    EXPECT_NEAR(from_fixed(box_middle(leaf)), from_fixed(door_before), 1e-4) << c.name;
    if (c.to[1] == 4) {
      EXPECT_NEAR(box_middle(leaf)[0], door_before[0], 1e-4) << c.name;
      EXPECT_NEAR(box_middle(leaf)[1], door_before[1], 1e-4) << c.name;
    }

    d.m.undo();
    EXPECT_EQ(test::edit_digest(d.m), before) << c.name << ": undo restores the model";
    EXPECT_EQ(d.m.wall_bases.at(d.wall).layout, old) << c.name;
    d.m.redo();
    EXPECT_TRUE(d.m.elements.contains(wall)) << c.name;
    EXPECT_TRUE(d.m.elements.contains(door)) << c.name;
    EXPECT_FALSE(d.m.elements.contains(d.wall)) << c.name;
    EXPECT_FALSE(d.m.elements.contains(d.door)) << c.name;
    EXPECT_EQ(d.m.element(wall)->wall_line->end, now.axis[1]) << c.name;
  }
}

TEST(DraftedWallEnd, AnOpeningPushedToAnEndIsRefusedAndTheModelStays) {
  constexpr std::string_view kAtTheEnd =
      "Стена не изменена: проём оказался бы у её торца или за ним. Сдвиньте проём или оставьте "
      "стену длиннее.";
  struct Case {
    const char* name;
    std::function<ElementId(Drafted&)> prepare;  // the wall
    WallEnd end;
    Axis to;
    std::string_view refusal;
  } cases[] = {
      // The cut runs to 8.656 ft, 0.25 ft from the end at the least.
      {"the end onto the last cut",
       [](Drafted& d) { return d.wall; },
       WallEnd::End,
       {8.8, 4},
       kAtTheEnd},
      {"the end past every opening",
       [](Drafted& d) { return d.wall; },
       WallEnd::End,
       {1, 4},
       kAtTheEnd},
      {"the end over the start",
       [](Drafted& d) { return d.wall; },
       WallEnd::End,
       {-6, 4},
       kAtTheEnd},
      // The door starts 0.524 ft from the start.
      {"the start onto the door",
       [](Drafted& d) { return d.wall; },
       WallEnd::Start,
       {0.4, 4},
       kAtTheEnd},
      {"the start beyond single precision",
       [](Drafted& d) { return d.wall; },
       WallEnd::Start,
       {-1e39, 4},
       "Координаты смещения выходят за пределы проекта."},
      {"a pinned door",
       [](Drafted& d) {
         d.m.pinned.insert(d.door);
         return d.wall;
       },
       WallEnd::End,
       {12, 4},
       "Элемент закреплён (PN)."},
      {"a saved wall whose leaves are not known",
       [](Drafted& d) {
         d.m.wall_bases.at(d.wall).layout.openings[0].leaf.reset();
         return d.wall;
       },
       WallEnd::End,
       {12, 4},
       "Для сохранённой стены не подтверждены связанные окна и двери."},
      {"a wall without drafted openings",
       [](Drafted&) { return ElementId{20}; },
       WallEnd::End,
       {12, 0},
       "Выберите прямую стену."},
  };
  for (const Case& c : cases) {
    Drafted d;
    const ElementId wall = c.prepare(d);
    const std::string before = test::edit_digest(d.m);
    const std::size_t steps = d.m.history->undo.size();
    const auto refused = move_drafted_wall_end(d.m, wall, c.end, c.to);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), std::string(tr(c.refusal))) << c.name;
    EXPECT_EQ(test::edit_digest(d.m), before) << c.name;
    EXPECT_EQ(d.m.history->undo.size(), steps) << c.name;
  }
}

// A wall a save wrote is the file's shape, which the save rewrites in
// place only within its old extent: its length does not change, whichever
// end moves.
TEST(DraftedWallEnd, ASavedWallKeepsItsLength) {
  for (const auto& [end, to] :
       {std::pair{WallEnd::End, Axis{14, 0}}, std::pair{WallEnd::Start, Axis{2, 0}}}) {
    Saved s;
    const std::string before = test::edit_digest(s.m);
    const auto refused = move_drafted_wall_end(s.m, 20, end, to);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              std::string(tr("Длину стены, сохранённой с проёмами, изменить нельзя: её форму в "
                             "файле Revit можно переписать только в прежних габаритах.")));
    EXPECT_EQ(test::edit_digest(s.m), before);
  }
}

}  // namespace
}  // namespace dorvek
