// Moving, turning and copying elements the editor authored: every mesh
// part, the wall line and the insertion point move together; an arc wall
// keeps its arc through every placement and its copies get arcs of their
// own; several elements move as one undo step or not at all.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/arc_geometry.hpp"
#include "src/model/edits/arc_wall_store.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/element_placement.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

using test::edit_digest;
using test::small_model;

constexpr double kMm = 304.8;
constexpr std::array<std::uint8_t, 4> kGrey{90, 90, 90, 255};

Element two_part_wall() {
  Element e(-1'000'000'000'000, {MeshPlacement{0}, MeshPlacement{1}});
  e.parts.edit()[1].transform[9] = 4;  // the second part 4 ft along x
  e.wall_line = WallLine{{1, 0, 0}, {5, 0, 0}, 9, 0.5};
  e.insert = std::array<double, 4>{1, 0, 0, 0.25};
  return e;
}

TEST(ElementPlacement, EveryPartAndTheWallLineTurnAndMove) {
  Element e = two_part_wall();
  const Element same = e;
  ASSERT_TRUE(move_about_insertion_point(e, 0, {0, 0, 0}));
  EXPECT_EQ(e, same);

  // A quarter turn about the insertion point (1, 0), then 2 ft up in y.
  ASSERT_TRUE(move_about_insertion_point(e, std::numbers::pi / 2, {0, 2, 0.5}));
  for (const MeshPlacement& part : e.parts) {
    EXPECT_NEAR(part.transform[0], 0, 1e-12);  // x axis (1, 0, 0) becomes (0, 1, 0)
    EXPECT_NEAR(part.transform[1], 1, 1e-12);
    EXPECT_NEAR(part.transform[11], 0.5, 1e-12);
  }
  EXPECT_NEAR(e.parts[0].transform[9], 1, 1e-12);  // (0, 0) is (-1, 0) from the centre
  EXPECT_NEAR(e.parts[0].transform[10], 1, 1e-12);
  EXPECT_NEAR(e.parts[1].transform[9], 1, 1e-12);  // (4, 0) is (3, 0) from it
  EXPECT_NEAR(e.parts[1].transform[10], 5, 1e-12);
  EXPECT_NEAR(e.wall_line->start[0], 1, 1e-12);
  EXPECT_NEAR(e.wall_line->start[1], 2, 1e-12);
  EXPECT_NEAR(e.wall_line->end[1], 6, 1e-12);
  EXPECT_NEAR(e.wall_line->end[2], 0.5, 1e-12);
  EXPECT_EQ(e.insert, (std::array<double, 4>{1, 2, 0.5, 0.25 + std::numbers::pi / 2}));
  // Two turns add up.
  ASSERT_TRUE(move_about_insertion_point(e, 0.5, {0, 0, 0}));
  EXPECT_DOUBLE_EQ((*e.insert)[3], 0.25 + std::numbers::pi / 2 + 0.5);

  set_current_language(Language::Russian);
  Element bare(-1'000'000'000'001, {MeshPlacement{0}});
  const Element kept = bare;
  const auto refused = move_about_insertion_point(bare, 1, {1, 1, 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Элемент не имеет точки вставки");
  EXPECT_EQ(bare, kept);
}

TEST(AuthoredEdits, CommandsOnAuthoredElementsFollowTheirRules) {
  set_current_language(Language::Russian);
  Model m = small_model();
  const ElementId box =
      *m.add_box_element("IFCBUILDINGELEMENTPROXY", "Box", 0, {0, 0}, {1000, 1000}, 0, 500, kGrey);
  m.pinned.insert(box);
  const auto apply = [&](const EditCommand& command) {
    return apply_custom_element_edit(m, command).value();
  };
  EXPECT_EQ(apply(edit::Move{box, 1, 0, 0}).error(), "Элемент закреплён.");
  EXPECT_TRUE(apply(edit::Copy{box, 5, 0, 0}));
  EXPECT_TRUE(apply(edit::SetParam{box, -1010106, std::string("pinned, still noted")}));
  EXPECT_EQ(apply(edit::SetParam{kFirstCustomElementId - 50, -1010106, std::string("x")}).error(),
            "Нет элемента проекта");
  m.pinned.erase(box);
  ASSERT_TRUE(m.remove_session_element(box));
  EXPECT_EQ(apply(edit::Move{box, 1, 0, 0}).error(), "Элемент удалён");
  // Not ours: other commands, and ids of the document or of journal copies.
  EXPECT_FALSE(apply_custom_element_edit(m, edit::Rename{box, "x"}));
  EXPECT_FALSE(apply_custom_element_edit(m, edit::Move{-5, 1, 0, 0}));
}

// An arc wall through (0, 0), (5000, 5000), (10000, 0) mm.
ElementId semicircle(Model& m) {
  return *m.add_arc_wall(0, {0, 0}, {5000, 5000}, {10000, 0}, 3000, 200);
}

// Every chord vertex of the wall's mesh, in plan mm, lies within the wall's
// half thickness of the circle through the arc's points, to 0.5 mm.
void expect_on_circle(const Model& m, ElementId id, const ArcWall& arc) {
  const auto circle = arc_from_three_points(arc.points_mm[0], arc.points_mm[2], arc.points_mm[1]);
  ASSERT_TRUE(circle);
  const Element& e = m.elements.at(id);
  const auto& mesh = *m.mesh(e.parts.at(0).mesh_index);
  const auto& t = e.parts[0].transform;
  for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3) {
    const double x = (t[0] * mesh.positions[v] + t[3] * mesh.positions[v + 1] + t[9]) * kMm;
    const double y = (t[1] * mesh.positions[v] + t[4] * mesh.positions[v + 1] + t[10]) * kMm;
    const double off =
        std::abs(std::hypot(x - circle->centre[0], y - circle->centre[1]) - circle->radius);
    EXPECT_NEAR(off, arc.width_mm / 2, 0.5) << v / 3;
  }
}

TEST(ArcWallStore, TheArcFollowsEveryPlacement) {
  set_current_language(Language::Russian);
  Model m = small_model();
  const ElementId id = semicircle(m);
  const ArcWall drawn = *arc_wall_arc(m, id);
  EXPECT_EQ(drawn.points_mm[1], (PlanPoint{5000, 5000}));
  expect_on_circle(m, id, drawn);

  // Moved 1 ft along x: every point 304.8 mm further.
  ASSERT_TRUE(m.apply_edit(edit::Move{id, 1, 0, 0}));
  ArcWall moved = *arc_wall_arc(m, id);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(moved.points_mm[k][0], drawn.points_mm[k][0] + kMm, 1e-9);
    EXPECT_NEAR(moved.points_mm[k][1], drawn.points_mm[k][1], 1e-9);
  }
  expect_on_circle(m, id, moved);
  // A quarter turn about the insertion point (the start, now at 304.8 mm).
  ASSERT_TRUE(m.apply_edit(edit::Rotate{id, std::numbers::pi / 2}));
  const ArcWall turned = *arc_wall_arc(m, id);
  EXPECT_NEAR(turned.points_mm[2][0], kMm, 1e-6);
  EXPECT_NEAR(turned.points_mm[2][1], 10000, 1e-6);
  expect_on_circle(m, id, turned);
  // The record itself stays as drawn.
  EXPECT_EQ(m.arc_walls.at(id).arc.points_mm, drawn.points_mm);

  // A copy has an arc of its own, under a key of its own.
  const std::size_t before = m.custom_elements.size();
  ASSERT_TRUE(m.apply_edit(edit::Copy{id, 0, 10, 0}));
  ASSERT_EQ(m.custom_elements.size(), before + 1);
  const ElementId copy = m.custom_elements.back().element.id;
  const auto copied = arc_wall_arc(m, copy);
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->ifc_key, turned.ifc_key);
  EXPECT_NEAR(copied->points_mm[2][1], 10000 + 10 * kMm, 1e-6);
  expect_on_circle(m, copy, *copied);
  EXPECT_TRUE(has_arc_walls(m));
  EXPECT_FALSE(arc_wall_arc(m, 20));
}

