// The 3D view's point clouds: which clouds are uploaded and drawn, and what
// they look like, rendered headless as the canvas renders them.

#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "src/gpu/offscreen_render3d.hpp"
#include "src/gpu/point_cloud_gpu.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/test_models.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

constexpr std::uint32_t kWidth = 320, kHeight = 200;

// A renderer that only records what the cloud preparation hands it.
class RecordingRenderer final : public Renderer3d {
 public:
  void upload(const Scene3d&) override {}
  void write_flags(std::span<const std::uint8_t>) override {}
  using Renderer3d::render;
  // This override alone would hide the base's other render overloads; the using-declaration above
  // keeps them callable.
  PictureStatus render(std::uint32_t, std::uint32_t, const Frame3dParams&,
                       const PictureRequest&) override {
    return PictureStatus::NoPicture;
  }
  void prepare_picture(std::uint32_t, std::uint32_t, const PictureRequest&, std::uint32_t,
                       std::uint32_t) override {}
  bool read_picture(std::vector<unsigned char>&, std::uint32_t&, std::uint32_t&) override {
    return false;
  }
  MeshBufferStats stats() const override { return {}; }
  std::uint64_t picture_handle() const override { return 0; }
  bool present(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) override { return false; }
  // Both numbers must match: a held id with an older revision counts as missing, which is what
  // makes a changed cloud upload again.
  bool has_point_cloud(std::uint64_t id, std::uint64_t rev) const override {
    for (const auto& [i, r] : held)
      if (i == id && r == rev) return true;
    return false;
  }
  void sync_point_clouds(std::span<const std::uint64_t> kept,
                         std::span<const PointCloudUpload> uploads) override {
    // Copied, because the spans point into vectors local to draw_point_clouds, and the tests look
    // at them after it has returned.
    last_kept.assign(kept.begin(), kept.end());
    last_uploads.assign(uploads.begin(), uploads.end());
    // Ids no longer kept go first, so hiding a cloud releases its record even when there is
    // nothing to upload.
    std::erase_if(held, [&](const auto& h) {
      return std::find(kept.begin(), kept.end(), h.first) == kept.end();
    });
    for (const PointCloudUpload& u : uploads) {
      // A new revision replaces the old pair. Without this the id would be held twice and the
      // upload count would grow with each revision.
      std::erase_if(held, [&](const auto& h) { return h.first == u.points_id; });
      held.emplace_back(u.points_id, u.revision);
    }
  }
  void set_point_cloud_draws(std::span<const PointCloudDraw>) override {}
  std::size_t point_cloud_uploads() const override { return held.size(); }

  // Pairs of points id and revision, at most one pair per id after a sync.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held;
  std::vector<std::uint64_t> last_kept;
  std::vector<PointCloudUpload> last_uploads;
};

// An n by n grid in the xy plane, x following i and y following j. Red grows with i, green with j,
// and blue stays 60, so a point's colour tells its place.
PointCloud grid_cloud(int n, float spacing, float z) {
  PointCloud c;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The divisor is at least 1, so a grid of one point does not divide by zero. For n = 12, i =
      // 1 gives 255 / 11 = 23 and i = 11 gives 255.
      const auto r = static_cast<std::uint8_t>(255 * i / std::max(n - 1, 1));
      const auto g = static_cast<std::uint8_t>(255 * j / std::max(n - 1, 1));
      c.points.push_back(
          CloudPoint{i * spacing, j * spacing, z + 0.1f * ((i + j) % 3), r, g, 60, 255});
    }
  // The bounds are set by hand and must follow the points: the height pattern adds 0, 0.1 or 0.2
  // to z, hence z + 0.2 at the top.
  c.local = {{0, 0, z}, {(n - 1) * spacing, (n - 1) * spacing, z + 0.2}};
  // Uploads are looked up by this id, so two clouds sharing one would pass for the same points.
  c.points_id = next_cloud_points_id();
  c.transform.unit = CloudUnit::Ft;
  return c;
}

