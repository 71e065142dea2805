// Drafted openings in walls the editor owns: which walls take them, the
// checks an opening must pass, the replacement of a wall drawn since
// opening, doors and windows with their leaves, the offset of such a wall
// with its leaves, and one undo step for each.

#include "src/model/edits/drafted_openings.hpp"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/project_info/model_group.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/drafted_walls.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/opening_leaves.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/wall_offset.hpp"

namespace dorvek {
namespace {

using test::edit_digest;
using test::small_model;

// Exercises drafted openings end to end on a small in-memory model: a wall is copied into it,
// openings are cut or placed by plan point, and the resulting layout, mesh, names and undo history
// are read back. Plan points and opening sizes are in millimetres while the model, its layouts and
// levels are in feet, so 304.8 converts throughout. An edit digest taken before a call shows that
// a refusal or an undo left the model as it was. The last tests work on hand-built layouts or move
// a finished wall together with its leaves.
constexpr double kMm = 304.8;

// The small model with a wall drawn since opening: a copy of wall 20 along
// y = 4 ft from x = 0 to 10 ft (id -1), 9 ft high and 0.5 ft thick.
Model model_with_drawn_wall() {
  Model m = small_model();
  // Element names and error texts are compared with Russian literals, so the language has to be
  // set before anything is cut.
  set_current_language(Language::Russian);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed copy is recorded
  // here and the calling test runs on.
  EXPECT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
  return m;
}

// Reads the first part only and throws if the element or its part is absent. Positions come as
// stored, without the part's transform, which does not matter for closure or volume when the part
// is only shifted.
const quelmar::GeometryMesh& mesh_of(const Model& m, ElementId id) {
  return *m.mesh(m.elements.at(id).parts.at(0).mesh_index);
}

using Corner = std::tuple<float, float, float>;

// Every edge meets exactly one edge running the other way.
bool closed(const quelmar::GeometryMesh& mesh) {
  // Counts directed edges by corner position, not by vertex index, so faces with their own copies
  // of a vertex still match. The floats must be equal to the last bit: corners that nearly meet
  // count as a gap.
  std::map<std::pair<Corner, Corner>, int> edges;
  const auto at = [&](std::uint32_t v) {
    return Corner{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
  };
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k)
      ++edges[{at(mesh.indices[t + k]), at(mesh.indices[t + (k + 1) % 3])}];
  // A count above one means two triangles run along an edge the same way; a missing reverse means
  // a hole. An empty mesh passes, which is why the volume is checked beside this.
  for (const auto& [edge, count] : edges)
    if (count != 1 || edges.find({edge.second, edge.first}) == edges.end()) return false;
  return true;
}

// Sums a · (b × c) over the triangles, six times the signed volume of the tetrahedron each forms
// with the origin. The sum is the true volume only for a closed mesh, and positive only if its
// faces wind outwards. The products are taken in double to keep float rounding out of the total.
double volume(const quelmar::GeometryMesh& mesh) {
  double six = 0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const float* a = &mesh.positions[3 * mesh.indices[t]];
    const float* b = &mesh.positions[3 * mesh.indices[t + 1]];
    const float* c = &mesh.positions[3 * mesh.indices[t + 2]];
    six += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
           double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
           double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
  }
  return six / 6;
}

// The point x ft along the drawn wall, in plan millimetres.
PlanPoint along(double x) { return {x * kMm, 4 * kMm}; }

TEST(DraftedOpenings, AWallDrawnSinceOpeningIsReplacedByAnAuthoredWall) {
  Model m = model_with_drawn_wall();
  // Taken after the wall is drawn, so the undo below has to bring back the drawn wall and not the
  // bare small model.
  const std::string before = edit_digest(m);
  const std::size_t steps = m.history->undo.size();
  // The size is width, height and sill in millimetres, centred on the point: 1000 mm about 5 ft
  // starts at 5 - 1.640 = 3.360 ft. The drawn wall's id is gone afterwards, so later calls must
  // use the id returned here.
  const auto wall = cut_drafted_opening(m, -1, along(5), 0, {1000, 2000, 500});
  ASSERT_TRUE(wall) << wall.error();
  EXPECT_TRUE(is_authored_element_id(*wall));
  EXPECT_FALSE(m.elements.contains(-1));
  EXPECT_EQ(m.history->undo.size(), steps + 1);
  const Element& e = m.elements.at(*wall);
  EXPECT_EQ(e.ifc, "IFCWALL");
  EXPECT_TRUE(e.name.ends_with(" · с проёмом")) << e.name;
  const WallLayoutRecord& entry = m.wall_bases.at(*wall);
  ASSERT_EQ(entry.layout.openings.size(), 1u);
  const WallOpening& o = entry.layout.openings[0];
  EXPECT_TRUE(o.empty);
  EXPECT_NEAR(o.from, 5 - 500 / kMm, 1e-12);
  EXPECT_NEAR(o.top - o.bottom, 2000 / kMm, 1e-12);
  EXPECT_NEAR(o.bottom, 500 / kMm, 1e-12);
  // The wall less its opening, closed.
  const auto& mesh = mesh_of(m, *wall);
  EXPECT_TRUE(closed(mesh));
  // 45 cubic feet of wall less 3.281 × 6.562 × 0.5 = 10.764 leaves 34.236. The tolerance is wide
  // because mesh positions are single precision.
  EXPECT_NEAR(volume(mesh), 10 * 0.5 * 9 - (1000 / kMm) * (2000 / kMm) * 0.5, 1e-4);

  m.undo();
  EXPECT_TRUE(m.elements.contains(-1));
  EXPECT_FALSE(m.elements.contains(*wall));
  EXPECT_EQ(edit_digest(m), before);
  // Redo has to restore the wall under the same id, or ids held by later steps would point at
  // nothing.
  m.redo();
  EXPECT_TRUE(m.elements.contains(*wall));
  EXPECT_FALSE(m.elements.contains(-1));
}

TEST(DraftedOpenings, DoorsAndWindowsGetLeavesAndOneUndoStepEach) {
  Model m = model_with_drawn_wall();
  auto span = locate_opening_span(m, 0, along(2.5), 100, {900, 2100, 0}, {});
  // Two layers are checked: the outer one says the search itself succeeded, the inner one that a
  // wall was found within reach.
  ASSERT_TRUE(span && *span);
  EXPECT_EQ((*span)->wall, -1);
  EXPECT_NEAR((*span)->thickness_mm, 0.5 * kMm, 1e-9);
  // The last two flags are door or window, and flipped. The id returned is that of the leaf, not
  // the wall, so the replacement wall is read from the wall records below.
  const auto door = apply_drafted_openings(m, 0, **span, {900, 2100, 0}, true, false);
  ASSERT_TRUE(door) << door.error();
  EXPECT_EQ(m.elements.at(*door).ifc, "IFCDOOR");
  EXPECT_EQ(m.elements.at(*door).name, "Дверь 900 × 2100 мм");
  ASSERT_EQ(m.wall_bases.size(), 1u);
  const ElementId wall = m.wall_bases.begin()->first;
  EXPECT_TRUE(m.elements.at(wall).name.ends_with(" · с проёмами"));
  EXPECT_EQ(m.wall_bases.at(wall).layout.openings.at(0).leaf, *door);

  // The second goes into the same wall, in place.
  const std::string one_door = edit_digest(m);
  const std::size_t steps = m.history->undo.size();
  span = locate_opening_span(m, 0, along(7), 100, {1200, 1400, 800}, {});
  ASSERT_TRUE(span && *span);
  EXPECT_EQ((*span)->wall, wall);
  const auto window = apply_drafted_openings(m, 0, **span, {1200, 1400, 800}, false, false);
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(m.elements.at(*window).ifc, "IFCWINDOW");
  EXPECT_EQ(m.history->undo.size(), steps + 1);
  ASSERT_EQ(m.wall_bases.at(wall).layout.openings.size(), 2u);
  const auto& mesh = mesh_of(m, wall);
  EXPECT_TRUE(closed(mesh));
  // Door and window take 1.89 and 1.68 square metres, together 38.427 square feet of the 90, which
  // leaves 25.786 cubic feet. The door starts at the wall's base, so the mesh must also close
  // around a notch in its lower edge.
  EXPECT_NEAR(volume(mesh), 0.5 * (10 * 9 - (900 * 2100 + 1200 * 1400) / (kMm * kMm)), 1e-4);
  m.undo();
  EXPECT_FALSE(m.elements.contains(*window));
  EXPECT_EQ(m.wall_bases.at(wall).layout.openings.size(), 1u);
  EXPECT_EQ(edit_digest(m), one_door);
}

TEST(DraftedOpenings, RefusalsLeaveTheModelAsItWas) {
  Model m = model_with_drawn_wall();
  // This cut spans 309.6 to 909.6 mm along the wall; the overlap and spacing cases below are
  // measured from it.
  ASSERT_TRUE(cut_drafted_opening(m, -1, along(2), 0, {600, 1000, 0}));
  const ElementId wall = m.wall_bases.begin()->first;
  const double nan = std::nan("");
  struct Case {
    const char* name;
    ElementId wall;
    PlanPoint point;
    double level;
    OpeningSize size;
    const char* error;
  };
  // Each case is meant to break one rule. The wall is 3048 mm long and 2743.2 mm high, so 3100 mm
  // is too wide and a 2000 mm opening on a 1000 mm sill is too tall. The last case starts at 910.6
  // mm, which leaves a strip only 1 mm wide.
  const Case cases[] = {
      {"a native wall of the document without a record",
       20,
       {5 * kMm, 0},
       0,
       {600, 1000, 0},
       "Геометрический вырез доступен для новой прямой стены или доступной стены с проёмами "
       "DORVEK."},
      {"wider than the wall",
       wall,
       along(5),
       0,
       {3100, 1000, 0},
       "Проём слишком близко к торцу стены."},
      {"within the end margin",
       wall,
       along(0.4),
       0,
       {200, 1000, 0},
       "Проём слишком близко к торцу стены."},
      {"above the top",
       wall,
       along(7),
       0,
       {600, 2000, 1000},
       "Проём выше стены. Уменьшите высоту или отметку низа."},
      {"overlapping", wall, along(2.5), 0, {600, 1000, 0}, "Проём пересекает другой проём."},
      {"NaN width",
       wall,
       along(7),
       0,
       {nan, 1000, 0},
       "Проверьте ширину, высоту и отметку проёма."},
      {"infinite height",
       wall,
       along(7),
       0,
       {600, INFINITY, 0},
       "Проверьте ширину, высоту и отметку проёма."},
      {"narrower than 100 mm",
       wall,
       along(7),
       0,
       {99, 1000, 0},
       "Проверьте ширину, высоту и отметку проёма."},
      {"negative sill",
       wall,
       along(7),
       0,
       {600, 1000, -1},
       "Проверьте ширину, высоту и отметку проёма."},
      {"3 mm below the base",
       wall,
       along(7),
       -3 / kMm,
       {600, 1000, 0},
       "Низ проёма ниже основания стены. Увеличьте отметку проёма."},
      {"1 mm below the top",
       wall,
       along(7),
       0,
       {600, 9 * kMm - 1, 0},
       "Проём выше стены. Уменьшите высоту или отметку низа."},
      {"1 mm beside another",
       wall,
       {(2 * kMm + 300 + 1 + 300), 4 * kMm},
       0,
       {600, 1000, 0},
       "Проём пересекает другой проём."},
  };
  const std::string before = edit_digest(m);
  for (const Case& c : cases) {
    const auto cut = cut_drafted_opening(m, c.wall, c.point, c.level, c.size);
    // Stops the test on an unexpected success, since reading the error of a result that holds a
    // value is undefined.
    ASSERT_FALSE(cut) << c.name;
    EXPECT_EQ(cut.error(), c.error) << c.name;
    EXPECT_EQ(edit_digest(m), before) << c.name;
  }
  // The edges of those: 3 mm beside, 1 mm below the base, 3 mm below the top.
  EXPECT_TRUE(
      cut_drafted_opening(m, wall, {(2 * kMm + 300 + 3 + 300), 4 * kMm}, 0, {600, 1000, 0}));
  const auto low = cut_drafted_opening(m, wall, along(8), -1 / kMm, {300, 1000, 0});
  ASSERT_TRUE(low) << low.error();
  // Compared exactly: a bottom within the tolerance is set to the base itself and not kept 1 mm
  // below it.
  EXPECT_EQ(m.wall_bases.at(wall).layout.openings.back().bottom, 0.0);
  EXPECT_TRUE(cut_drafted_opening(m, wall, along(6), 0, {300, 9 * kMm - 1200 - 3, 1200}));

  // A pinned wall, or one in a model group in force, takes none: refused
  // with the same text, the model as it was.
  const std::string not_ours =
      "Геометрический вырез доступен для новой прямой стены или доступной стены с проёмами "
      "DORVEK.";
  // The pin is set directly, not through an edit, so the digest is taken after it and covers the
  // refused cut alone. The 200 mm cut at 9 ft would touch no other opening.
  m.pinned.insert(wall);
  EXPECT_FALSE(drafted_layout_of(m, wall));
  const std::string pinned = edit_digest(m);
  EXPECT_EQ(cut_drafted_opening(m, wall, along(9), 0, {200, 1000, 0}).error(), not_ours);
  EXPECT_EQ(edit_digest(m), pinned);
  // The pin is lifted first, so that the group alone causes the next refusal.
  m.pinned.erase(wall);
  m.groups.push_back(quelmar::ModelGroup{90, "G", 91, 1, {wall}, std::nullopt, false, false});
  const std::string grouped = edit_digest(m);
  EXPECT_EQ(cut_drafted_opening(m, wall, along(9), 0, {200, 1000, 0}).error(), not_ours);
  EXPECT_EQ(edit_digest(m), grouped);
}

TEST(DraftedOpenings, TheSixtyFifthOpeningIsRefused) {
  Model m = small_model();
  set_current_language(Language::Russian);
  // A long wall drawn since opening: 64 openings of 150 mm, 250 mm apart.
  ASSERT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {60, 4, 0}, std::nullopt}));
  // The first cut replaces the drawn wall, so each pass hands on the id the last one returned.
  ElementId wall = -1;
  for (int k = 0; k < 64; ++k) {
    // Centres lie 0.8 ft or 243.84 mm apart, which leaves 93.84 mm of wall between openings; the
    // last is at 51.4 ft.
    const auto cut =
        cut_drafted_opening(m, wall, {(1 + k * 0.8) * kMm, 4 * kMm}, 0, {150, 500, 100});
    ASSERT_TRUE(cut) << k << ": " << cut.error();
    wall = *cut;
  }
  const std::string before = edit_digest(m);
  // At 58 ft the 60 ft wall is still free and the opening clears its end, so only the count can
  // refuse it.
  const auto refused = cut_drafted_opening(m, wall, {58 * kMm, 4 * kMm}, 0, {150, 500, 100});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "На этой стене уже 64 геометрических проёма.");
  EXPECT_EQ(edit_digest(m), before);
}

