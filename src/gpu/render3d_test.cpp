// Tests that look at the 3D view's picture: rendered headless through EGL
// on Mesa's software rasteriser, the same code path the canvas takes.

#include <cstring>
#include <filesystem>
#include <limits>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "src/gpu/mesh_batches.hpp"
#include "src/gpu/offscreen_render3d.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/picking.hpp"
#include "src/view3d/section_box_ops.hpp"
#include "src/view3d/test_models.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

// Builds small box models, draws them offscreen at 320 by 200 pixels and checks the pixels, the
// pick results and the renderer's counters. Most tests take a scene from `make`, a camera from
// `framed` and then compare two pictures, or a picture with projected geometry. Pictures are also
// written to disk, so that a failure can be looked at. The last two tests need no picture: they
// check how a built scene is planned into batches under given buffer limits.
constexpr std::uint32_t kWidth = 320, kHeight = 200;

// Three boxes: two small ones on a slab, coloured materials.
std::shared_ptr<quelmar::ModelGeometry> three_boxes() {
  // Each entry is an element id, its lower and upper corner and a material id. Both small boxes
  // start at z = 1, the top of slab 100, so they stand on it without a gap.
  auto g = test_models::boxes_geometry({{100, {0, 0, 0}, {12, 8, 1}, 1},
                                        {200, {1, 1, 1}, {4, 4, 6}, 2},
                                        {300, {7, 2, 1}, {11, 7, 3}, 3}});
  // The slab is nearly grey: red and blue differ by 10, against 140 for each of the other two
  // materials. `StylesDrawFacesAndEdgesAsNamed` relies on that gap when it counts coloured pixels.
  g->materials[1] = {180, 180, 170, 255};
  g->materials[2] = {200, 80, 60, 255};
  g->materials[3] = {60, 110, 200, 255};
  return g;
}

class Render3dTest : public ::testing::Test {
 protected:
  // Reports a scene that can't be created as a non-fatal failure and returns an empty optional,
  // since a fatal assertion can't be used in a function that returns a value. Callers must
  // therefore check the result with `ASSERT_TRUE` before using it.
  std::optional<OffscreenScene> make(std::shared_ptr<quelmar::ModelGeometry> g,
                                     const GpuLimits& limits = {}) {
    std::string error;
    auto scene = OffscreenScene::create(scene_input_from_geometry(std::move(g)), error, limits);
    if (!scene) ADD_FAILURE() << "no headless OpenGL 4.5: " << error;
    return scene;
  }
  static View3d framed(const OffscreenScene& s) {
    View3d view;
    // The cast keeps the ratio at 1.6; dividing the two integers would give 1. The tests pass the
    // same ratio to `view_projection` and `frame_params`, so projected points and drawn pixels
    // line up.
    view.aspect = float(kWidth) / kHeight;
    reset_camera_to_model(s.state, view, s.model);
    zoom_to_box(s.state, view, s.model.all_elements_box());  // the whole model in the picture
    return view;
  }
  // The folder lies under the working directory of the test run. Creating it again when it already
  // exists is not an error, so any test may be the first to need it.
  static std::filesystem::path artefact(const std::string& name) {
    const auto dir = std::filesystem::current_path() / "render3d_artefacts";
    std::filesystem::create_directories(dir);
    return dir / name;
  }
  static void keep(const Picture3d& p, const std::string& name) {
    RgbaImage image{int(p.width), int(p.height), p.rgba};
    write_png(artefact(name).string(), image);
  }
};

struct PixelBox {
  // Starts inside out, from plus to minus infinity, so the first point taken in sets all four
  // sides. The initialisers read `x0`, which must therefore stay the first member. A box that took
  // in nothing stays infinite and fails a comparison with finite bounds.
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
};

