// One camera per 3D view: opening a saved 3D view the first time takes the
// camera the document saved; leaving it keeps the user's camera for it, and
// coming back brings that camera back. Plans and schedules never touch it.

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

App app_with_saved_views() {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}}, 1));
  const std::array<double, 3> o = app.views->view3d_state.scene_origin;
  View3DDef five;
  five.id = 5;
  five.name = "{3D} с камеры";
  five.dir = {1, 0, 0};
  five.eye = std::array<double, 3>{o[0], o[1] - 30, o[2] + 30};  // from −y, 45° above
  five.target = o;
  View3DDef seven;
  seven.id = 7;
  seven.name = "{3D} сверху";
  seven.dir = {0, 0, 1};  // no eye: orthographic, from above
  app.model->views_3d = {five, seven};
  return app;
}

bool same_camera(const View3d& a, const View3d& b) {
  return a.target == b.target && a.yaw == b.yaw && a.pitch == b.pitch && a.distance == b.distance &&
         a.orthographic == b.orthographic && a.section_box == b.section_box &&
         a.visual_style == b.visual_style;
}

TEST(ViewCamerasTest, ASavedViewsTabIsNamedAfterTheView) {
  App app = app_with_saved_views();
  app.model->views_3d.push_back({});
  app.model->views_3d.back().id = 9;  // a view the document left unnamed
  EXPECT_EQ(app.view_tab_title(ViewRef::saved_view(5)), "{3D} с камеры");
  EXPECT_EQ(app.view_tab_title(ViewRef::saved_view(7)), "{3D} сверху");
  EXPECT_EQ(app.view_tab_title(ViewRef::saved_view(9)), "{3D}");
  EXPECT_EQ(app.view_tab_title(ViewRef::saved_view(99)), "{3D}");
  EXPECT_EQ(app.view_tab_title(ViewRef::default_3d()), "{3D}");
}

// The document's own "{3D}" is the default 3D view Revit made: the browser
// lists the editor's {3D} for it, once, and every other saved view after it.
TEST(ViewCamerasTest, TheBrowserListsTheDefaultThreeDViewOnce) {
  App app = app_with_saved_views();
  View3DDef stored;
  stored.id = 3;
  stored.name = "{3D}";
  app.model->views_3d.insert(app.model->views_3d.begin(), stored);
  EXPECT_EQ(app.browser_3d_views(),
            (std::vector<ViewRef>{ViewRef::default_3d(), ViewRef::saved_view(5),
                                  ViewRef::saved_view(7)}));
  app.model->views_3d.clear();
  EXPECT_EQ(app.browser_3d_views(), std::vector<ViewRef>{ViewRef::default_3d()});
}

TEST(ViewCamerasTest, EachThreeDViewKeepsItsOwnCamera) {
  App app = app_with_saved_views();
  app.views->view3d.reset_requested = true;  // a loaded model asks for the overview
  const View3d overview = app.views->view3d;

  // The first opening of a saved view positions the camera as it was saved,
  // and the pending overview no longer replaces it.
  app.open_view(ViewRef::saved_view(5));
  EXPECT_FALSE(app.views->view3d.reset_requested);
  EXPECT_FALSE(app.views->view3d.orthographic);
  EXPECT_NEAR(app.views->view3d.yaw, -std::numbers::pi_v<float> / 2, 1e-5f);
  EXPECT_NEAR(app.views->view3d.pitch, std::numbers::pi_v<float> / 4, 1e-5f);
  EXPECT_NEAR(app.views->view3d.distance, std::sqrt(1800.0f), 1e-3f);
  EXPECT_EQ(app.views->current_3d_view, ViewRef::saved_view(5));

  // The user turns it; another saved view, then back: the turned camera.
  app.views->view3d.yaw += 0.3f;
  app.views->view3d.visual_style = VisualStyle::HiddenLine;
  const View3d turned = app.views->view3d;
  app.open_view(ViewRef::saved_view(7));
  EXPECT_TRUE(app.views->view3d.orthographic);
  EXPECT_NEAR(app.views->view3d.pitch, 1.569f, 1e-5f);
  const View3d seven = app.views->view3d;
  app.open_view(ViewRef::saved_view(5));
  EXPECT_TRUE(same_camera(app.views->view3d, turned));

  // A plan leaves the camera alone; the model's own 3D view gets back the
  // camera it had before the saved views were opened.
  app.open_view(ViewRef::floor_plan(0));
  EXPECT_TRUE(same_camera(app.views->view3d, turned));
  EXPECT_EQ(app.views->current_3d_view, ViewRef::saved_view(5));
  app.open_view(ViewRef::default_3d());
  EXPECT_TRUE(same_camera(app.views->view3d, overview));
  // Reopening the current view changes only the tab.
  const std::size_t tabs = app.views->view_tabs.size();
  app.open_view(ViewRef::default_3d());
  EXPECT_TRUE(same_camera(app.views->view3d, overview));
  EXPECT_EQ(app.views->view_tabs.size(), tabs);
  app.open_view(ViewRef::saved_view(7));
  EXPECT_TRUE(same_camera(app.views->view3d, seven));
  // Each camera lives in one place: the one on screen is not also kept.
  EXPECT_FALSE(app.views->camera3d_by_view.contains(ViewRef::saved_view(7)));
  EXPECT_EQ(app.views->camera3d_by_view.size(), 2u);

  // A saved view the model does not hold leaves the camera as it is.
  app.open_view(ViewRef::saved_view(99));
  EXPECT_TRUE(same_camera(app.views->view3d, seven));

  // A new model forgets the cameras of the last one's views.
  app.adopt_loaded_model(make_loaded_model("n", {}, 1));
  EXPECT_TRUE(app.views->camera3d_by_view.empty());
  EXPECT_EQ(app.views->current_3d_view, ViewRef::default_3d());
}

