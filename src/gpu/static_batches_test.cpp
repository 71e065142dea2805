// Meshes placed once are baked into scene space: the plan picks static mode
// only when it pays, the baking places every vertex like the GPU would, and
// the picture is the same as the instanced one, flags and caps included.

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "src/gpu/mesh_batches.hpp"
#include "src/gpu/offscreen_render3d.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

// `singles` boxes placed once each and one box mesh placed twice.
std::shared_ptr<quelmar::ModelGeometry> boxes(int singles) {
  std::vector<test_models::PlacedBox> list;
  // Rows of four, 3 apart, each box 2 by 2 with a height and material of 1 to 3. For i = 5 that is
  // id 105, from (3, 3, 0) to (5, 5, 3), material 3.
  for (int i = 0; i < singles; ++i)
    list.push_back({100 + i,
                    {double(i % 4) * 3, double(i / 4) * 3, 0},
                    {double(i % 4) * 3 + 2, double(i / 4) * 3 + 2, 1.0 + i % 3},
                    1 + i % 3});
  auto g = test_models::boxes_geometry(list);
  g->meshes.push_back(test_models::box_mesh({0, 0, 0}, {1, 1, 1}, 2));
  // The shared mesh was appended last, so its index is one less than the count. Both its
  // placements stand at x = -3, clear of the grid, which starts at 0.
  const auto shared = static_cast<std::uint32_t>(g->meshes.size() - 1);
  quelmar::Transform a = quelmar::Transform::identity(), b = a;
  a.origin = {-3, 0, 0};
  b.origin = {-3, 3, 0};
  g->instances[900].push_back({shared, a});
  g->instances[901].push_back({shared, b});
  g->materials[1] = {180, 180, 170, 255};
  g->materials[2] = {200, 80, 60, 255};
  g->materials[3] = {60, 110, 200, 255};
  return g;
}

// `state` is overwritten first because the scene is then built from it; callers may pass a fresh
// one.
Scene3d scene_of(const SceneModel& model, View3dState& state) {
  state = new_view3d_state_for_model(model);
  return build_scene3d(model, state, plan_edges_for(*model.geometry));
}

TEST(StaticBatchPlan, EightMeshesPlacedOnceSwitchToStaticMode) {
  // Seven is the last count that stays instanced and eight the first that is baked.
  for (const int singles : {7, 8}) {
    const SceneModel model = scene_input_from_geometry(boxes(singles));
    View3dState state;
    const Scene3d scene = scene_of(model, state);
    const BatchPlans plans = plan_mesh_batches(scene, BatchCapacity::of({}));
    std::size_t statics = 0, packed = 0;
    for (const BatchPlan& p : plans.batches) {
      statics += std::holds_alternative<StaticPlan>(p);
      packed += std::holds_alternative<PackedPlan>(p);
    }
    EXPECT_EQ(statics, singles == 8 ? 1u : 0u) << singles;
    EXPECT_GE(packed, 1u) << "the mesh placed twice stays instanced";
    // With seven boxes there is no static plan, and `sp` below would stay null.
    if (singles != 8) continue;
    const StaticPlan* sp = nullptr;
    for (const BatchPlan& p : plans.batches)
      if (const auto* s = std::get_if<StaticPlan>(&p)) sp = s;
    EXPECT_EQ(sp->meshes.size(), 8u);
    // A box has 4 vertices for each of its 6 faces, so that each face keeps its own normal: 8 x 24
    // = 192.
    EXPECT_EQ(sp->vertex_count, 8u * 24);
    // Closed boxes are all solid: no opaque non-solid section.
    EXPECT_EQ(sp->sections[0], 0u);
    EXPECT_EQ(sp->opaque().start, 0u);
    EXPECT_EQ(sp->solid().start, 0u);
    // Two triangles a face make 36 indices a box, 288 for the eight.
    EXPECT_EQ(sp->sections[1], 8u * 36);
  }
  // A device whose buffers hold less than 4096 bytes never bakes.
  const SceneModel model = scene_input_from_geometry(boxes(12));
  // Twelve boxes are well past the eight needed, so only the small buffer can keep static mode
  // away.
  View3dState state;
  const Scene3d scene = scene_of(model, state);
  for (const BatchPlan& p : plan_mesh_batches(scene, BatchCapacity::of({4000, 4096})).batches)
    EXPECT_FALSE(std::holds_alternative<StaticPlan>(p));
}