TEST(DraftedOpenings, AlongAWallTheDragGivesAtLeastTheMinimumSize) {
  Model m = model_with_drawn_wall();
  // The drag covers 0.2 ft, about 61 mm, and is widened to 200 mm about its middle at 5 ft; its
  // second point lies off the axis and is projected onto it. The height of 200 becomes 300 and the
  // sill of -5 becomes 0, where a direct cut refuses a negative sill.
  const auto wall = add_opening_along_wall(m, 0, along(4.9), {5.1 * kMm, 4.05 * kMm}, 200, -5, {});
  ASSERT_TRUE(wall) << wall.error();
  const WallOpening& o = m.wall_bases.at(*wall).layout.openings.at(0);
  EXPECT_NEAR((o.to - o.from) * kMm, 200, 1e-9);
  EXPECT_NEAR((o.from + o.to) / 2, 5, 1e-9);
  EXPECT_NEAR((o.top - o.bottom) * kMm, 300, 1e-9);
  EXPECT_EQ(o.bottom, 0.0);
  const auto nowhere = add_opening_along_wall(m, 0, {0, 40 * kMm}, {500, 40 * kMm}, 2000, 0, {});
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "Укажите проём вдоль прямой стены на текущем плане.");
  // The wall skipped is not found either.
  EXPECT_FALSE(add_opening_along_wall(m, 0, along(6.9), along(7.1), 2000, 0, {*wall}));
}