// Real documents' saved 3D views, opened from the browser: each looks along
// its stored direction; a camera (perspective) view from its own eye, whose
// direction from the target is the stored one; the section box shows when it
// was active; the whole camera is finite. (The corpus's one camera view of a
// document's own is a family's.)
TEST(ViewCamerasTest, RealProjectsSavedViewsLookAsSaved) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  struct Case {
    const char* file;
    std::size_t perspective, boxed;  // at least this many views
  };
  for (const Case& c : {Case{"2019_LittleHouse.rvt", 0, 1}, Case{"2013_instparam.rvt", 0, 0},
                        Case{"2019_empty.rfa", 1, 0}}) {
    SCOPED_TRACE(c.file);
    set_current_language(Language::Russian);
    App app = App::create({}, std::nullopt, false, {});
    app.start_model_load(quelmar::corpus::corpus_file(c.file));
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.document.model_load.active() && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(app.model);
    ASSERT_FALSE(app.model->views_3d.empty());
    std::size_t perspective = 0, boxed = 0;
    for (const View3DDef& saved : app.model->views_3d) {
      SCOPED_TRACE(saved.name);
      app.open_view(ViewRef::saved_view(saved.id));
      const View3d& camera = app.views->view3d;
      const glm::dvec3 dir(saved.dir[0], saved.dir[1], saved.dir[2]);
      const glm::vec3 looking = normalize_or_zero(camera.eye() - camera.target);
      EXPECT_EQ(camera.orthographic, !saved.eye);
      EXPECT_EQ(camera.section_box.has_value(), saved.section_box && saved.section_box_active);
      ASSERT_TRUE(std::isfinite(camera.distance) && camera.distance > 0);
      if (saved.section_box && saved.section_box_active) ++boxed;
      if (saved.eye && saved.target) {
        ++perspective;
        const glm::dvec3 back((*saved.eye)[0] - (*saved.target)[0],
                              (*saved.eye)[1] - (*saved.target)[1],
                              (*saved.eye)[2] - (*saved.target)[2]);
        // Revit's view direction points from the target towards the viewer.
        EXPECT_GT(glm::dot(glm::normalize(back), dir), 0.999);
        EXPECT_GT(glm::dot(looking, glm::vec3(glm::normalize(back))), 0.9999f);
        const glm::vec3 eye = app.views->view3d_state.to_scene(*saved.eye);
        EXPECT_LT(glm::distance(camera.eye(), eye), 1e-3f * camera.distance);
      } else {
        // The pitch is held short of straight up or down by a thousandth.
        EXPECT_GT(glm::dot(looking, glm::vec3(dir)), 0.9999f);
        EXPECT_GE(camera.distance, 5.0f);
      }
    }
    EXPECT_GE(perspective, c.perspective) << "camera views";
    EXPECT_GE(boxed, c.boxed) << "views with an active section box";
  }
}

}  // namespace
}  // namespace dorvek