// Gives the bounds, in pixels, of the corners of the elements' boxes. As the test models consist
// of boxes, these are also the bounds of their outline while nothing is cut or hidden.
PixelBox projected_box(const OffscreenScene& s, const View3d& view,
                       const std::vector<std::int64_t>& ids) {
  const glm::mat4 P = view.view_projection(float(kWidth) / kHeight);
  const ScreenRect rect{{0, 0}, {float(kWidth), float(kHeight)}};
  PixelBox b;
  for (const std::int64_t id : ids) {
    const SceneBox box = s.state.to_scene(s.model.elements.at(id).box);
    // The three bits of the counter choose the upper or lower side in x, y and z: 5 is binary 101
    // and takes max x, min y, max z.
    for (unsigned bits = 0; bits < 8; ++bits) {
      const glm::vec3 c(bits & 1 ? box.max.x : box.min.x, bits & 2 ? box.max.y : box.min.y,
                        bits & 4 ? box.max.z : box.min.z);
      const auto q = project_to_rect(P, rect, c);
      // A corner without a projection is left out, so the result covers just the corners that have
      // one.
      if (!q) continue;
      b.x0 = std::min(b.x0, q->x), b.y0 = std::min(b.y0, q->y);
      b.x1 = std::max(b.x1, q->x), b.y1 = std::max(b.y1, q->y);
    }
  }
  return b;
}

PixelBox drawn_box(const Picture3d& p) {
  PixelBox b;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x)
      if (!p.is_white(x, y)) {
        b.x0 = std::min(b.x0, float(x)), b.y0 = std::min(b.y0, float(y));
        // Pixel x covers the span from x to x + 1. A single drawn pixel at 10 thus gives the
        // bounds 10 and 11, which can be compared with the continuous coordinates of
        // `projected_box`.
        b.x1 = std::max(b.x1, float(x + 1)), b.y1 = std::max(b.y1, float(y + 1));
      }
  return b;
}

// Counts pixels, not channels: the first channel beyond the tolerance settles the pixel. Alpha is
// ignored. With tolerance 8 a difference of 8 still counts as equal and 9 does not. The loop runs
// over the size of `a`, so `b` must be at least as large.
std::size_t differing_pixels(const Picture3d& a, const Picture3d& b, int tolerance) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance) {
        ++n;
        break;
      }
  return n;
}

TEST_F(Render3dTest, SilhouetteCoversTheProjectedModelBox) {
  auto s = make(three_boxes());
  ASSERT_TRUE(s);
  for (const VisualStyle style : {VisualStyle::EdgesOnly, VisualStyle::HiddenLine,
                                  VisualStyle::Shaded, VisualStyle::ShadedWithEdges}) {
    View3d view = framed(*s);
    view.visual_style = style;
    const Picture3d p = s->render(view, kWidth, kHeight);
    keep(p, "three_boxes_style" + std::to_string(int(style)) + ".png");
    const PixelBox want = projected_box(*s, view, {100, 200, 300});
    const PixelBox got = drawn_box(p);
    // Hidden-line faces are white on white: only their edges show the outline.
    EXPECT_NEAR(got.x0, want.x0, 2.0f) << int(style);
    EXPECT_NEAR(got.x1, want.x1, 2.0f) << int(style);
    EXPECT_NEAR(got.y0, want.y0, 2.0f) << int(style);
    EXPECT_NEAR(got.y1, want.y1, 2.0f) << int(style);
  }
}

TEST_F(Render3dTest, StylesDrawFacesAndEdgesAsNamed) {
  auto s = make(three_boxes());
  ASSERT_TRUE(s);
  View3d view = framed(*s);
  // Compares red with blue, so white, black and grey pixels count as 0 whatever their brightness.
  const auto coloured = [](const Picture3d& p) {
    std::size_t n = 0;  // pixels with a clear hue: only lit faces have one
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
      n += std::abs(int(p.rgba[i]) - int(p.rgba[i + 2])) > 40 ? 1 : 0;
    return n;
  };
  view.visual_style = VisualStyle::EdgesOnly;
  EXPECT_EQ(coloured(s->render(view, kWidth, kHeight)), 0u);
  view.visual_style = VisualStyle::HiddenLine;
  EXPECT_EQ(coloured(s->render(view, kWidth, kHeight)), 0u);
  view.visual_style = VisualStyle::Shaded;
  const Picture3d shaded = s->render(view, kWidth, kHeight);
  // The picture has 64000 pixels, so this asks for a little over 3 percent of them to be clearly
  // coloured.
  EXPECT_GT(coloured(shaded), 2000u);
  view.visual_style = VisualStyle::ShadedWithEdges;
  EXPECT_GT(differing_pixels(shaded, s->render(view, kWidth, kHeight), 8), 100u)
      << "edges add lines";
}