TEST(PointCloudDrawsTest, UploadsFollowVisibilityOpacityRevisionAndStep) {
  RecordingRenderer gpu;
  std::vector<PointCloud> clouds{grid_cloud(2, 1, 0), grid_cloud(1, 1, 0)};
  // The four grid points grow to ten, each with its index as x, so the uploaded x values show
  // which points the step of 3 picked.
  clouds[0].points.resize(10);
  for (std::size_t i = 0; i < 10; ++i) clouds[0].points[i].x = float(i);
  clouds[0].display_step = 3;
  clouds[1].opacity = 0.0f;
  std::vector<PointCloudDraw> draws;
  draw_point_clouds(draws, {0, 0, 0}, gpu, clouds, 1.5f);
  ASSERT_EQ(gpu.last_uploads.size(), 1u) << "a cloud at opacity 0 is not uploaded";
  std::vector<float> xs;
  for (const CloudPoint& p : gpu.last_uploads[0].points) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<float>{0, 3, 6, 9}));
  ASSERT_EQ(draws.size(), 2u) << "but it still has its draw record";
  // The expected 3 is the cloud's own size of 2 times the point scale of 1.5.
  EXPECT_EQ(draws[0].point_size, 3.0f);

  draw_point_clouds(draws, {0, 0, 0}, gpu, clouds, 1.0f);
  EXPECT_TRUE(gpu.last_uploads.empty()) << "an unchanged cloud is not uploaded again";
  ++clouds[0].gpu_revision;
  draw_point_clouds(draws, {0, 0, 0}, gpu, clouds, 1.0f);
  EXPECT_EQ(gpu.last_uploads.size(), 1u);
  EXPECT_EQ(gpu.held.size(), 1u) << "the re-upload replaces its record";
  // The other cloud is still at opacity 0, so no id is kept and the renderer ends up empty, while
  // that cloud's draw record remains as the single one.
  clouds[0].visible = 0;
  draw_point_clouds(draws, {0, 0, 0}, gpu, clouds, 1.0f);
  EXPECT_TRUE(gpu.held.empty());
  EXPECT_EQ(draws.size(), 1u);
}

TEST(PointCloudDrawsTest, ColourModesMapToTheShaderAndPlacementToTheScene) {
  const std::pair<CloudColorMode, std::uint8_t> table[] = {{CloudColorMode::Rgb, 0},
                                                           {CloudColorMode::Height, 1},
                                                           {CloudColorMode::Deviation, 3},
                                                           {CloudColorMode::Single, 0}};
  for (const auto& [mode, shader] : table) EXPECT_EQ(shader_point_color_mode(mode), shader);

  RecordingRenderer gpu;
  std::vector<PointCloud> clouds{grid_cloud(2, 1, 0)};
  clouds[0].color_mode = CloudColorMode::Single;
  // Far from the origin: the scene origin comes off before narrowing.
  clouds[0].transform.unit = CloudUnit::M;
  // 300,000 m is about 984,252 ft, where neighbouring floats are 0.0625 apart, far coarser than
  // the tolerances below. The subtraction has to happen in doubles for them to hold.
  clouds[0].transform.translate = {300000.0, 0.0, 10.0};
  const double ft = 3.2808398950131235;
  std::vector<PointCloudDraw> draws;
  draw_point_clouds(draws, {300000.0 * ft, 0.0, 0.0}, gpu, clouds, 1.0f);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].color_mode, 0);
  EXPECT_NEAR(draws[0].cloud_to_scene[12], 0.0f, 1e-3f);
  EXPECT_NEAR(draws[0].cloud_to_scene[14], 10 * ft, 1e-4f);
  EXPECT_NEAR(draws[0].z_min, 10 * ft, 1e-4f);
  // The grid gives its first point red 0, so a 14 can only have come from point_color.
  EXPECT_EQ(gpu.last_uploads[0].points[0].r, 14) << "the chosen colour is baked into the upload";
}