TEST(DraftedOpenings, TheNearestWallWinsAndTiesGoToTheSmallerId) {
  Model m = small_model();
  ASSERT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));  // -1
  ASSERT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 6, 0}, {10, 6, 0}, std::nullopt}));  // -2
  const auto span = [&](double y) {
    return locate_opening_span(m, 0, {5 * kMm, y * kMm}, 400, {600, 1000, 0}, {});
  };
  // Both walls are 1 ft away, within the 400 mm reach, and -2 is the smaller id.
  EXPECT_EQ((*span(5))->wall, -2);  // the same distance from both
  EXPECT_EQ((*span(5.2))->wall, -2);
  EXPECT_EQ((*span(4.8))->wall, -1);
  // The nearest wall is 3 ft or 914 mm away. That is an empty result, not an error.
  EXPECT_FALSE(*span(9));
  EXPECT_EQ((*span(5.2))->foot_mm, (PlanPoint{5 * kMm, 6 * kMm}));
}

// Boxes of a leaf: twelve triangles each.
std::size_t leaf_boxes(const WallLayout& wall, WallOpening o) {
  return opening_leaf_mesh(wall, o).indices.size() / 36;
}

TEST(DraftedOpenings, LeafPiecesFollowTheirSizes) {
  WallLayout wall;
  wall.axis = {{{0, 0, 0}, {20, 0, 0}}};
  wall.thickness = 0.5;
  wall.height = 10;
  const auto opening = [](double width_mm, double height_mm, bool door) {
    WallOpening o;
    o.from = 2;
    o.to = 2 + width_mm / kMm;
    o.bottom = door ? 0 : 3;
    o.top = o.bottom + height_mm / kMm;
    o.is_door = door;
    return o;
  };
  // Frame (4), sill, glass; a mullion above 850 mm; a transom above 1100.
  EXPECT_EQ(leaf_boxes(wall, opening(850, 1000, false)), 6u);
  // Only the width passes its limit here, which adds the mullion to the six boxes; the next line
  // adds the transom as well.
  EXPECT_EQ(leaf_boxes(wall, opening(900, 1000, false)), 7u);
  EXPECT_EQ(leaf_boxes(wall, opening(900, 1200, false)), 8u);
  // Jambs, head, threshold, leaf and two handles of two boxes each; a door
  // too narrow for a leaf keeps its frame alone.
  EXPECT_EQ(leaf_boxes(wall, opening(900, 2100, true)), 9u);
  EXPECT_EQ(leaf_boxes(wall, opening(120, 2100, true)), 4u);
}