TEST_F(Render3dTest, CentrePixelPickReturnsTheElementDrawnThere) {
  auto s = make(three_boxes());
  ASSERT_TRUE(s);
  View3d view = framed(*s);
  const Picture3d plain = s->render(view, kWidth, kHeight);
  const ScreenRect rect{{0, 0}, {float(kWidth), float(kHeight)}};
  for (const std::int64_t id : {200, 300}) {
    const PixelBox b = projected_box(*s, view, {id});
    // Moves the middle of the box to the centre of its pixel: 120.7 becomes 120.5. Casting back to
    // an integer then gives 120, so the pick and the colour comparison below look at the same
    // pixel.
    const float x = std::floor((b.x0 + b.x1) / 2) + 0.5f, y = std::floor((b.y0 + b.y1) / 2) + 0.5f;
    const PickHit hit = pick(s->state, view, s->model, rect, x, y, {}, false, false);
    EXPECT_EQ(hit.element, id);
    // Selecting the picked element changes exactly the pixel under the pick.
    s->set_flags({id}, {});
    const Picture3d selected = s->render(view, kWidth, kHeight);
    // Clears the selection, so that the next element is again compared with `plain`, which was
    // drawn with nothing selected.
    s->set_flags({}, {});
    EXPECT_NE(std::memcmp(plain.at(std::uint32_t(x), std::uint32_t(y)),
                          selected.at(std::uint32_t(x), std::uint32_t(y)), 3),
              0);
  }
}

TEST_F(Render3dTest, HiddenElementsAreAbsent) {
  auto all = make(three_boxes());
  ASSERT_TRUE(all);
  View3d view = framed(*all);
  // The first list selects elements, the second hides them.
  all->set_flags({}, {200});
  const Picture3d hidden = all->render(view, kWidth, kHeight);
  // The same scene without element 200 at all, seen by the same camera.
  auto g = three_boxes();
  // The instance must go before `make` builds the scene from this geometry. `make` gets a copy of
  // the shared pointer, so `g` remains usable for the plan edges below.
  g->instances.erase(200);
  auto without = make(g);
  ASSERT_TRUE(without);
  // Scene coordinates are relative to this origin. Taking it over comes first, then the rebuild
  // that uses it, then the upload; otherwise the two pictures could be shifted against each other
  // under the one camera.
  without->state.scene_origin = all->state.scene_origin;
  without->scene = build_scene3d(without->model, without->state, plan_edges_for(*g));
  without->upload();
  const Picture3d absent = without->render(view, kWidth, kHeight);
  keep(hidden, "three_boxes_hidden200.png");
  keep(absent, "three_boxes_without200.png");
  // Tolerance 0: a hidden element may leave no trace, neither in its own pixels nor in what it
  // would have covered.
  EXPECT_EQ(differing_pixels(hidden, absent, 0), 0u);
}