class PointCloudRenderTest : public ::testing::Test {
 protected:
  // Returns an empty optional after recording the failure, since gtest's ASSERT macros cannot be
  // used in a function that returns a value. Callers therefore assert on the result before using
  // it.
  std::optional<OffscreenScene> make(const GpuLimits& limits = {}) {
    std::string error;
    auto g = test_models::boxes_geometry({{1, {0, 0, 0}, {10, 10, 0.5}, 1}});
    // A near grey whose channels differ by at most 5, well under the 30 that coloured() looks for,
    // so the slab is not counted as points.
    g->materials[1] = {190, 190, 185, 255};
    auto s = OffscreenScene::create(scene_input_from_geometry(std::move(g)), error, limits);
    if (!s) ADD_FAILURE() << "no headless OpenGL 4.5: " << error;
    return s;
  }
  static View3d framed(const OffscreenScene& s) {
    View3d view;
    view.aspect = float(kWidth) / kHeight;
    reset_camera_to_model(s.state, view, s.model);
    zoom_to_box(s.state, view, s.model.all_elements_box());
    return view;
  }
  static Picture3d draw(OffscreenScene& s, const View3d& view, std::span<const PointCloud> clouds) {
    // The upload inside draw_point_clouds may need the scene's context, so it is made current
    // before the clouds are prepared, not just before the render.
    s.context->make_current();
    std::vector<PointCloudDraw> draws;
    draw_point_clouds(draws, s.state.scene_origin, *s.renderer, clouds, 1.0f);
    return s.render(view, kWidth, kHeight);
  }
  static std::size_t coloured(const Picture3d& p) {
    // Pixels that carry a point's colour, not the model's grey or white.
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < p.height; ++y)
      for (std::uint32_t x = 0; x < p.width; ++x) {
        const unsigned char* c = p.at(x, y);
        // This counts fewer pixels than the points cover: the grid of 12 has a point of 46, 46, 60
        // at i = j = 2, whose channels are too close to count. The tests therefore compare counts
        // or use loose lower bounds.
        if (std::abs(int(c[0]) - int(c[1])) > 30 || std::abs(int(c[1]) - int(c[2])) > 30) ++n;
      }
    return n;
  }
  static std::filesystem::path artefact(const std::string& name) {
    const auto dir = std::filesystem::current_path() / "render3d_artefacts";
    std::filesystem::create_directories(dir);
    return dir / name;
  }
};

TEST_F(PointCloudRenderTest, CloudAboveASlabMatchesItsReferencePicture) {
  auto s = make();
  ASSERT_TRUE(s);
  std::vector<PointCloud> clouds{grid_cloud(12, 0.8f, 2.0f)};
  clouds[0].point_size = 6.0f;
  const View3d view = framed(*s);
  const Picture3d p = draw(*s, view, clouds);
  const char* name = "reference_point_cloud.png";
  // Written before the reference is read, so a run that fails below still leaves the new picture
  // to look at.
  write_png(artefact(name).string(), RgbaImage{int(p.width), int(p.height), p.rgba});
  // 576 pixels, an average of four for each of the 144 points.
  EXPECT_GT(coloured(p), 12u * 12u * 4u) << "every point is a few pixels wide";
  RgbaImage reference;
  const auto path = test_paths::source_dir() / "src/gpu/reference" / name;
  ASSERT_TRUE(read_png(path.string(), reference))
      << "missing " << path << "; the new picture is in " << artefact(name);
  const ImageDifference d =
      compare_images(reference, RgbaImage{int(p.width), int(p.height), p.rgba});
  EXPECT_TRUE(d.same_size);
  EXPECT_LT(d.differing_fraction, 0.002);
  EXPECT_LT(d.mean_abs_difference, 1.0);
}

