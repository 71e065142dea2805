/*
 * Checks the scene build, the closed-solid test and the material colours on small hand-made
 * models. The build tests turn a geometry into a scene input, run the build and compare counts,
 * offsets and slots with values worked out by hand; one repeats a large build with different
 * thread limits. The colour tests go through the same steps as the build, from tables to mesh
 * class to colour, but for a single material at a time.
 */
#include "src/view3d/scene3d.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "src/view3d/material_colours.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

using test_models::box_mesh;

// Keeps the model and state beside the scene, so a test can change them before building and read
// the slots afterwards.
struct Built {
  SceneModel model;
  View3dState state;
  Scene3d scene;
};

// For plain cases, with no wall solids in the state. Tests that need those, damaged edges or
// changed elements fill a Built themselves and call build_scene3d directly.
Built build(std::shared_ptr<quelmar::ModelGeometry> g, std::array<double, 3> origin = {0, 0, 0}) {
  Built b{scene_input_from_geometry(g), {}, {}};
  b.state.scene_origin = origin;
  b.scene = build_scene3d(b.model, b.state, plan_edges_for(*g));
  return b;
}

// With no placements the grouping still yields one start entry, and the parallel loops run zero
// times.
TEST(Scene3dBuild, EmptyModel) {
  const Built b = build(std::make_shared<quelmar::ModelGeometry>());
  EXPECT_TRUE(b.scene.vertices.empty());
  EXPECT_TRUE(b.scene.meshes.empty());
  EXPECT_EQ(b.scene.slot_count, 0u);
  EXPECT_TRUE(b.state.element_slots.empty());
}

// Elements 5, 7 and 9 are visited in that order and get slots 1, 2 and 3. The second instance
// belongs to element 7: 1000000.5 minus the scene origin of 1000000 leaves exactly 0.5.
TEST(Scene3dBuild, SharedMeshPlacedTwiceIsStoredOnce) {
  auto g = std::make_shared<quelmar::ModelGeometry>();
  g->meshes.push_back(box_mesh({0, 0, 0}, {1, 1, 1}));
  quelmar::Transform far;
  far.origin = {1000000.5, 0, 0};
  g->instances[5] = {{0, quelmar::Transform::identity()}};
  g->instances[7] = {{0, far}};
  g->instances[9] = {};  // no parts: a slot, no instance
  const Built b = build(g, {1000000, 0, 0});
  ASSERT_EQ(b.scene.meshes.size(), 1u);
  EXPECT_EQ(b.scene.meshes[0].instance_count, 2u);
  EXPECT_TRUE(b.scene.meshes[0].solid);
  EXPECT_EQ(b.scene.slot_count, 3u);
  EXPECT_EQ(b.state.element_slots.at(9), 3u);
  EXPECT_EQ(b.scene.instances[1].origin[0], 0.5f);
  EXPECT_EQ(b.scene.instances[1].slot, 2u);
  // The box has four vertices for each of its six faces, not eight shared corners.
  EXPECT_EQ(b.scene.mesh_vertex_count(0), 24u);
  EXPECT_EQ(b.scene.meshes[0].edge_count, 24u);  // the twelve box edges
}

TEST(Scene3dBuild, OutOfRangeIndicesSkipTheMeshAndCount) {
  auto g = test_models::boxes_geometry(
      {{1, {0, 0, 0}, {1, 1, 1}}, {2, {2, 0, 0}, {3, 1, 1}}, {3, {4, 0, 0}, {5, 1, 1}}});
  // Valid indices here are 0 to 23.
  g->meshes[0].indices.edit()[4] = 24;  // one past the last vertex
  Built b{scene_input_from_geometry(g), {}, {}};
  PlanEdgeCache edges = plan_edges_for(*g);
  edges[2].push_back({0, 99});  // a damaged edge entry
  b.scene = build_scene3d(b.model, b.state, edges);
  // The first mesh fails on a triangle index and the third on an edge index; each counts once, and
  // the middle box is still built.
  EXPECT_EQ(b.scene.index_errors, 2u);
  ASSERT_EQ(b.scene.meshes.size(), 1u);
  EXPECT_EQ(b.scene.vertices.size(), 24u);
  for (const std::uint32_t i : b.scene.indices) EXPECT_LT(i, 24u);
  EXPECT_EQ(b.scene.slot_count, 3u) << "the elements keep their slots";
}

