// Walls with drafted openings: the mesh their layout gives, and how the
// regeneration keeps the document's geometry while the layout is as read
// and rebuilds the wall from its layout once it changed, through the
// journal's edits and the layout's own undo steps.

#include "src/model/edits/drafted_walls.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/edits/step_records.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kCurveElemLength = -1004005;
constexpr std::int64_t kHostAreaComputed = -1012805;
constexpr std::int64_t kHostVolumeComputed = -1012806;

// A 10 ft wall from (20, 0) along +y, 0.5 ft thick and 9 ft high, standing
// at z = 1, with a door.
WallLayout door_layout() {
  WallLayout w;
  w.axis = {{{20, 0, 1}, {20, 10, 1}}};
  w.thickness = 0.5;
  w.height = 9;
  w.openings = {WallOpening{2, 5, 0, 7, true, false, false, {}}};
  return w;
}

using Corner = std::tuple<float, float, float>;
Corner corner(const quelmar::GeometryMesh& m, std::uint32_t v) {
  return {m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
}

// Whether every edge of every triangle meets exactly one edge running the
// other way: the surface is closed and consistently turned.
bool closed_and_consistent(const quelmar::GeometryMesh& m) {
  std::map<std::pair<Corner, Corner>, int> edges;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k)
      ++edges[{corner(m, m.indices[t + k]), corner(m, m.indices[t + (k + 1) % 3])}];
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) return false;
  }
  return true;
}

// The enclosed volume (divergence theorem): positive when the faces point
// outwards.
double enclosed_volume(const quelmar::GeometryMesh& m) {
  double six = 0;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const auto [ax, ay, az] = corner(m, m.indices[t]);
    const auto [bx, by, bz] = corner(m, m.indices[t + 1]);
    const auto [cx, cy, cz] = corner(m, m.indices[t + 2]);
    six += double(ax) * (double(by) * cz - double(bz) * cy) -
           double(ay) * (double(bx) * cz - double(bz) * cx) +
           double(az) * (double(bx) * cy - double(by) * cx);
  }
  return six / 6;
}

double param(const Element& e, std::int64_t id) {
  for (const auto& [p, v] : e.params)
    if (p == id)
      if (const auto* d = std::get_if<ParamValue::Double>(&v.value)) return d->value;
  return std::nan("");
}

TEST(DraftedWallMesh, IsClosedAndHoldsTheWallLessItsOpenings) {
  const WallOpening door{2, 5, 0, 7, true, false, false, {}};
  const WallOpening window{6, 8, 3, 6, false, false, false, {}};
  const WallOpening beside{5, 6, 3, 6, false, false, true, {}};  // shares the door's end
  const struct {
    const char* name;
    std::vector<WallOpening> openings;
    std::size_t triangles;  // 0: not checked
  } cases[] = {
      {"plain", {}, 12},
      {"door", {door}, 0},
      {"window", {window}, 0},
      {"door and window", {door, window}, 0},
      {"openings meeting at a break", {door, beside, window}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WallLayout layout = door_layout();
    layout.openings = c.openings;
    const quelmar::GeometryMesh mesh = drafted_wall_mesh(layout, 42);
    ASSERT_EQ(mesh.material_runs.size(), 1u);
    EXPECT_EQ(mesh.material_runs.front().material_id, 42);
    if (c.triangles != 0) {
      EXPECT_EQ(mesh.triangle_count(), c.triangles);
    }
    EXPECT_TRUE(closed_and_consistent(mesh));
    double cut = 0;
    for (const WallOpening& o : c.openings) cut += (o.to - o.from) * (o.top - o.bottom);
    EXPECT_NEAR(enclosed_volume(mesh), 0.5 * (9 * 10 - cut), 1e-3);
    // Inside the wall's box: x across the axis, y along it, z up from 1.
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
      EXPECT_NEAR(std::abs(mesh.positions[i] - 20), 0.25, 1e-5);
      EXPECT_GE(mesh.positions[i + 1], 0);
      EXPECT_LE(mesh.positions[i + 1], 10);
      EXPECT_GE(mesh.positions[i + 2], 1);
      EXPECT_LE(mesh.positions[i + 2], 10);
    }
  }
}

TEST(DraftedWallMesh, QuantitiesGoIntoTheParametersTheWallHas) {
  Element wall(30, {});
  wall.params = {{kCurveElemLength, ParamValue{ParamValue::Double{1}}},
                 {kHostVolumeComputed, ParamValue{ParamValue::Int{0}}}};
  set_drafted_wall_quantities(door_layout(), wall);
  EXPECT_DOUBLE_EQ(param(wall, kCurveElemLength), 10);
  EXPECT_DOUBLE_EQ(param(wall, kHostVolumeComputed), 0.5 * (90 - 21));
  EXPECT_EQ(wall.params.size(), 2u);  // no area added
}

