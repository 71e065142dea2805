// The 3D canvas as a user meets it: input replayed frame by frame, the
// picture rendered headless through EGL on Mesa's software rasteriser, and
// the whole canvas hosted in a Dear ImGui window drawn into an offscreen
// framebuffer, compared with a small reference picture.

#include "src/gpu/canvas3d.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <unistd.h>

#include "src/gpu/headless_gl.hpp"
#include "src/gpu/offscreen_render3d.hpp"
#include "src/gpu/shader_warm_up.hpp"
#include "src/gpu/show_view3d.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"
#include "src/ui/interface_fonts.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/test_models.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Kind = CanvasEvent::Kind;

SceneModel three_boxes() {
  auto g = test_models::boxes_geometry({{100, {0, 0, 0}, {12, 8, 1}, 1},
                                        {200, {1, 1, 1}, {4, 4, 6}, 2},
                                        {300, {7, 2, 1}, {11, 7, 3}, 3}});
  g->materials[1] = {180, 180, 170, 255};
  g->materials[2] = {200, 80, 60, 255};
  g->materials[3] = {60, 110, 200, 255};
  SceneModel m = scene_input_from_geometry(std::move(g));
  m.elements.at(200).is_wall = true;
  return m;
}

fs::path artefact(const std::string& name) {
  const fs::path dir = fs::current_path() / "canvas3d_artefacts";
  fs::create_directories(dir);
  return dir / name;
}

CanvasEvent ev(Kind k, glm::vec2 p, MouseButton b = MouseButton::Primary) {
  CanvasEvent e;
  e.kind = k;
  e.position = p;
  e.button = b;
  return e;
}

// A framebuffer of our own to stand for the window's.
struct TargetFbo {
  GLuint fbo = 0, colour = 0;
  int width, height;
  TargetFbo(int w, int h) : width(w), height(h) {
    glCreateTextures(GL_TEXTURE_2D, 1, &colour);
    glTextureStorage2D(colour, 1, GL_RGBA8, w, h);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
  }
  ~TargetFbo() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
  }
  RgbaImage read() const {
    RgbaImage image{width, height, std::vector<unsigned char>(std::size_t(width) * height * 4)};
    std::vector<unsigned char> bottom_up(image.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(colour, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(bottom_up.size()),
                      bottom_up.data());
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
      std::copy_n(bottom_up.data() + (height - 1 - y) * row, row, image.pixels.data() + y * row);
    return image;
  }
};

class Canvas3dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = HeadlessGlContext::create(error);
    ASSERT_TRUE(context) << "no headless OpenGL 4.5: " << error;
    state = new_view3d_state_for_model(model);
    view.aspect = rect.width() / rect.height();
    reset_camera_to_model(state, view, model);
    zoom_to_box(state, view, model.all_elements_box());
  }
  void TearDown() override {
    if (context) context->make_current();
    canvas.reset();  // its GL objects go while the context is current
  }
  CanvasFrame frame(std::vector<CanvasEvent> events = {}) {
    time += 1.0 / 60;
    const CanvasFrameInput in = canvas->pointer().frame(rect, time, events);
    return canvas->frame(state, view, model, edges, selection, hidden, rect, in);
  }
  CanvasPick click(glm::vec2 p) {
    frame({ev(Kind::Move, p), ev(Kind::Press, p)});
    return frame({ev(Kind::Release, p)}).pick;
  }
  Picture3d picture() {
    Picture3d p;
    canvas->renderer()->read_picture(p.rgba, p.width, p.height);
    return p;
  }
  glm::vec2 screen_of(std::int64_t id) const {
    const SceneBox b = state.to_scene(model.elements.at(id).box);
    glm::vec3 c = (b.min + b.max) * 0.5f;
    c.z = b.max.z;
    return *project_to_rect(view.view_projection(rect.width() / rect.height()), rect, c);
  }

  std::unique_ptr<HeadlessGlContext> context;
  std::unique_ptr<Canvas3d> canvas = std::make_unique<Canvas3d>();
  SceneModel model = three_boxes();
  PlanEdgeCache edges = plan_edges_for(*model.geometry);
  View3dState state;
  View3d view;
  std::set<std::int64_t> selection;
  HiddenSet hidden;
  ScreenRect rect{{0, 0}, {320, 200}};
  double time = 1.0;
};