TEST(DraftedOpenings, DoorSwingsLieOnTheLeafSide) {
  Model m = model_with_drawn_wall();
  auto span = locate_opening_span(m, 0, along(3), 100, {900, 2100, 0}, {});
  ASSERT_TRUE(span && *span);
  ASSERT_TRUE(apply_drafted_openings(m, 0, **span, {900, 2100, 0}, true, true));
  const auto figures = door_swing_figures(m, 0);
  ASSERT_EQ(figures.size(), 1u);
  // The leaf runs from 464.4 to 1364.4 mm along the wall, and half the thickness is 76.2 mm. The
  // figure's points are the hinge, the closed leaf end and the open leaf end.
  const double from = 3 * kMm - 450, to = 3 * kMm + 450, half = 0.25 * kMm;
  // Flipped: on the right of the axis (towards -y).
  EXPECT_NEAR(figures[0][0][0], from, 1e-6);
  EXPECT_NEAR(figures[0][0][1], 4 * kMm - half, 1e-6);
  EXPECT_NEAR(figures[0][1][0], to, 1e-6);
  // The open end stands one leaf width, 900 mm, out from the wall's face at y = 1143 mm, so at 243
  // mm.
  EXPECT_NEAR(figures[0][2][1], 4 * kMm - (to - from) - half, 1e-6);
  EXPECT_TRUE(door_swing_figures(m, 1).empty());  // level 2 lies 10 ft higher
}

