// The offscreen picture: its size on a given device and budget, and the
// multisampled and single-sampled pictures the renderer keeps side by side.

#include "src/gpu/picture_target.hpp"

#include <set>

#include <gtest/gtest.h>

#include "src/gpu/offscreen_render3d.hpp"
#include "src/ui/shown_texture_changes.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

TEST(PictureTargetSize, DeviceLimitsAndBudget) {
  struct Case {
    const char* what;
    std::uint32_t w, h, mode, budget, max_texture;
    PictureSize expected;
  };
  for (const Case& c : {
           Case{"an empty request is one pixel", 0, 0, 0, 0, 16384, {1, 1}},
           Case{"never more than 8192 on a side", 20000, 10000, 0, 0, 16384, {8192, 4096}},
           Case{"nor more than the device allows", 5000, 1000, 0, 0, 2048, {2048, 409}},
           Case{"a device reporting 0 counts as 1", 300, 200, 0, 0, 0, {1, 1}},
           Case{"the budget keeps the aspect", 2000, 1000, 1, 1'000'000, 16384, {1414, 707}},
           Case{"a budget of 0 is one pixel", 2000, 1000, 1, 0, 16384, {1, 1}},
           Case{"the budget only shrinks", 300, 200, 1, 2'000'000, 16384, {300, 200}},
           Case{
               "without size mode 1 the budget is ignored", 2000, 1000, 0, 10, 16384, {2000, 1000}},
       })
    EXPECT_EQ(picture_target_size(c.w, c.h, c.mode, c.budget, c.max_texture), c.expected) << c.what;
}

TEST(PictureTarget, MultisampledUnlessAskedOtherwise) {
  std::string error;
  auto scene = OffscreenScene::create(
      test_models::boxes_model({{1, {0, 0, 0}, {4, 4, 4}}, {2, {5, 0, 0}, {7, 3, 2}}}), error);
  ASSERT_TRUE(scene) << error;
  View3d view;
  view.aspect = 1.5f;
  view.visual_style = VisualStyle::Shaded;
  reset_camera_to_model(scene->state, view, scene->model);
  scene->context->make_current();
  Renderer3d& r = *scene->renderer;
  const Frame3dParams params = view.frame_params(1.5f);
  const auto grey_levels = [&] {
    Picture3d p;
    r.read_picture(p.rgba, p.width, p.height);
    std::set<int> levels;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) levels.insert(p.rgba[i]);
    return levels.size();
  };
  EXPECT_EQ(r.render(150, 100, params), PictureStatus::Recreated);
  EXPECT_EQ(r.stats().picture_samples, 4u);
  const std::size_t smooth = grey_levels();
  const auto drawn = r.stats().frames_drawn;
  const std::uint64_t changes = shown_texture_changes();
  EXPECT_EQ(r.render(150, 100, params), PictureStatus::Current);
  EXPECT_EQ(r.stats().frames_drawn, drawn) << "an unchanged frame is not drawn again";
  EXPECT_EQ(shown_texture_changes(), changes) << "an unchanged picture is reported as changed";
  // Another camera into the same texture: the window must paint the frame
  // that shows it, however equal its draw lists are to the last frame's.
  Frame3dParams turned = params;
  turned.view_dir = -turned.view_dir;
  EXPECT_EQ(r.render(150, 100, turned), PictureStatus::Current);
  EXPECT_GT(shown_texture_changes(), changes) << "a picture drawn again went unreported";
  EXPECT_EQ(r.render(150, 100, params), PictureStatus::Current);
  // Single-sampled: its own texture, and only the face shades at the edges.
  PictureRequest moving;
  moving.single_sample = true;
  EXPECT_EQ(r.render(150, 100, params, moving), PictureStatus::Recreated);
  EXPECT_EQ(r.stats().picture_samples, 1u);
  const std::size_t hard = grey_levels();
  EXPECT_GT(smooth, hard + 10) << "multisampling blends the edges";
  // Back to the multisampled picture: the other texture again.
  EXPECT_EQ(r.render(150, 100, params), PictureStatus::Recreated);
  EXPECT_EQ(r.render(150, 100, params), PictureStatus::Current);
  // A budget in size mode 1 shrinks the picture.
  PictureRequest budget;
  budget.size_mode = 1;
  budget.pixel_budget = 3750;
  r.render(150, 100, params, budget);
  EXPECT_EQ(r.stats().picture_size, (PictureSize{75, 50}));
}

}  // namespace
}  // namespace dorvek