TEST_F(Canvas3dTest, ClickSelectsAndTheNextPictureHighlightsIt) {
  frame();
  const Picture3d before = picture();
  ASSERT_EQ(before.width, 320u);
  const glm::vec2 p = screen_of(200);
  const CanvasPick pick = click(p);
  ASSERT_EQ(pick.kind, CanvasPick::Kind::Single);
  ASSERT_EQ(pick.element, 200);
  selection = {200};  // as the host applies the pick
  const auto uploads = canvas->stats().flag_uploads;
  frame();
  EXPECT_EQ(canvas->stats().flag_uploads, uploads + 1);
  frame();
  EXPECT_EQ(canvas->stats().flag_uploads, uploads + 1) << "unchanged flags are not sent again";
  const Picture3d after = picture();
  const auto x = std::uint32_t(p.x), y = std::uint32_t(p.y + 4);
  const unsigned char* a = before.at(x, y);
  const unsigned char* b = after.at(x, y);
  EXPECT_NE(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3)) << "the selection shows";
  RgbaImage image{int(after.width), int(after.height), after.rgba};
  write_png(artefact("selected.png").string(), image);
}

TEST_F(Canvas3dTest, APreparedCanvasDrawsItsFirstPictureIntoThePreparedTarget) {
  // Prepared at a fractional size and scale: the first frame must ask for
  // exactly that picture, or the preparation was for nothing.
  const ScreenRect odd{{10, 20}, {10 + 213.4f, 20 + 141.6f}};
  ASSERT_TRUE(canvas->prepare({odd.width(), odd.height()}, 1.5f));
  const std::uint64_t prepared = canvas->picture_handle();
  ASSERT_NE(prepared, 0u);
  EXPECT_TRUE(state.element_slots.empty()) << "preparing builds no scene";
  CanvasFrameOptions options;
  options.pixels_per_point = 1.5f;
  const CanvasFrameInput in = canvas->pointer().frame(odd, time, {});
  canvas->frame(state, view, model, edges, selection, hidden, odd, in, options);
  EXPECT_EQ(canvas->stats().last_status, PictureStatus::Current);
  EXPECT_EQ(canvas->picture_handle(), prepared);
  const Picture3d first = picture();
  EXPECT_EQ(first.width, 320u);  // 213.4 x 1.5, rounded
  EXPECT_EQ(first.height, 212u);
  // And the model is in it: not all background.
  std::size_t drawn = 0;
  for (std::size_t i = 0; i + 3 < first.rgba.size(); i += 4)
    drawn += first.rgba[i] < 200 || first.rgba[i + 1] < 200 || first.rgba[i + 2] < 200;
  EXPECT_GT(drawn, 1000u);
}

// A model too large for one frame's slice is drawn over several frames,
// each asking for the next at once; the single-sampled first picture is
// finished before the multisampled one starts, and the picture on show is
// never part of a multisampled one.
TEST_F(Canvas3dTest, ALargeModelsPictureComesOverSeveralFramesEachAskingForTheNext) {
  std::vector<test_models::PlacedBox> boxes;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 60; ++j)
      boxes.push_back(
          {1 + i * 60 + j, {i * 2.0, j * 2.0, 0}, {i * 2.0 + 1, j * 2.0 + 1, 1.0 + (i + j) % 3}});
  model = test_models::boxes_model(boxes);
  edges = plan_edges_for(*model.geometry);
  state = new_view3d_state_for_model(model);
  reset_camera_to_model(state, view, model);
  zoom_to_box(state, view, model.all_elements_box());
  // Prepared as the window prepares it, step by step: the first picture is
  // single-sampled.
  Canvas3d::Preparation step = Canvas3d::Preparation::Pending;
  for (int steps = 0; step == Canvas3d::Preparation::Pending && steps < 100; ++steps)
    step = canvas->prepare_step({rect.width(), rect.height()}, 1.0f);
  ASSERT_EQ(step, Canvas3d::Preparation::Ready);
  int frames = 0, single_frames = 0;
  bool multisampled_begun = false;
  for (;;) {
    const CanvasFrame shown = frame();
    ++frames;
    const MeshBufferStats stats = canvas->renderer()->stats();
    if (stats.picture_samples == 1) {
      ++single_frames;
      EXPECT_FALSE(multisampled_begun)
          << "the single-sampled picture came back at frame " << frames;
    } else {
      multisampled_begun = true;
      if (stats.picture_pending)
        EXPECT_EQ(canvas->picture_handle(), canvas->renderer()->picture_handle());
    }
    if (stats.picture_pending)
      EXPECT_EQ(shown.repaint_after, std::optional<double>(0)) << "no frame for the next slice";
    if (!stats.picture_pending && stats.picture_samples > 1) break;
    ASSERT_LT(frames, 2000);
  }
  EXPECT_GT(single_frames, 1) << "the first picture was not drawn in slices";
  EXPECT_GT(frames, single_frames + 1) << "the multisampled picture was not drawn in slices";
  std::size_t drawn = 0;
  const Picture3d last = picture();
  for (std::size_t i = 0; i + 3 < last.rgba.size(); i += 4)
    drawn += last.rgba[i] < 200 || last.rgba[i + 1] < 200 || last.rgba[i + 2] < 200;
  EXPECT_GT(drawn, 1000u);
}