TEST(DraftedOpenings, AnOffsetMovesTheWallItsLeavesAndLayoutInOneStep) {
  Model m = model_with_drawn_wall();
  auto span = locate_opening_span(m, 0, along(3), 100, {900, 2100, 0}, {});
  const ElementId door = *apply_drafted_openings(m, 0, **span, {900, 2100, 0}, true, false);
  const ElementId wall = m.wall_bases.begin()->first;
  ASSERT_TRUE(cut_drafted_opening(m, wall, along(7), 0, {600, 600, 900}));
  const std::string before = edit_digest(m);
  const auto placed = [&](ElementId id) {
    const auto& mesh = mesh_of(m, id);
    // Entries 9 to 11 are the translation. Adding it makes the result the same whether a move
    // rewrites the vertices or the transform; rotation is not applied, so this suits unrotated
    // parts only.
    const auto& t = m.elements.at(id).parts.at(0).transform;
    std::vector<double> out;
    for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3) {
      out.push_back(mesh.positions[v] + t[9]);
      out.push_back(mesh.positions[v + 1] + t[10]);
      out.push_back(mesh.positions[v + 2] + t[11]);
    }
    return out;
  };
  const std::vector<double> door_placed = placed(door);

  const std::size_t steps = m.history->undo.size();
  const auto moved = offset_wall(m, wall, 0, 2, false);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, wall);
  EXPECT_EQ(m.history->undo.size(), steps + 1);
  // The position is held in the layout, the wall line and the bounding box, and all three must
  // move together. The box starts at 6 - 0.25 = 5.75 ft.
  EXPECT_EQ(m.wall_bases.at(wall).layout.axis[0], (Point3d{0, 6, 0}));
  EXPECT_EQ(m.elements.at(wall).wall_line->start, (Point3d{0, 6, 0}));
  EXPECT_NEAR(m.elements.at(wall).lo[1], 5.75, 1e-6);
  const std::vector<double> door_after = placed(door);
  ASSERT_EQ(door_after.size(), door_placed.size());
  // Positions are flattened as x, y, z, so index 1 of each three is y, the only one that shifts.
  for (std::size_t k = 0; k < door_after.size(); ++k)
    EXPECT_NEAR(door_after[k] - door_placed[k], k % 3 == 1 ? 2.0 : 0.0, 1e-5) << k;
  m.undo();
  EXPECT_EQ(edit_digest(m), before);
  EXPECT_EQ(m.wall_bases.at(wall).layout.axis[0], (Point3d{0, 4, 0}));

  // A copy gets copied leaves; the source keeps its own.
  const auto copy = offset_wall(m, wall, 0, -3, true);
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_NE(*copy, wall);
  const auto& copied = m.wall_bases.at(*copy).layout;
  ASSERT_TRUE(copied.openings[0].leaf);
  EXPECT_NE(*copied.openings[0].leaf, door);
  EXPECT_EQ(m.elements.at(*copied.openings[0].leaf).ifc, "IFCDOOR");
  EXPECT_EQ(m.wall_bases.at(wall).layout.openings[0].leaf, door);
  EXPECT_EQ(copied.axis[1], (Point3d{10, 1, 0}));

  // Refusals: a zero copy, beyond single precision, a saved wall whose
  // doors are not known, a document wall that hosts a door.
  const std::string now = edit_digest(m);
  EXPECT_EQ(offset_wall(m, wall, 0, 0, true).error(), "Задайте положительное расстояние смещения.");
  // A zero move that is not a copy succeeds and returns the same wall; the digest below shows that
  // it changes nothing.
  EXPECT_EQ(offset_wall(m, wall, 0, 0, false), wall);
  // 1e39 is a valid double but exceeds the largest float, about 3.4e38.
  EXPECT_EQ(offset_wall(m, wall, 1e39, 0, false).error(), "Недопустимая геометрия смещения стены.");
  // The link is cut directly, outside the history, and has to be put back by hand before the
  // digests are compared.
  m.wall_bases.at(wall).layout.openings[0].leaf.reset();
  EXPECT_EQ(offset_wall(m, wall, 0, 1, false).error(),
            "Для сохранённой стены не подтверждены связанные окна и двери.");
  m.wall_bases.at(wall).layout.openings[0].leaf = door;
  EXPECT_EQ(edit_digest(m), now);
  EXPECT_EQ(offset_wall(m, 10, 0, 1, false).error(), "Выберите прямую стену.");
}