TEST_F(Render3dTest, SectionBoxCutShowsItsCap) {
  auto s = make(test_models::boxes_geometry({{1, {0, 0, 0}, {10, 1, 4}}}));  // a wall 10 long
  ASSERT_TRUE(s);
  View3d view = framed(*s);
  view.yaw = 0.3f;  // look from +x, where the cut will be
  view.pitch = 0.3f;
  // The turned camera needs a new fit, since `framed` zoomed for the earlier angles.
  zoom_to_fit(s->state, view, s->model);
  SectionBox box;
  box.centre = glm::vec3(0, 0, 2);  // scene origin is the footprint centre (5, 0.5, 0)
  box.min = glm::vec3(-6, -2, -3);
  // In scene space the wall runs from x = -5 to 5. The section box ends at x = 0, so the half from
  // -5 to 0 is kept.
  box.max = glm::vec3(0, 2, 3);  // cuts the wall at its middle
  view.section_box = box;
  const Picture3d cut = s->render(view, kWidth, kHeight);
  keep(cut, "wall_section_cap.png");
  // The cap lies on the plane x = 0: project its centre and look for the hatch.
  const glm::mat4 P = view.view_projection(float(kWidth) / kHeight);
  const auto c = project_to_rect(P, {{0, 0}, {float(kWidth), float(kHeight)}}, glm::vec3(0, 0, 2));
  ASSERT_TRUE(c);
  // Counts the hatch lines and the ground between them in a square of 7 by 7 pixels, 49 in all.
  // Only neutral greys within 2 of 140 or 247 count; blended pixels fall in neither group.
  std::size_t ink = 0, paper = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      // A negative offset wraps round in unsigned arithmetic and still gives the right pixel: 160
      // plus -3 is 157. This holds while the centre is at least 3 pixels from the left and top
      // border.
      const unsigned char* px = cut.at(std::uint32_t(c->x) + dx, std::uint32_t(c->y) + dy);
      ink += std::abs(px[0] - 140) <= 2 && px[0] == px[1] && px[1] == px[2];
      paper += std::abs(px[0] - 247) <= 2 && px[0] == px[1] && px[1] == px[2];
    }
  EXPECT_GT(ink, 0u);
  EXPECT_GT(paper, 20u);
  // The far half of the wall is cut away: nothing is drawn beyond the box.
  const auto far_end =
      project_to_rect(P, {{0, 0}, {float(kWidth), float(kHeight)}}, glm::vec3(4.5f, 0, 3.5f));
  ASSERT_TRUE(far_end);
  const PixelBox kept = projected_box(*s, view, {1});
  (void)kept;
  // The point (4.5, 0, 3.5) lies inside the uncut wall, which reaches x = 5 and z = 4, so without
  // the cut it would not be white.
  EXPECT_TRUE(cut.is_white(std::uint32_t(far_end->x), std::uint32_t(far_end->y)));
}

TEST_F(Render3dTest, SameScenePictureAtOneAndEightThreads) {
  std::vector<Picture3d> pictures;
  std::vector<std::vector<VertexIn>> vertices;
  for (const int threads : {1, 8}) {
    // The limit lasts until the end of the loop body. That matters because TBB applies the
    // smallest limit alive: a leftover 1 would also hold the second round to one thread.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    auto s = make(three_boxes());
    ASSERT_TRUE(s);
    pictures.push_back(s->render(framed(*s), kWidth, kHeight));
    vertices.push_back(s->scene.vertices);
  }
  // Must be fatal: the byte comparison below reads as many vertices from both arrays as the first
  // one has.
  ASSERT_EQ(vertices[0].size(), vertices[1].size());
  EXPECT_EQ(
      std::memcmp(vertices[0].data(), vertices[1].data(), vertices[0].size() * sizeof(VertexIn)),
      0);
  EXPECT_EQ(pictures[0].rgba, pictures[1].rgba);
}

TEST_F(Render3dTest, SplitMeshesDrawTheSamePicture) {
  auto whole = make(three_boxes());
  // Buffers of 10 vertices: every box mesh (24 vertices) is split into pieces.
  auto split = make(three_boxes(), GpuLimits{10 * sizeof(VertexIn), 4096});
  ASSERT_TRUE(whole && split);
  // None of the three meshes fits into 10 vertices, so each becomes a split batch of its own.
  EXPECT_EQ(split->renderer->stats().split_batches, 3u);
  EXPECT_EQ(whole->renderer->stats().split_batches, 0u);
  const View3d view = framed(*whole);
  const Picture3d a = whole->render(view, kWidth, kHeight),
                  b = split->render(view, kWidth, kHeight);
  keep(b, "three_boxes_split.png");
  keep(a, "three_boxes_whole.png");
  EXPECT_EQ(differing_pixels(a, b, 0), 0u);
}