// Follows one scene through a series of changes. Each step builds on the clouds and camera the
// previous one left, so their order matters.
TEST_F(PointCloudRenderTest, MovingHidingAndClippingChangeWhatIsDrawn) {
  auto s = make();
  ASSERT_TRUE(s);
  std::vector<PointCloud> clouds{grid_cloud(12, 0.8f, 2.0f), grid_cloud(4, 0.5f, 4.0f)};
  for (PointCloud& c : clouds) c.point_size = 6.0f;
  View3d view = framed(*s);
  const Picture3d both = draw(*s, view, clouds);
  EXPECT_EQ(s->renderer->point_cloud_uploads(), 2u);
  // The baseline for the two checks below: the identical second draw must leave it alone, and
  // hiding a cloud must add exactly one frame.
  const std::uint64_t frames = s->renderer->stats().frames_drawn;
  draw(*s, view, clouds);
  EXPECT_EQ(s->renderer->stats().frames_drawn, frames) << "nothing changed: no new frame";

  clouds[1].visible = 0;
  const Picture3d one = draw(*s, view, clouds);
  EXPECT_EQ(s->renderer->point_cloud_uploads(), 1u);
  EXPECT_EQ(s->renderer->stats().frames_drawn, frames + 1) << "hiding a cloud draws again";
  EXPECT_LT(coloured(one), coloured(both));

  // Moving the cloud off the slab's side moves its pixels without an upload.
  CloudTransform moved = clouds[0].transform;
  // The copied transform keeps its unit of feet; just the translation and the turn about z are
  // set.
  moved.translate = {0.0, 0.0, 0.0};
  moved.rotate_z_deg = 180.0;
  clouds[0].set_transform(moved);
  const Picture3d turned = draw(*s, view, clouds);
  EXPECT_NE(turned.rgba, one.rgba);

  // The section box cuts clouds as it cuts the model: keep x below 1 ft.
  clouds[0].set_transform(CloudTransform{0, {}, {}, CloudUnit::Ft});
  // The turn has been undone, so the grid's columns stand at x = 0, 0.8, 1.6 and so on, and this
  // uncut picture is what the cut one is measured against.
  const Picture3d whole = draw(*s, view, clouds);
  const glm::vec3 lo = s->state.to_scene(std::array<double, 3>{-1.0, -1.0, -1.0});
  const glm::vec3 hi = s->state.to_scene(std::array<double, 3>{1.0, 20.0, 20.0});
  // Maps the box onto the unit cube: the translation, applied first, brings lo to 0, and the scale
  // then brings hi to 1. With x from -1 to 1, the columns at 0 and 0.8 land on 0.5 and 0.9,
  // inside; the one at 1.6 lands on 1.3, outside.
  view.clip_override =
      glm::scale(glm::mat4(1.0f), 1.0f / (hi - lo)) * glm::translate(glm::mat4(1.0f), -lo);
  const Picture3d cut = draw(*s, view, clouds);
  EXPECT_GT(coloured(cut), 0u);
  // Two columns of twelve are a sixth of the points; the limit of a quarter leaves room for uneven
  // overlap and perspective.
  EXPECT_LT(coloured(cut) * 4, coloured(whole)) << "only two of twelve columns remain";
}

TEST_F(PointCloudRenderTest, CloudTooLargeForOneBufferIsSilentlySkipped) {
  // A buffer limit of 1600 bytes lies between the two clouds: 144 points need 2304 bytes, while
  // the 25 of the small one need 400 and fit.
  auto s = make(GpuLimits{16 * 100, 4096});
  ASSERT_TRUE(s);
  std::vector<PointCloud> clouds{grid_cloud(12, 0.8f, 2.0f), grid_cloud(5, 0.5f, 4.0f)};
  const Picture3d p = draw(*s, framed(*s), clouds);
  EXPECT_EQ(s->renderer->point_cloud_uploads(), 1u) << "144 points of 16 bytes exceed the buffer";
  EXPECT_GT(coloured(p), 0u) << "the small cloud still shows";
}

}  // namespace
}  // namespace dorvek