// The small model with a drafted DirectShape wall (30) of the document:
// its mesh written from `door_layout`, its record read back as the
// document stores it.
Model with_drafted_wall() {
  Model m = test::small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->meshes.push_back(drafted_wall_mesh(door_layout(), 9));
  geometry->classes[30] = "DirectShape";
  geometry->infos[30].pinned = false;
  m.mesh_boxes = std::make_shared<std::vector<MeshBox>>(compute_mesh_boxes(geometry->meshes));
  m.base_meshes = geometry->meshes.size();
  m.catalog.geometry = geometry;
  auto base = *m.base;
  Element wall(30, {MeshPlacement{static_cast<std::uint32_t>(m.base_meshes - 1)}});
  wall.ifc = "IFCWALL";
  wall.level = 1;
  wall.insert = std::array<double, 4>{20, 0, 1, 0};
  wall.params = {{kCurveElemLength, ParamValue{ParamValue::Double{10}}},
                 {kHostAreaComputed, ParamValue{ParamValue::Double{69}}},
                 {kHostVolumeComputed, ParamValue{ParamValue::Double{34.5}}}};
  std::tie(wall.lo, wall.hi) = element_bounds_from_parts(wall.parts, *m.mesh_boxes);
  base.emplace(30, wall);
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  m.elements = base;
  m.wall_bases[30] = WallLayoutRecord{door_layout(), 1, true};
  return m;
}

// The layout with a window added, as a drafting operation leaves it.
WallLayoutRecord with_window(const WallLayoutRecord& record) {
  WallLayoutRecord changed = record;
  changed.layout.openings.push_back(WallOpening{6, 8, 3, 6, false, false, false, {}});
  changed.from_record = false;
  return changed;
}

// The change of wall 30's layout as its own undo step, the way the
// drafting operations record theirs.
void change_layout(Model& m, const WallLayoutRecord& after) {
  auto before = std::make_shared<const WallLayoutRecord>(m.wall_bases.at(30));
  m.wall_bases[30] = after;
  m.push_undo_step(UndoStep{
      history::WallBaseChanged{before, std::make_shared<const WallLayoutRecord>(after), 30}});
  m.regenerate_wall_geometry();
}

const quelmar::GeometryMesh& only_mesh(const Model& m, ElementId id) {
  const Element& e = m.elements.at(id);
  EXPECT_EQ(e.parts.size(), 1u);
  return *m.mesh(e.parts.front().mesh_index);
}

TEST(DraftedWalls, TheDocumentsGeometryStandsWhileTheLayoutIsAsRead) {
  Model m = with_drafted_wall();
  const Element as_read = m.base->at(30);
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  m.undo();
  m.regenerate_wall_geometry();
  EXPECT_EQ(m.elements.at(30), as_read);
  EXPECT_EQ(m.catalog.geometry->meshes.size(), m.base_meshes);
}

TEST(DraftedWalls, AChangedLayoutIsRebuiltAndUndoneWithItsStep) {
  Model m = with_drafted_wall();
  const Element as_read = m.base->at(30);
  const std::string before = test::edit_digest(m);
  const WallLayoutRecord changed = with_window(m.wall_bases.at(30));
  change_layout(m, changed);
  const quelmar::GeometryMesh& rebuilt = only_mesh(m, 30);
  EXPECT_EQ(rebuilt.positions, drafted_wall_mesh(changed.layout, 9).positions);
  EXPECT_EQ(rebuilt.material_runs.front().material_id, 9);  // the wall's own material
  EXPECT_DOUBLE_EQ(param(m.elements.at(30), kHostAreaComputed), 90 - 21 - 6);
  EXPECT_EQ(m.elements.at(30).lo, as_read.lo);  // the window is inside the wall
  const std::string after = test::edit_digest(m);
  ASSERT_NE(after, before);

  // Other edits and their undo keep the rebuilt wall.
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  m.undo();
  EXPECT_EQ(test::edit_digest(m), after);
  m.undo();  // the layout's own step
  EXPECT_EQ(m.wall_bases.at(30), (WallLayoutRecord{door_layout(), 1, true}));
  EXPECT_EQ(m.elements.at(30), as_read);
  EXPECT_EQ(test::edit_digest(m), before);
  m.redo();
  EXPECT_EQ(test::edit_digest(m), after);
}

// What the journal does to a rebuilt wall holds through every later
// regeneration: the rebuild comes first, as the wall was when the command
// was applied.
TEST(DraftedWalls, JournalEditsOfARebuiltWallSurviveTheRegeneration) {
  Model m = with_drafted_wall();
  change_layout(m, with_window(m.wall_bases.at(30)));
  const Element rebuilt = m.elements.at(30);
  ASSERT_TRUE(m.apply_edit(edit::Move{30, 3, 0, 0}));
  ASSERT_TRUE(m.apply_edit(edit::Copy{30, 0, 0, 20}));
  EXPECT_NEAR(m.elements.at(30).lo[0], rebuilt.lo[0] + 3, 1e-6);
  EXPECT_NEAR(m.elements.at(-1).lo[2], rebuilt.lo[2] + 20, 1e-6);
  const std::string applied = test::edit_digest(m);
  m.regenerate_wall_geometry();
  EXPECT_EQ(test::edit_digest(m), applied);
  // Undoing the move, then the copy, gives the rebuilt wall where it was.
  m.undo();
  m.undo();
  EXPECT_EQ(m.elements.at(30).lo, rebuilt.lo);
  EXPECT_FALSE(m.elements.contains(-1));
}