TEST(ArcWallStore, PlacementAndValidity) {
  ArcWall arc{{{{0, 0}, {1000, 1000}, {2000, 0}}}, 0, 3000, 200, 7};
  const std::array<double, 4> at{1, 2, 0, 0.5};
  EXPECT_EQ(arc_wall_at_placement(arc, at, at), arc);
  // A quarter turn about the stored origin (1 ft, 2 ft).
  const auto turned = arc_wall_at_placement(arc, at, {1, 2, 1, 0.5 + std::numbers::pi / 2});
  ASSERT_TRUE(turned);
  // The end (2000, 0) lies (1695.2, -609.6) mm from it and turns to (609.6, 1695.2).
  EXPECT_NEAR(turned->points_mm[2][0], 3 * kMm, 1e-9);
  EXPECT_NEAR(turned->points_mm[2][1], 2000 + kMm, 1e-9);
  EXPECT_NEAR(turned->base_mm, kMm, 1e-9);
  for (const auto& broken :
       {ArcWall{arc.points_mm, 0, 3000, 200, 0}, ArcWall{arc.points_mm, 0, 3000, 0, 7},
        ArcWall{arc.points_mm, 0, 3000, 2000, 7}})
    EXPECT_FALSE(arc_wall_at_placement(broken, at, at));
}