TEST(StaticBatchPlan, BakingPlacesVerticesAndIsTheSameOnAnyThreadCount) {
  auto g = boxes(9);
  // Turn and move the first box so that the baking has something to do.
  auto& t = g->instances.at(100).front().transform;
  // A quarter turn about z: the box's x axis points along y, and its y axis along -x. A mesh point
  // (2, 0, 0) lands at (5, 8, 7).
  t.basis_x = {0, 1, 0};
  t.basis_y = {-1, 0, 0};
  t.origin = {5, 6, 7};
  const SceneModel model = scene_input_from_geometry(g);
  View3dState state;
  const Scene3d scene = scene_of(model, state);
  const BatchPlans plans = plan_mesh_batches(scene, BatchCapacity::of({}));
  const StaticPlan* sp = nullptr;
  for (const BatchPlan& p : plans.batches)
    if (const auto* s = std::get_if<StaticPlan>(&p)) sp = s;
  ASSERT_TRUE(sp);
  const auto bake = [&](int threads) {
    // The limit holds only while this object lives, so it covers one bake and is gone before the
    // next.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return bake_static_batch(scene, *sp);
  };
  const StaticBatchData one = bake(1), many = bake(8);
  // Equal sizes must be certain before the memory is compared, or the comparison could read past
  // the shorter list.
  ASSERT_EQ(one.vertices.size(), many.vertices.size());
  // Compared byte for byte: a sum taken in another order on another thread would already show
  // here.
  EXPECT_EQ(0, std::memcmp(one.vertices.data(), many.vertices.data(),
                           one.vertices.size() * sizeof(StaticVertexIn)));
  EXPECT_EQ(one.indices, many.indices);
  EXPECT_EQ(one.edges, many.edges);
  // The first vertex of the turned box: its mesh-space point placed by the transform.
  const SceneMesh& first = scene.meshes[sp->meshes[0]];
  // Vertex 0 of the batch is expected to come from the plan's first mesh, so this also holds the
  // baking to the plan's order.
  const VertexIn& v = scene.vertices[first.vertex_start];
  const Instance& in = scene.instances[first.instance_start];
  const StaticVertexIn& b = one.vertices[0];
  for (int a = 0; a < 3; ++a)
    EXPECT_FLOAT_EQ(b.pos[a],
                    in.x[a] * v.pos[0] + in.y[a] * v.pos[1] + in.z[a] * v.pos[2] + in.origin[a]);
  EXPECT_EQ(b.slot, in.slot);
  // The squared length stays 1: turning and moving must leave the normals at unit length.
  EXPECT_NEAR(b.normal[0] * b.normal[0] + b.normal[1] * b.normal[1] + b.normal[2] * b.normal[2],
              1.0, 1e-5);
  // Indices count from the start of the whole batch after baking, and each must name a vertex in
  // it.
  for (const std::uint32_t i : one.indices) ASSERT_LT(i, one.vertices.size());
}

TEST(StaticBatchRender, SamePictureAsInstancedWithFlagsAndCaps) {
  std::string error;
  // The small buffer limit keeps packed mode: the reference picture.
  auto baked = OffscreenScene::create(scene_input_from_geometry(boxes(10)), error);
  ASSERT_TRUE(baked) << error;
  auto packed = OffscreenScene::create(scene_input_from_geometry(boxes(10)), error, {4000, 4096});
  ASSERT_TRUE(packed) << error;
  // Makes sure the two scenes really use different modes; otherwise the pictures would agree
  // without proving anything.
  EXPECT_EQ(baked->renderer->stats().static_batches, 1u);
  EXPECT_EQ(packed->renderer->stats().static_batches, 0u);
  View3d view;
  view.aspect = 1.6f;
  reset_camera_to_model(baked->state, view, baked->model);
  SectionBox box;
  // The corners are relative to this centre, so the top face lies at 0.5 + 0.5 = 1: boxes 2 and 3
  // high are cut, those 1 high are not.
  box.centre = baked->state.to_scene(std::array<double, 3>{4, 3, 0.5});
  box.min = glm::vec3(-5, -4, -1);
  box.max = glm::vec3(5, 4, 0.5f);  // cuts the taller boxes: caps
  for (const bool cut : {false, true}) {
    view.section_box.reset();
    if (cut) view.section_box = box;
    // Both scenes get the same flags on boxes 103 and 104, so a flag lost in baking would show as
    // a difference.
    for (auto* s : {&*baked, &*packed}) s->set_flags({103}, {104});
    const Picture3d a = baked->render(view, 240, 150), b = packed->render(view, 240, 150);
    // The pictures are written before the checks, so they are there to look at when a check fails.
    std::filesystem::create_directories("static_batches_artefacts");
    write_png(std::string("static_batches_artefacts/") + (cut ? "cut.png" : "whole.png"),
              RgbaImage{int(a.width), int(a.height), a.rgba});
    const ImageDifference d = compare_images(RgbaImage{int(a.width), int(a.height), a.rgba},
                                             RgbaImage{int(b.width), int(b.height), b.rgba});
    // Of the 240 x 150 = 36000 pixels, fewer than 72 may differ.
    EXPECT_LT(d.differing_fraction, 0.002) << (cut ? "with the section box" : "whole");
    EXPECT_LT(d.mean_abs_difference, 0.5);
  }
  // One baked batch should save draw calls; the counts are read after the last pictures, those
  // with the section box.
  EXPECT_LT(baked->renderer->stats().draw_calls, packed->renderer->stats().draw_calls);
}

}  // namespace
}  // namespace dorvek