// A document wall whose openings were all taken out keeps its entry (the
// document's record still has them) and is shown solid; a wall that never
// had a record loses its entry when its openings go.
TEST(DraftedWalls, AWallWithoutOpeningsLeftIsSolidOrHasNoEntry) {
  Model m = with_drafted_wall();
  WallLayoutRecord solid = m.wall_bases.at(30);
  solid.layout.openings.clear();
  solid.from_record = false;
  change_layout(m, solid);
  m.undo();
  m.redo();
  ASSERT_TRUE(m.wall_bases.contains(30));
  EXPECT_EQ(only_mesh(m, 30).triangle_count(), 12u);

  Model fresh = with_drafted_wall();
  fresh.wall_bases.erase(30);
  auto none = std::make_shared<const WallLayoutRecord>(WallLayoutRecord{door_layout(), 0, false});
  fresh.wall_bases[30] = *none;
  fresh.push_undo_step(UndoStep{history::WallBaseChanged{nullptr, none, 30}});
  fresh.regenerate_wall_geometry();
  fresh.undo();
  EXPECT_FALSE(fresh.wall_bases.contains(30));
  EXPECT_EQ(fresh.elements.at(30), fresh.base->at(30));
}

// A model with many drafted walls rebuilds them together, each into the
// room of a mesh the last regeneration made, or keeps that mesh when its
// wall did not change: every wall must still get the mesh its own layout
// gives, with its box, whatever the spare it took held (its own, a larger
// wall's, a smaller one's, one changed since), regeneration after
// regeneration.
TEST(DraftedWalls, WallsRebuiltTogetherGetTheMeshTheirOwnLayoutGives) {
  Model m = test::small_model();
  std::vector<ElementId> walls;
  for (int k = 0; k < 40; ++k) {
    const double y = 3.0 * k;
    const auto id =
        m.add_box_element("IFCWALL", "Wall", 0, {0, (y - 0.25) * 304.8},
                          {30 * 304.8, (y + 0.25) * 304.8}, 0, 10 * 304.8, {200, 200, 200, 255});
    ASSERT_TRUE(id);
    WallLayoutRecord entry;
    entry.layout.axis = {{{0, y, 0}, {30, y + 0.1 * k, 0}}};
    entry.layout.thickness = 0.25 + 0.01 * k;
    entry.layout.height = 10;
    for (int o = 0; o < k % 9; ++o)
      entry.layout.openings.push_back(WallOpening{
          1 + 3.2 * o, 3.5 + 3.2 * o, o % 2 ? 3.0 : 0.0, 7, o % 2 == 0, false, false, {}});
    m.wall_bases.emplace(*id, std::move(entry));
    walls.push_back(*id);
  }
  const auto check = [&] {
    for (ElementId id : walls) {
      SCOPED_TRACE(id);
      const Element& wall = m.elements.at(id);
      ASSERT_EQ(wall.parts.size(), 1u);
      const quelmar::GeometryMesh& mesh = *m.mesh(wall.parts.front().mesh_index);
      EXPECT_EQ(mesh, drafted_wall_mesh(m.wall_bases.at(id).layout, id));
      EXPECT_EQ(m.mesh_boxes->at(wall.parts.front().mesh_index),
                compute_mesh_boxes(std::span(&mesh, 1)).front());
    }
  };
  m.regenerate_wall_geometry();
  check();
  m.regenerate_wall_geometry();
  check();
  // A mesh changed behind the regeneration's back is built again, not
  // taken as it stands.
  ASSERT_TRUE(m.own_geometry);
  const std::uint32_t changed = m.elements.at(walls[7]).parts.front().mesh_index;
  m.own_geometry->meshes.at(changed).positions.at(4) += 1.0f;
  m.regenerate_wall_geometry();
  check();
  // Walls swap sizes: some lose openings, others gain them or thicken.
  for (std::size_t k = 0; k < walls.size(); ++k) {
    WallLayout& layout = m.wall_bases.at(walls[k]).layout;
    if (k % 2 == 0 && !layout.openings.empty())
      layout.openings.pop_back();
    else if (k % 3 == 0)
      layout.thickness *= 1.5;
    else if (layout.openings.empty())
      layout.openings.push_back(WallOpening{1, 4, 0, 7, true, false, false, {}});
  }
  m.regenerate_wall_geometry();
  check();
}

}  // namespace
}  // namespace dorvek