TEST(ArcWallStore, ACopyInTheJournalFollowsItsSourcesRecord) {
  Model m = small_model();
  m.arc_walls.emplace(10,
                      PlacedArcWall{ArcWall{{{{0, 0}, {1000, 1000}, {2000, 0}}}, 0, 3000, 200, 99},
                                    std::array<double, 4>{5, 5, 0, 0}});
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 1, 0, 0}));  // -1
  ASSERT_TRUE(m.apply_edit(edit::Copy{-1, 1, 0, 0}));  // -2, a copy of the copy
  EXPECT_EQ(arc_wall_record(m, -2)->arc.ifc_key, 99);
  EXPECT_FALSE(arc_wall_record(m, -3));
  EXPECT_FALSE(arc_wall_record(m, 20));
}

TEST(MoveCustomElements, AllOrNothingAndOneUndoStep) {
  set_current_language(Language::Russian);
  Model m = small_model();
  std::vector<ElementId> ids;
  for (int k = 0; k < 3; ++k)
    ids.push_back(*m.add_box_element("IFCBUILDINGELEMENTPROXY", "Box", 0, {k * 2000.0, 0},
                                     {k * 2000.0 + 1000, 1000}, 0, 500, kGrey));
  // Authored elements are pinned in the session only (the regeneration
  // forgets it): set again after each undo below.
  m.pinned.insert(ids[2]);
  const std::string before = edit_digest(m);
  const auto refused = move_custom_element(m, ids, 1, 0, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Элемент закреплён (PN).");
  EXPECT_EQ(edit_digest(m), before);
  EXPECT_EQ(move_custom_element(m, ids, 1e39, 0, false).error(),
            "Координаты смещения выходят за пределы проекта.");
  EXPECT_EQ(move_custom_element(m, {ids[0], kFirstCustomElementId - 99}, 1, 0, false).error(),
            "Связанный элемент окна или двери отсутствует.");

  const auto copies = move_custom_element(m, ids, 0, 3, true);
  ASSERT_TRUE(copies) << copies.error();
  ASSERT_EQ(copies->size(), 3u);
  EXPECT_EQ((*copies)[1], (*copies)[0] - 1);
  EXPECT_EQ((*copies)[2], (*copies)[0] - 2);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(m.elements.at((*copies)[k]).lo[1], m.elements.at(ids[k]).lo[1] + 3, 1e-6);
  m.undo();
  m.pinned.insert(ids[2]);
  EXPECT_EQ(edit_digest(m), before);

  m.pinned.erase(ids[2]);
  const std::string unpinned = edit_digest(m);
  const auto moved = move_custom_element(m, ids, 0, 3, false);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, ids);
  m.undo();
  EXPECT_EQ(edit_digest(m), unpinned);
}

// A drafted wall is rebuilt from its layout at every regeneration: moved,
// its layout goes along, so the next regeneration leaves it where it was
// put; a copy takes a layout of its own; one undo takes either back.
TEST(MoveCustomElements, ADraftedWallsLayoutGoesWithTheWallAndItsCopy) {
  set_current_language(Language::Russian);
  Model m = small_model();
  const ElementId drawn = *m.add_box_element("IFCWALL", "Wall", 0, {0, -0.25 * kMm},
                                             {20 * kMm, 0.25 * kMm}, 0, 10 * kMm, kGrey);
  m.elements.at(drawn).wall_line = WallLine{{0, 0, 0}, {20, 0, 0}, 10, 0.5};
  m.custom_elements.back().element.wall_line = m.elements.at(drawn).wall_line;
  const auto cut = cut_drafted_opening(m, drawn, {5 * kMm, 0}, 0, {900, 2100, 0});
  ASSERT_TRUE(cut) << cut.error();
  const ElementId wall = *cut;
  ASSERT_TRUE(m.wall_bases.contains(wall));
  const std::string before = edit_digest(m);
  const double lo = m.elements.at(wall).lo[1];

  ASSERT_TRUE(move_custom_element(m, {wall}, 0, 3, false));
  EXPECT_DOUBLE_EQ(m.wall_bases.at(wall).layout.axis[0][1], 3);
  m.regenerate_wall_geometry();
  EXPECT_NEAR(m.elements.at(wall).lo[1], lo + 3, 1e-6);
  m.undo();
  EXPECT_EQ(edit_digest(m), before);

  const auto copy = move_custom_element(m, {wall}, 0, 3, true);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(m.wall_bases.contains(copy->front()));
  EXPECT_DOUBLE_EQ(m.wall_bases.at(copy->front()).layout.axis[1][1], 3);
  EXPECT_EQ(m.wall_bases.at(copy->front()).layout.openings, m.wall_bases.at(wall).layout.openings);
  m.regenerate_wall_geometry();
  EXPECT_NEAR(m.elements.at(copy->front()).lo[1], lo + 3, 1e-6);
  m.undo();
  EXPECT_FALSE(m.wall_bases.contains(copy->front()));
  EXPECT_EQ(edit_digest(m), before);
}

}  // namespace
}  // namespace dorvek