TEST(DraftedOpenings, TheSectionOfALayoutAtAPlanHeight) {
  WallLayout w;
  w.axis = {{{0, 0, 1}, {10, 0, 1}}};
  w.thickness = 0.5;
  w.height = 9;
  // Opening heights count from the wall's base, not from zero: with the base at z = 1, the door
  // spans z 1 to 8 and the window 4 to 7.
  w.openings = {WallOpening{2, 5, 0, 7, true, false, false, {}},
                WallOpening{6, 8, 3, 6, false, false, false, {}}};
  const auto at = [&](double z) { return wall_layout_section(w, z); };
  // The base is excluded and the top at 1 + 9 = 10 included.
  EXPECT_FALSE(at(1));       // the base
  EXPECT_FALSE(at(10.001));  // above the top
  ASSERT_TRUE(at(10));       // the top itself
  const auto mid = at(5);    // 4 ft up: through both
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->cut_openings.size(), 2u);
  const auto high = at(7.5);  // 6.5 ft up: above the window, through the door
  ASSERT_TRUE(high);
  EXPECT_EQ(high->cut_openings, (std::vector<std::array<double, 2>>{{2, 5}}));
  // The window is not cut at this height but still counts as blocking, so the two lists must not
  // be swapped for each other.
  EXPECT_EQ(high->blocking_openings.size(), 2u);
  EXPECT_EQ(high->thickness, 0.5);
}

}  // namespace
}  // namespace dorvek