// A large target is written a band of rows a step, so no step of a loading
// window pays for all of it; the first picture then lands in that target,
// whole and single-sampled, and the frames after it write the multisampled
// target a band a frame, each asking for the next, before the pictures at
// rest are multisampled.
TEST_F(Canvas3dTest, ALargeCanvasIsPreparedInBandsAndItsFirstPictureIsWhole) {
  const ScreenRect large{{0, 0}, {1200, 800}};
  int steps = 0;
  Canvas3d::Preparation step = Canvas3d::Preparation::Pending;
  while (step == Canvas3d::Preparation::Pending && steps < 100) {
    step = canvas->prepare_step({large.width(), large.height()}, 1.0f);
    ++steps;
  }
  ASSERT_EQ(step, Canvas3d::Preparation::Ready);
  // The renderer, four small passes, the bands and the full-size pass.
  EXPECT_GT(steps, 1 + 4 + 1 + 1) << "the target was written in one piece";
  const std::uint64_t prepared = canvas->picture_handle();
  const CanvasFrameInput in = canvas->pointer().frame(large, time, {});
  const CanvasFrame shown =
      canvas->frame(state, view, model, edges, selection, hidden, large, in, {});
  EXPECT_EQ(canvas->picture_handle(), prepared);
  EXPECT_EQ(canvas->renderer()->stats().picture_samples, 1u) << "the first picture";
  EXPECT_EQ(shown.repaint_after, std::optional<double>(0)) << "no frame for the next band";
  const Picture3d first = picture();
  ASSERT_EQ(first.width, 1200u);
  std::size_t drawn = 0, white = 0;
  for (std::size_t i = 0; i + 3 < first.rgba.size(); i += 4) {
    drawn += first.rgba[i] < 200 || first.rgba[i + 1] < 200 || first.rgba[i + 2] < 200;
    white += first.rgba[i] == 255 && first.rgba[i + 1] == 255 && first.rgba[i + 2] == 255 &&
             first.rgba[i + 3] == 255;
  }
  EXPECT_GT(drawn, 1000u);
  // Every other pixel is the background, none left from the bands.
  EXPECT_GT(white, first.rgba.size() / 4 / 2);
  EXPECT_EQ(first.rgba[3], 255);
  EXPECT_EQ(first.rgba[first.rgba.size() - 1], 255);
  // A band a frame (eight of them for a 1200 x 800 canvas), then at rest.
  int frames = 1;
  CanvasFrame next = shown;
  while (next.repaint_after && frames < 20) {
    next = canvas->frame(state, view, model, edges, selection, hidden, large,
                         canvas->pointer().frame(large, time, {}), {});
    ++frames;
  }
  EXPECT_GT(frames, 4) << "the multisampled target was written in one piece";
  EXPECT_GT(canvas->renderer()->stats().picture_samples, 1u) << "the picture at rest";
  const Picture3d at_rest = picture();
  ASSERT_EQ(at_rest.width, 1200u);
  std::size_t drawn_at_rest = 0;
  for (std::size_t i = 0; i + 3 < at_rest.rgba.size(); i += 4)
    drawn_at_rest +=
        at_rest.rgba[i] < 200 || at_rest.rgba[i + 1] < 200 || at_rest.rgba[i + 2] < 200;
  EXPECT_NEAR(static_cast<double>(drawn_at_rest), static_cast<double>(drawn), drawn * 0.05);
}