TEST_F(Render3dTest, UnchangedFrameDoesNoWork) {
  auto s = make(three_boxes());
  ASSERT_TRUE(s);
  const View3d view = framed(*s);
  const Frame3dParams params = view.frame_params(float(kWidth) / kHeight);
  EXPECT_EQ(s->renderer->render(kWidth, kHeight, params), PictureStatus::Recreated);
  // Taken after the first frame, so the checks below count just the frames drawn from here on.
  const auto drawn = s->renderer->stats().frames_drawn;
  EXPECT_EQ(s->renderer->render(kWidth, kHeight, params), PictureStatus::Current);
  EXPECT_EQ(s->renderer->stats().frames_drawn, drawn);
  Frame3dParams nan = params;
  nan.model_opacity = std::nanf("");
  s->renderer->render(kWidth, kHeight, nan);
  // The second call is the telling one: its parameters are the same as those just drawn, yet NaN
  // is unequal to itself, so it has to draw again.
  s->renderer->render(kWidth, kHeight, nan);
  EXPECT_EQ(s->renderer->stats().frames_drawn, drawn + 2) << "a NaN never matches the cached frame";
}

// A picture drawn in slices of a few triangles, one a call, ends as the
// picture drawn whole: every kind of batch (baked, instanced, split into
// pieces), every pass (see-through faces, edges, the section box's caps).
TEST_F(Render3dTest, APictureDrawnInSlicesEndsAsTheWholePicture) {
  struct Case {
    const char* name;
    GpuLimits limits;
    bool single_sample;
    float opacity;
    bool section_box;
  };
  const Case cases[] = {
      {"multisampled", {}, false, 1.0f, false},
      {"single-sampled", {}, true, 1.0f, false},
      {"split pieces", GpuLimits{10 * sizeof(VertexIn), 4096}, false, 1.0f, false},
      {"see-through", {}, false, 0.5f, false},
      {"section box", {}, false, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make(three_boxes(), c.limits);
    ASSERT_TRUE(s);
    // The last mesh placed three times: an instanced draw.
    SceneMesh& last = s->scene.meshes.back();
    // A mesh's instances are one run in the shared array. Appending copies extends the run only if
    // it ends where the array ends.
    ASSERT_EQ(last.instance_start + last.instance_count, s->scene.instances.size());
    for (int k = 1; k <= 2; ++k) {
      Instance copy = s->scene.instances[last.instance_start];
      // Both copies start from the first instance, so they stand 3 and 6 units above it.
      copy.origin[2] += 3.0f * static_cast<float>(k);
      s->scene.instances.push_back(copy);
      ++last.instance_count;
    }
    // The renderer draws from its own buffers, so the added instances show only after a new
    // upload. `framed` still fits the camera to the model's boxes, which don't include the copies.
    s->upload();
    View3d view = framed(*s);
    if (c.section_box) {
      SectionBox box;
      box.centre = glm::vec3(0, 0, 1);
      box.min = glm::vec3(-8, -5, -2);
      // The slab spans x = -6 to 6 in scene space, so the side at x = 1 cuts through it and gives
      // a cap to draw.
      box.max = glm::vec3(1, 5, 2);
      view.section_box = box;
    }
    Frame3dParams params = view.frame_params(float(kWidth) / kHeight);
    params.model_opacity = c.opacity;
    PictureRequest whole;
    whole.single_sample = c.single_sample;
    s->renderer->render(kWidth, kHeight, params, whole);
    EXPECT_EQ(s->renderer->stats().picture_slices, 1u);
    EXPECT_FALSE(s->renderer->stats().picture_pending);
    Picture3d a;
    ASSERT_TRUE(s->renderer->read_picture(a.rgba, a.width, a.height));

    PictureRequest sliced = whole;
    sliced.slice_ms = 1e-9;  // never more than the least work a slice
    sliced.least_slice_work = 12;
    // Copied before the view direction changes. Without the different picture in between, `again`
    // would match the finished one and nothing would be drawn.
    const Frame3dParams again = params;
    params.view_dir.x += 0.25f;  // another picture, begun, so that `again` starts anew
    s->renderer->render(kWidth, kHeight, params, sliced);
    int calls = 0;
    do {
      s->renderer->render(kWidth, kHeight, again, sliced);
      // The limit on calls turns a picture that never gets finished into a failed check instead of
      // an endless loop.
      ++calls;
    } while (s->renderer->stats().picture_pending && calls < 100000);
    EXPECT_FALSE(s->renderer->stats().picture_pending);
    EXPECT_GT(s->renderer->stats().picture_slices, 10u);
    // Each call draws one slice, and the count starts anew with the picture: the slice drawn for
    // the other view direction is not in it.
    EXPECT_EQ(static_cast<std::uint32_t>(calls), s->renderer->stats().picture_slices);
    Picture3d b;
    ASSERT_TRUE(s->renderer->read_picture(b.rgba, b.width, b.height));
    keep(b, std::string("sliced_") + c.name + ".png");
    keep(a, std::string("whole_") + c.name + ".png");
    EXPECT_EQ(differing_pixels(a, b, 0), 0u);
    // Whole, the same picture again does nothing.
    const auto frames = s->renderer->stats().frames_drawn;
    EXPECT_EQ(s->renderer->render(kWidth, kHeight, again, sliced), PictureStatus::Current);
    EXPECT_EQ(s->renderer->stats().frames_drawn, frames);
  }
}

// While a multisampled picture is drawn in slices, the last whole picture
// (here the single-sampled one of a moving camera) stays on show; the
// multisampled one shows once whole.
TEST_F(Render3dTest, AMultisampledPictureInSlicesShowsOnceWhole) {
  auto s = make(three_boxes());
  ASSERT_TRUE(s);
  const View3d view = framed(*s);
  const Frame3dParams params = view.frame_params(float(kWidth) / kHeight);
  PictureRequest moving;
  moving.single_sample = true;
  s->renderer->render(kWidth, kHeight, params, moving);
  const std::uint64_t single_texture = s->renderer->picture_handle();
  Picture3d single;
  ASSERT_TRUE(s->renderer->read_picture(single.rgba, single.width, single.height));

  PictureRequest at_rest;
  at_rest.slice_ms = 1e-9;
  at_rest.least_slice_work = 12;
  // The parameters are unchanged; the request for a multisampled picture is what starts a new one.
  // The status stays `Current` because the texture on show is still the old one.
  EXPECT_EQ(s->renderer->render(kWidth, kHeight, params, at_rest), PictureStatus::Current);
  // Fatal, because the checks that follow mean something only while the picture is unfinished.
  ASSERT_TRUE(s->renderer->stats().picture_pending);
  EXPECT_EQ(s->renderer->picture_handle(), single_texture);
  Picture3d shown;
  ASSERT_TRUE(s->renderer->read_picture(shown.rgba, shown.width, shown.height));
  EXPECT_EQ(differing_pixels(shown, single, 0), 0u) << "a part-drawn picture was shown";
  // Ends up holding the status of the last call, the one that completes the picture.
  PictureStatus status = PictureStatus::Current;
  for (int calls = 0; s->renderer->stats().picture_pending && calls < 100000; ++calls)
    status = s->renderer->render(kWidth, kHeight, params, at_rest);
  EXPECT_EQ(status, PictureStatus::Recreated) << "the GUI must take the multisampled texture";
  EXPECT_NE(s->renderer->picture_handle(), single_texture);
  Picture3d multisampled;
  ASSERT_TRUE(
      s->renderer->read_picture(multisampled.rgba, multisampled.width, multisampled.height));
  // Drawn only after the sliced picture has been read back, so the comparison uses pixels taken
  // before this call.
  const Picture3d whole = s->render(view, kWidth, kHeight);
  EXPECT_EQ(differing_pixels(multisampled, whole, 0), 0u);
}

// Reference pictures of two small models; llvmpipe draws them exactly, the
// tolerance absorbs other rasterisers' rounding at edges.
TEST_F(Render3dTest, ReferencePictures) {
  struct Case {
    const char* name;
    std::shared_ptr<quelmar::ModelGeometry> geometry;
    VisualStyle style;
  };
  auto glass = test_models::boxes_geometry({{1, {0, 0, 0}, {6, 6, 0.5}, 10},
                                            {2, {1, 1, 0.5}, {5, 1.3, 4}, 11},
                                            {3, {2, 3, 0.5}, {4, 5, 2}, 12}});
  glass->materials[10] = {150, 150, 150, 255};
  // Material 11 gets a name but no colour, unlike 10 and 12. It belongs to element 2, the upright
  // pane 0.3 thick.
  glass->names[11] = "Стекло";
  glass->materials[12] = {220, 170, 60, 255};
  for (const Case& c :
       {Case{"reference_three_boxes.png", three_boxes(), VisualStyle::ShadedWithEdges},
        Case{"reference_glass_pane.png", glass, VisualStyle::ShadedWithEdges}}) {
    auto s = make(c.geometry);
    ASSERT_TRUE(s);
    View3d view = framed(*s);
    view.visual_style = c.style;
    const Picture3d p = s->render(view, kWidth, kHeight);
    // Written before the reference is read, so the new picture exists when the message below
    // points to it.
    keep(p, c.name);
    RgbaImage reference;
    const auto path = test_paths::source_dir() / "src/gpu/reference" / c.name;
    ASSERT_TRUE(read_png(path.string(), reference))
        << "missing " << path << "; the new picture is in " << artefact(c.name);
    const ImageDifference d =
        compare_images(reference, RgbaImage{int(p.width), int(p.height), p.rgba});
    EXPECT_TRUE(d.same_size);
    // Of 64000 pixels, fewer than 128 may differ.
    EXPECT_LT(d.differing_fraction, 0.002) << c.name;
    EXPECT_LT(d.mean_abs_difference, 1.0) << c.name;
  }
}

TEST(MeshBatchPlan, SplitPiecesKeepWithinLimits) {
  SceneModel model =
      test_models::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}, {2, {2, 0, 0}, {3, 1, 1}}});
  View3dState state;
  const Scene3d scene = build_scene3d(model, state, plan_edges_for(*model.geometry));
  // Room for 7 vertices is less than the 24 of a box mesh, so both meshes have to be split.
  const BatchCapacity cap = BatchCapacity::of({7 * sizeof(VertexIn), 4096});
  const BatchPlans plans = plan_mesh_batches(scene, cap);
  ASSERT_EQ(plans.batches.size(), 2u);
  for (const auto& b : plans.batches) {
    // Throws if the batch is of another kind, which fails the test.
    const auto& split = std::get<SplitPlan>(b);
    std::size_t triangles = 0;
    for (const auto& piece : split.faces) {
      EXPECT_LE(piece.scene_vertices.size(), cap.max_vertices);
      EXPECT_LE(piece.indices.size(), cap.max_indices);
      triangles += piece.indices.size() / 3;
    }
    // A box has 6 faces of 2 triangles. The sum over the pieces shows that splitting neither
    // dropped nor added any.
    EXPECT_EQ(triangles, 12u);
  }
  // Generous limits: both meshes share one packed batch.
  const BatchPlans packed = plan_mesh_batches(scene, BatchCapacity::of({}));
  ASSERT_EQ(packed.batches.size(), 1u);
  EXPECT_EQ(std::get<PackedPlan>(packed.batches[0]).ranges.size(), 2u);
}

TEST(MeshBatchPlan, ScenesWithRangesOutsideTheirArraysAreNotRead) {
  SceneModel model =
      test_models::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}, {2, {2, 0, 0}, {3, 1, 1}}});
  View3dState state;
  Scene3d scene = build_scene3d(model, state, plan_edges_for(*model.geometry));
  // Three more indices are one triangle. A box has 36 indices, so mesh 0 now reads up to 39 and
  // takes in the first index of mesh 1, which the next line spoils.
  scene.meshes[0].index_count += 3;                  // past its own triangles into the next mesh's
  scene.indices[scene.meshes[1].index_start] = 999;  // past the mesh's vertices
  const BatchPlans plans = plan_mesh_batches(scene, BatchCapacity::of({}));
  EXPECT_EQ(plans.errors, 2u) << "index 999 spoils mesh 1 and, through the widened range, mesh 0";
  // Both meshes are left out whole, not just their bad triangles, so no batch remains.
  EXPECT_TRUE(plans.batches.empty());
}

}  // namespace
}  // namespace dorvek