// Run 100 covers vertices 0 to 3 and run 101 vertices 4 to 6, so triangle 0, 1, 2 is red and 4, 5,
// 6 blue. The seventh index completes no triangle and is dropped.
TEST(Scene3dBuild, TrailingIndicesAndClearSplit) {
  auto g = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  mesh.start_material_run(100);
  for (int i = 0; i < 4; ++i) mesh.push_vertex({double(i), double(i % 2), 0}, {0, 0, 1});
  mesh.start_material_run(101);
  for (int i = 0; i < 3; ++i) mesh.push_vertex({double(i), 5, 1}, {0, 0, 1});
  mesh.indices = {0, 1, 2, 4, 5, 6, 3};  // seven entries: six count
  g->meshes.push_back(mesh);
  g->materials[100] = {255, 0, 0, 255};
  // Alpha 249 is just low enough to count as clear; 250 below is drawn as opaque.
  g->materials[101] = {0, 0, 255, 249};
  g->instances[1] = {{0, quelmar::Transform::identity()}};
  Built b = build(g);
  ASSERT_EQ(b.scene.meshes.size(), 1u);
  EXPECT_EQ(b.scene.meshes[0].index_count, 3u);
  EXPECT_EQ(b.scene.meshes[0].clear_index_count, 3u);
  // The clear triangle follows the three opaque indices, and its values stay local to the mesh.
  EXPECT_EQ(b.scene.indices[3], 4u);
  g->materials[101] = {0, 0, 255, 250};
  b = build(g);
  EXPECT_EQ(b.scene.meshes[0].index_count, 6u);
  EXPECT_EQ(b.scene.meshes[0].clear_index_count, 0u);
}

TEST(Scene3dBuild, WallSolidReplacesTheWallsMeshes) {
  auto g = test_models::boxes_geometry({{1, {0, 0, 0}, {1, 1, 1}}, {2, {2, 0, 0}, {3, 1, 1}}});
  Built b{scene_input_from_geometry(g), {}, {}};
  WallLayerSolid wall{
      box_mesh({0, 0, 0}, {4, 0.5, 3}), {{0, 1}, {1, 2}}, quelmar::Transform::identity()};
  // Element 2 now places its wall solid as mesh 2, one past the two geometry meshes. Its own box
  // is placed by no element, so the scene holds the first box and then the wall.
  b.state.wall_solids[2] = wall;
  b.scene = build_scene3d(b.model, b.state, plan_edges_for(*g));
  ASSERT_EQ(b.scene.meshes.size(), 2u);
  EXPECT_TRUE(b.scene.meshes[1].solid);
  // The two edges given with the solid, not edges derived from its mesh.
  EXPECT_EQ(b.scene.meshes[1].edge_count, 4u);
  // The wall reaches x = 4, while the box it replaces ends at 3, so this vertex shows which one
  // was drawn.
  EXPECT_EQ(b.scene.vertices[b.scene.meshes[1].vertex_start + 4].pos[0], 4.0f);
}