// While the process's shader warm-up has yet to draw its passes, a step
// prepares nothing (it would compile the same variants in the host's
// frame); the warm-up's end wakes the host, and the steps then go on to a
// prepared canvas. A model that comes before the preparation got through
// still has its first picture single-sampled, the multisampled one after
// the target's bands.
TEST_F(Canvas3dTest, APreparationWaitsForTheShaderWarmUpThatWakesItsHost) {
  std::atomic<int> wakes{0};
  {
    ShaderWarmUp warm_up([&] { ++wakes; });
    EXPECT_TRUE(shader_warm_up_under_way());
    EXPECT_EQ(canvas->prepare_step({64, 64}, 1.0f), Canvas3d::Preparation::Waiting);
    EXPECT_EQ(canvas->renderer(), nullptr) << "a waiting step made the renderer";
    warm_up.start_passes();
  }
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_FALSE(shader_warm_up_under_way());
  {
    Canvas3d early;
    EXPECT_EQ(early.prepare_step({64, 64}, 1.0f), Canvas3d::Preparation::Pending);
    CanvasFrame frame = early.frame(state, view, model, edges, selection, hidden, rect,
                                    early.pointer().frame(rect, time, {}), {});
    EXPECT_EQ(early.renderer()->stats().picture_samples, 1u) << "the first picture";
    int frames = 1;
    while (frame.repaint_after && frames < 20) {
      frame = early.frame(state, view, model, edges, selection, hidden, rect,
                          early.pointer().frame(rect, time, {}), {});
      ++frames;
    }
    EXPECT_GT(frames, 1);
    EXPECT_GT(early.renderer()->stats().picture_samples, 1u) << "the picture at rest";
    // The fixture's canvas builds its own scene.
    state = new_view3d_state_for_model(model);
  }
  int steps = 0;
  Canvas3d::Preparation step = Canvas3d::Preparation::Pending;
  while (step == Canvas3d::Preparation::Pending && steps < 100) {
    step = canvas->prepare_step({64, 64}, 1.0f);
    ++steps;
  }
  EXPECT_EQ(step, Canvas3d::Preparation::Ready);
}

// A cloud file as a user has it (a binary PLY with the object.json that
// places it beside it) shows in the canvas's picture over the model, and
// goes when it is hidden.
TEST_F(Canvas3dTest, ALoadedCloudShowsInThePictureUntilHidden) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("dorvek_canvas_cloud_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream ply(dir / "roof.ply", std::ios::binary);
    ply << "ply\nformat binary_little_endian 1.0\nelement vertex 117\nproperty float x\n"
           "property float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nend_header\n";
    for (int i = 0; i < 13; ++i)
      for (int j = 0; j < 9; ++j) {
        const float xyz[3] = {float(i), float(j), 9.0f};
        const unsigned char rgb[3] = {255, 0, 255};
        ply.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
        ply.write(reinterpret_cast<const char*>(rgb), sizeof rgb);
      }
    // The cloud is in feet where the model is: no offset.
    std::ofstream(dir / "object.json")
        << R"({"transform": {"unit": "ft", "translate": [0, 0, 0]}})";
  }
  auto loaded = load_point_cloud_file(dir / "roof.ply", kDefaultCloudBudget);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(loaded->placement_note);
  std::vector<PointCloud> clouds{std::move(loaded->cloud)};
  clouds[0].point_size = 4.0f;
  const auto magenta = [&] {
    const Picture3d p = picture();
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
      n += p.rgba[i] > 200 && p.rgba[i + 1] < 80 && p.rgba[i + 2] > 200;
    return n;
  };
  frame();
  EXPECT_EQ(magenta(), 0u);
  canvas->set_point_clouds(clouds);
  frame();
  EXPECT_GT(magenta(), 117u * 4u) << "every point a few pixels wide";
  clouds[0].visible = 0;
  frame();
  EXPECT_EQ(magenta(), 0u);
}

TEST_F(Canvas3dTest, HidingChangesFlagsUnlessItIsAWall) {
  frame();
  EXPECT_EQ(canvas->gpu().scene_builds, 1u);
  const glm::vec2 p = screen_of(300);
  const Picture3d with = picture();
  hidden = {300};  // not a wall: only its flag changes
  frame();
  EXPECT_EQ(canvas->gpu().scene_builds, 1u);
  const Picture3d without = picture();
  // Box 300 is blue; with it hidden the grey slab beneath shows there.
  const unsigned char* a = with.at(std::uint32_t(p.x), std::uint32_t(p.y + 3));
  const unsigned char* b = without.at(std::uint32_t(p.x), std::uint32_t(p.y + 3));
  EXPECT_GT(a[2], a[0] + 40);
  EXPECT_LT(std::abs(int(b[2]) - int(b[0])), 30);
  hidden = {200};  // a wall: its joins change, the scene is rebuilt
  frame();
  EXPECT_EQ(canvas->gpu().scene_builds, 2u);
  frame();
  EXPECT_EQ(canvas->gpu().scene_builds, 2u);
  // A hidden element is never picked.
  EXPECT_NE(click(screen_of(200)).element, 200);
}

TEST_F(Canvas3dTest, PresentCopiesThePictureIntoTheBoundFramebuffer) {
  frame();
  TargetFbo target(320, 200);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(canvas->present(0, 0, 320, 200));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const RgbaImage shown = target.read();
  const Picture3d p = picture();
  const ImageDifference d = compare_images(shown, RgbaImage{int(p.width), int(p.height), p.rgba});
  EXPECT_TRUE(d.same_size);
  EXPECT_EQ(d.differing_fraction, 0.0);
  // Rendering keeps the caller's framebuffer and viewport.
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glViewport(3, 4, 50, 60);
  view.yaw += 0.1f;
  frame();
  GLint bound = 0, viewport[4] = {};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(GLuint(bound), target.fbo);
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[3], 60);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The canvas in a Dear ImGui window, drawn by ImGui's own OpenGL painter into
// an offscreen framebuffer of the headless context: input goes in through
// ImGui's IO, as the window's event loop feeds it.
class Canvas3dImGuiTest : public Canvas3dTest {
 protected:
  void SetUp() override {
    Canvas3dTest::SetUp();
    if (!context) return;
    IMGUI_CHECKVERSION();
    imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    install_fonts(*io.Fonts);  // the interface's own faces, with Cyrillic
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    target = std::make_unique<TargetFbo>(kWidth, kHeight);
  }
  void TearDown() override {
    if (imgui) {
      context->make_current();
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext(imgui);
    }
    target.reset();
    Canvas3dTest::TearDown();
  }
  struct Step {
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};
    bool left = false;
    bool alt = false;
  };
  // One ImGui frame per step; the picks of every frame.
  std::vector<CanvasPick> run(const std::vector<Step>& steps) {
    std::vector<CanvasPick> picks;
    ImGuiIO& io = ImGui::GetIO();
    for (const Step& s : steps) {
      io.DeltaTime = 1.0f / 60;
      io.MousePos = s.mouse;
      io.MouseDown[0] = s.left;
      io.KeyAlt = s.alt;
      ImGui_ImplOpenGL3_NewFrame();
      ImGui::NewFrame();
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      ImGui::Begin("view area", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings);
      ImGui::SetCursorPos({kLeft, kTop});
      picks.push_back(show_view3d(*canvas, state, view, model, edges, selection, hidden).pick);
      ImGui::End();
      ImGui::PopStyleVar();
      ImGui::Render();
      glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
      glViewport(0, 0, kWidth, kHeight);
      glClearColor(0.2f, 0.2f, 0.2f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glFinish();
    return picks;
  }
  static constexpr int kWidth = 360, kHeight = 240;
  static constexpr float kLeft = 20, kTop = 16;  // where the canvas begins in the window
  ImGuiContext* imgui = nullptr;
  std::unique_ptr<TargetFbo> target;
};

TEST_F(Canvas3dImGuiTest, ClickOrbitAndThePaintedCanvas) {
  // The canvas takes the rest of the window from the cursor: 340 × 224.
  run({{}, {}});
  EXPECT_FLOAT_EQ(view.aspect, 340.0f / 224.0f);
  rect = {{kLeft, kTop}, {kWidth, kHeight}};
  const glm::vec2 p = screen_of(200);
  const ImVec2 at{p.x, p.y};
  auto picks = run({{at}, {at, true}, {at, false}, {at}});
  ASSERT_EQ(picks[2].kind, CanvasPick::Kind::Single);
  EXPECT_EQ(picks[2].element, 200);
  selection = {200};
  // Alt with the primary button orbits by 0.008 rad per point.
  const float yaw = view.yaw;
  run({{{100, 150}},
       {{100, 150}, true, true},
       {{140, 150}, true, true},
       {{140, 150}, false, true}});
  EXPECT_NEAR(view.yaw, yaw - 40 * kOrbitRate, 1e-4);
  // While the camera moves the picture is single-sampled (cheap on a
  // software rasteriser); once it has rested, multisampled again.
  EXPECT_EQ(canvas->renderer()->stats().picture_samples, 1u) << "the orbit's pictures";
  view.yaw = yaw;
  run({{{30, 220}}, {{30, 220}}});  // the pointer at rest off the model
  EXPECT_EQ(canvas->renderer()->stats().picture_samples, 1u) << "moved 2 frames ago";
  run(std::vector<Step>(12, Step{{30, 220}}));  // 0.2 s later
  EXPECT_GT(canvas->renderer()->stats().picture_samples, 1u) << "at rest";
  const RgbaImage shown = target->read();
  ASSERT_TRUE(write_png(artefact("imgui_canvas.png").string(), shown));
  // The picture fills the canvas; the window's grey shows only around it.
  const auto px = [&](int x, int y) {
    return shown.pixels.data() + (std::size_t(y) * kWidth + x) * 4;
  };
  EXPECT_EQ(px(5, 5)[0], px(5, 200)[0]) << "outside the canvas: the window";
  EXPECT_EQ(px(25, 230)[0], 255) << "inside the canvas: the picture's white";
  const fs::path reference = test_paths::source_dir() / "src/gpu/reference/canvas_imgui.png";
  if (const char* update = std::getenv("DORVEK_UPDATE_REFERENCES"); update && *update == '1') {
    ASSERT_TRUE(write_png(reference.string(), shown));
  }
  RgbaImage expected;
  ASSERT_TRUE(read_png(reference.string(), expected)) << "missing " << reference;
  const ImageDifference d = compare_images(expected, shown);
  EXPECT_TRUE(d.same_size);
  EXPECT_LT(d.differing_fraction, 0.003);
  EXPECT_LT(d.mean_abs_difference, 1.5);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// Counts pixels within 12 levels of a colour.
int pixels_near(const RgbaImage& p, int r, int g, int b) {
  int n = 0;
  for (std::size_t i = 0; i < p.pixels.size(); i += 4)
    n += std::abs(p.pixels[i] - r) <= 12 && std::abs(p.pixels[i + 1] - g) <= 12 &&
         std::abs(p.pixels[i + 2] - b) <= 12;
  return n;
}

TEST_F(Canvas3dImGuiTest, SectionBoxHandlesAndLevelMarkersAreDrawn) {
  rect = {{kLeft, kTop}, {kWidth, kHeight}};
  SectionBox box;
  box.centre = state.to_scene(std::array<double, 3>{6, 4, 2});
  box.min = glm::vec3(-5, -3, -1.5f);
  box.max = glm::vec3(5, 3, 1.5f);
  view.section_box = box;
  run({{}, {}});
  RgbaImage shown = target->read();
  ASSERT_TRUE(write_png(artefact("imgui_section_box.png").string(), shown));
  EXPECT_GT(pixels_near(shown, 35, 115, 220), 40) << "the blue outline and face arrows";
  // Pressing on a face handle and dragging moves that face.
  const glm::mat4 P = view.view_projection(rect.width() / rect.height());
  const glm::vec2 h = *project_to_rect(P, rect, box.face_center(5));  // the top
  const float top = view.section_box->max.z;
  run({{{h.x, h.y}}, {{h.x, h.y}, true}, {{h.x, h.y - 30}, true}, {{h.x, h.y - 30}, false}});
  EXPECT_GT(view.section_box->max.z, top + 0.5f);
  // A locked view shows the level markers instead of the cube.
  view.section_box.reset();
  view.locked = true;
  model.levels = {{1, "Level 1", 0.0}, {2, "Level 2", 4.0}};
  run({{}, {}});
  shown = target->read();
  ASSERT_TRUE(write_png(artefact("imgui_levels.png").string(), shown));
  EXPECT_GT(pixels_near(shown, 50, 50, 50), 100) << "dashed level lines and their labels";
}

}  // namespace
}  // namespace dorvek