// A mesh shared by several elements keeps their placements in element
// order and takes its colours from the first of them; a part naming a mesh
// past both lists is left out without counting as a damaged mesh.
TEST(Scene3dBuild, SharedMeshesKeepElementOrderAndTheFirstElementsColours) {
  auto g = std::make_shared<quelmar::ModelGeometry>();
  g->meshes.push_back(box_mesh({0, 0, 0}, {1, 1, 1}));
  g->meshes.push_back(box_mesh({0, 0, 0}, {2, 1, 1}));
  quelmar::Transform moved;
  moved.origin = {5, 0, 0};
  // Names mesh 1 before mesh 0, yet the scene lists meshes in ascending order. Mesh 0 is placed by
  // elements 10 and 20, mesh 1 by 10 and 30.
  g->instances[10] = {{1, quelmar::Transform::identity()}, {0, moved}};
  g->instances[20] = {{0, quelmar::Transform::identity()}};
  // Mesh 7 lies past the two geometry meshes, and there are no wall solids.
  g->instances[30] = {{7, quelmar::Transform::identity()}, {1, moved}};
  Built b{scene_input_from_geometry(g), {}, {}};
  // Only the first element carries this label, so the frame colour on both meshes must come from
  // it.
  b.model.elements[10].category_label = "Окна";  // a window frame without a material
  b.scene = build_scene3d(b.model, b.state, plan_edges_for(*g));
  EXPECT_EQ(b.scene.index_errors, 0u);
  ASSERT_EQ(b.scene.meshes.size(), 2u);
  const auto slots_of = [&](std::size_t m) {
    std::vector<std::uint32_t> out;
    const SceneMesh& mesh = b.scene.meshes[m];
    for (std::uint32_t i = 0; i < mesh.instance_count; ++i)
      out.push_back(b.scene.instances[mesh.instance_start + i].slot);
    return out;
  };
  EXPECT_EQ(slots_of(0), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(slots_of(1), (std::vector<std::uint32_t>{1, 3}));
  // Element 10 moves mesh 0 by 5 and element 20 does not, so this too shows whose placement comes
  // first.
  EXPECT_EQ(b.scene.instances[b.scene.meshes[0].instance_start].origin[0], 5.0f);
  EXPECT_EQ(b.scene.vertices[b.scene.meshes[0].vertex_start].color, palette::kWindowFrame);
  EXPECT_EQ(b.scene.vertices[b.scene.meshes[1].vertex_start].color, palette::kWindowFrame);
  EXPECT_EQ(b.scene.meshes[1].vertex_start, 24u);
  // Twelve triangles of the first box make 36 indices; its twelve edges make the 24 entries below.
  EXPECT_EQ(b.scene.meshes[1].index_start, 36u);
  EXPECT_EQ(b.scene.meshes[1].edge_start, 24u);
}

// Vertices and instances are compared byte by byte, which works because their sizes, 28 and 52,
// leave no padding. SceneMesh ends in a bool and may have padding, so it is compared by field; a
// new field must be added to both ties.
bool same_scene(const Scene3d& a, const Scene3d& b) {
  const auto bytes_equal = [](const auto& x, const auto& y) {
    return x.size() == y.size() && std::equal(reinterpret_cast<const char*>(x.data()),
                                              reinterpret_cast<const char*>(x.data() + x.size()),
                                              reinterpret_cast<const char*>(y.data()));
  };
  if (a.meshes.size() != b.meshes.size()) return false;
  for (std::size_t m = 0; m < a.meshes.size(); ++m) {
    const SceneMesh &x = a.meshes[m], &y = b.meshes[m];
    if (std::tie(x.vertex_start, x.index_start, x.index_count, x.edge_start, x.edge_count,
                 x.instance_start, x.instance_count, x.clear_index_start, x.clear_index_count,
                 x.solid) != std::tie(y.vertex_start, y.index_start, y.index_count, y.edge_start,
                                      y.edge_count, y.instance_start, y.instance_count,
                                      y.clear_index_start, y.clear_index_count, y.solid))
      return false;
  }
  return bytes_equal(a.vertices, b.vertices) && a.indices == b.indices && a.edges == b.edges &&
         bytes_equal(a.instances, b.instances) && a.slot_count == b.slot_count &&
         a.index_errors == b.index_errors;
}

// The scene is built on the pool: the same scene on one thread and on many,
// with shared, clear, damaged and wall-solid meshes among thousands.
TEST(Scene3dBuild, SameSceneOnOneThreadAndMany) {
  auto g = std::make_shared<quelmar::ModelGeometry>();
  g->materials[100] = {255, 0, 0, 255};
  g->materials[101] = {0, 0, 255, 90};
  g->names[102] = "Glass";
  constexpr int kMeshes = 1500;
  for (int m = 0; m < kMeshes; ++m) {
    auto mesh = box_mesh({0, 0, 0}, {1.0 + m % 7, 1, 1}, 100 + m % 3);
    // Box vertices run from 0 to 23, so 999 is out of range. This hits 16 of the 1500 meshes.
    if (m % 97 == 5) mesh.indices.edit()[2] = 999;  // damaged
    g->meshes.push_back(mesh);
  }
  // 37 and 11 share no factor with 1500, so both series step through all the meshes before
  // repeating, and placements of one mesh come from ids far apart.
  for (std::int64_t id = 1; id <= 4000; ++id) {
    quelmar::Transform t;
    t.origin = {double(id), double(id % 13), 0};
    g->instances[id] = {{static_cast<std::uint32_t>((id * 37) % kMeshes), t},
                        {static_cast<std::uint32_t>((id * 11) % kMeshes), t}};
  }
  const SceneModel model = scene_input_from_geometry(g);
  const PlanEdgeCache edges = plan_edges_for(*g);
  const auto built = [&](std::size_t threads) {
    // The limit holds while this object lives, so it ends with each call.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    // A fresh state for each run, so slots and wall solids cannot carry over from the first to the
    // second.
    View3dState state;
    for (std::int64_t id = 3; id < 4000; id += 50)
      state.wall_solids[id] = {
          box_mesh({0, 0, 0}, {3, 0.2, 3}), {{0, 1}}, quelmar::Transform::identity()};
    Scene3d scene = build_scene3d(model, state, edges);
    return std::pair{std::move(scene), state.element_slots};
  };
  const auto [one, one_slots] = built(1);
  const auto [many, many_slots] = built(8);
  // These two guard against an empty comparison: two scenes with nothing in them would also be
  // equal.
  EXPECT_GT(one.index_errors, 0u);
  EXPECT_GT(one.meshes.size(), 1000u);
  EXPECT_TRUE(same_scene(one, many));
  EXPECT_EQ(one_slots, many_slots);
}

// The cube repeats its corners on each face, so its edges pair up only after welding. Without the
// last triangle it still has 11/12 of its volume and fails on three unpaired edges. The thin box
// is closed but below the 0.001 extent, and six indices are under the minimum of twelve.
TEST(ClosedSolid, Cases) {
  const auto cube = box_mesh({0, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(mesh_is_closed_solid(cube.positions, cube.indices)) << "welded corners";
  auto open = cube;
  open.indices.resize(open.indices.size() - 3);
  EXPECT_FALSE(mesh_is_closed_solid(open.positions, open.indices));
  const auto thin = box_mesh({0, 0, 0}, {1, 1, 0.0005});
  EXPECT_FALSE(mesh_is_closed_solid(thin.positions, thin.indices));
  auto quad = cube;
  quad.indices.resize(6);
  EXPECT_FALSE(mesh_is_closed_solid(quad.positions, quad.indices));
}

// Tests change the element, levels and materials between calls. The tables are prepared anew in
// each `colour` call, so such changes take effect at once.
class MaterialColourTest : public ::testing::Test {
 protected:
  std::shared_ptr<quelmar::ModelGeometry> g = std::make_shared<quelmar::ModelGeometry>();
  SceneElement element;
  std::uint32_t colour(std::int64_t material) {
    SceneModel model;
    model.geometry = g;
    model.levels = levels;
    const MaterialTables tables = prepare_material_tables(model);
    quelmar::GeometryMesh mesh = box_mesh({0, 0, 0}, {1, 1, 1}, material);
    const MeshClass cls = classify_mesh(model, tables, element, mesh);
    return range_colour(model, tables, element, cls, material);
  }
  // Sets what it is given and leaves the rest: no colour or an empty name keeps an earlier entry,
  // so removing one takes an erase.
  void material(std::int64_t id, std::optional<quelmar::Colour> c, std::string name) {
    if (c) g->materials[id] = *c;
    if (!name.empty()) g->names[id] = name;
  }
  std::vector<SceneLevel> levels;
};

TEST_F(MaterialColourTest, DecisionList) {
  material(1, {{0, 0, 0, 255}}, "");
  material(2, std::nullopt, "Стекло прозрачное");
  material(3, std::nullopt, "Grass");
  // Begins with the word from material 3 but must not match it, and so falls back to the default.
  material(4, std::nullopt, "Grassy");
  // Material -1 has no entry in either table.
  EXPECT_EQ(colour(-1), palette::kDefault);
  EXPECT_EQ(colour(1), palette::kBlackReplacement);
  EXPECT_EQ(colour(2), palette::kGlass);
  EXPECT_EQ(colour(3), palette::kGrass);
  EXPECT_EQ(colour(4), palette::kDefault);

  // Under this category a material keeps its own colour, and the roof colour serves where there is
  // none.
  element.category_label = "Крыши";
  material(5, {{90, 40, 30, 255}}, "Покрытие");
  EXPECT_EQ(colour(5), pack_rgba(90, 40, 30, 255));
  EXPECT_EQ(colour(-1), palette::kRoof);

  element = {};
  // The road text outranks the material's own dark colour.
  element.text_params = {"Дорога асфальт"};
  material(6, {{10, 10, 10, 255}}, "");
  EXPECT_EQ(colour(6), palette::kRoad);

  element = {};
  element.ifc = "IFCPIPESEGMENT";
  // Plain grey gives way to the pipe colour, while the strong blue of material 8 is kept.
  material(7, {{128, 128, 128, 255}}, "");
  material(8, {{20, 60, 220, 255}}, "");
  EXPECT_EQ(colour(7), palette::kPipes);
  EXPECT_EQ(colour(8), pack_rgba(20, 60, 220, 255));
}

// Both materials have the same grey, so the different results come from their names alone.
TEST_F(MaterialColourTest, UndergroundWalls) {
  levels = {{50, "ПОДВАЛ", 0.0}};
  element.level = 50;
  element.box = {{0, 0, -3}, {1, 1, 0.4}};
  material(9, {{150, 150, 150, 255}}, "Бетон монолитный");
  material(10, {{150, 150, 150, 255}}, "Покрытие");
  EXPECT_EQ(colour(9), palette::kFoundationConcrete);
  EXPECT_EQ(colour(10), palette::kFoundation);
}

TEST_F(MaterialColourTest, FixedIdsOnlyWhereTheNameAgrees) {
  // Other projects reuse the template ids: a material 27 named concrete is
  // not glass, a 274453 named plaster is not brick.
  material(27, {{120, 120, 120, 255}}, "Бетон");
  EXPECT_EQ(colour(27), pack_rgba(120, 120, 120, 255));
  // With the name gone and the colour unchanged, the id alone now decides.
  g->names.erase(27);
  EXPECT_EQ(colour(27), palette::kGlass);
  material(274453, {{120, 120, 120, 255}}, "Штукатурка");
  EXPECT_EQ(colour(274453), palette::kPlaster);
  g->names[274453] = "Кирпич облицовочный";
  EXPECT_EQ(colour(274453), palette::kBrick);
}

// The tables lower the model's element texts once; an element they do not
// hold (an edit's, a test's) is lowered where it is classified: both alike.
TEST(MaterialTables, ElementTextsClassifyAlikeWithAndWithoutTheTables) {
  SceneModel model;
  model.geometry = std::make_shared<quelmar::ModelGeometry>();
  SceneElement tree;
  tree.id = 1;
  tree.display_name = "RPC Tree - Deciduous";
  SceneElement road;
  road.id = 2;
  // The road word is in the second text and in capitals, so the match depends on lowering and on
  // looking past the first text.
  road.text_params = {"Асфальт", "ДОРОГА местная"};
  model.elements = {{1, tree}, {2, road}};
  const quelmar::GeometryMesh mesh = box_mesh({0, 0, 0}, {1, 1, 1});
  const MaterialTables held = prepare_material_tables(model);
  EXPECT_TRUE(held.lower_texts.contains("RPC Tree - Deciduous"));
  // Same geometry but no elements, so its tables hold none of the texts classified below.
  SceneModel bare;
  bare.geometry = model.geometry;
  const MaterialTables empty = prepare_material_tables(bare);
  for (const MaterialTables* tables : {&held, &empty}) {
    EXPECT_TRUE(classify_mesh(model, *tables, tree, mesh).vegetation);
    EXPECT_EQ(classify_mesh(model, *tables, road, mesh).surface, SurfaceKind::Road);
  }
}

// A model name alone must leave the flag off; the build's change from foundation to brick colour
// depends on it.
TEST(MaterialTables, NoProjectKeyNoCorrections) {
  SceneModel model;
  model.geometry = std::make_shared<quelmar::ModelGeometry>();
  model.name = "Any project";
  EXPECT_FALSE(prepare_material_tables(model).project_flag);
}

}  // namespace
}  // namespace dorvek
