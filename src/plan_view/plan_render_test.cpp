// The plan's picture as the user sees it: drawn headless through EGL on
// Mesa's software rasteriser by the same renderer and the same line
// records as the canvas, compared with reference pictures of two small
// real projects (every level), and looked at for where lines land, what
// hidden elements leave out and how selection and hover colour them.

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_line_picture.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_test_models.hpp"
#include "src/plan_view/plan_view_fit.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

// Used both as the canvas size in points and as the picture size. At the pixel scale of 1 passed
// to the renderer, a point equals a pixel, so pixel indices can go straight into the screen
// conversions.
constexpr std::array<float, 2> kCanvas{240, 160};

// Each test gets its own GL context and a list of the view states it draws. A picture goes through
// view, which builds, fits and flags a state, and then picture, which renders it and reads the
// pixels back.
class PlanRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = HeadlessGlContext::create(error);
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks the
    // context for null.
    ASSERT_TRUE(context) << "no headless OpenGL 4.5: " << error;
  }
  void TearDown() override {
    if (context) context->make_current();
    // The states hold the GL line renderers, so they are dropped while the context is alive and
    // current.
    states.clear();
  }
  // A state for the level, built and fitted to the canvas.
  PlanViewState& view(const Model& m, const PlanEdgeCache& edges, std::uint64_t level,
                      const std::set<std::int64_t>& selection = {}, const ElementIdSet& hidden = {},
                      std::optional<std::int64_t> hovered = {}) {
    // Held by pointer so the returned reference survives later calls: the vector may reallocate,
    // but the state does not move.
    auto& s = states.emplace_back(std::make_unique<PlanViewState>(level));
    s->canvas_size = kCanvas;
    const PlanRendererFactory make = [] {
      std::string error;
      auto r = create_gl_plan_line_renderer({}, error);
      // EXPECT rather than ASSERT, because the lambda returns a value and a fatal assertion can
      // only return void.
      EXPECT_TRUE(r) << error;
      return r;
    };
    refresh_plan_line_set(*s, m, edges, hidden, make);
    fit_plan_level_drawing(*s, m, kCanvas);
    // Hover travels in the state while selection and hidden are arguments, so it is set before the
    // flags are refreshed.
    s->hovered = hovered;
    refresh_plan_flags(*s, selection, hidden);
    return *s;
  }
  static RgbaImage picture(PlanViewState& s) {
    EXPECT_NE(render_plan_picture(s, kCanvas, 1.0f), PictureStatus::NoPicture);
    RgbaImage image;
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(s.line_renderer->read_picture(image.pixels, w, h));
    image.width = int(w);
    image.height = int(h);
    return image;
  }
  static std::filesystem::path artefact(const std::string& name) {
    const auto dir = std::filesystem::current_path() / "plan_render_artefacts";
    std::filesystem::create_directories(dir);
    return dir / name;
  }
  std::unique_ptr<HeadlessGlContext> context;
  std::vector<std::unique_ptr<PlanViewState>> states;
};

// Rows follow each other with four bytes per pixel: at width 240, pixel (3, 2) starts at byte (2 *
// 240 + 3) * 4 = 1932. There is no range check, so x and y must lie inside the picture.
const unsigned char* px(const RgbaImage& p, int x, int y) {
  return &p.pixels[(std::size_t(y) * p.width + x) * 4];
}
bool white(const RgbaImage& p, int x, int y) {
  const auto* c = px(p, x, y);
  return c[0] == 255 && c[1] == 255 && c[2] == 255;
}
// Counts everything that is not pure white, so softened line edges and highlight colours count
// too.
std::size_t dark_pixels(const RgbaImage& p) {
  std::size_t n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += white(p, x, y) ? 0 : 1;
  return n;
}

TEST_F(PlanRender, LinesLandInsideTheirElementsBoxes) {
  const Model m =
      plan_test::boxes_model({{1, {0, 0, 0}, {20, 1, 10}}, {2, {0, 8, 0}, {1, 14, 10}}});
  const auto edges = build_plan_edges(m);
  PlanViewState& s = view(m, *edges, 0);
  const RgbaImage p = picture(s);
  write_png(artefact("two_walls.png").string(), p);
  ASSERT_EQ(p.width, 240);
  const PlanCanvasRect rect{{0, 0}, kCanvas};
  std::size_t inside = 0, outside = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (white(p, x, y)) continue;
      // The half offset samples the pixel's centre instead of its corner.
      const auto mm = plan_screen_to_model(s, rect, {x + 0.5f, y + 0.5f});
      bool in = false;
      // Lines have width and straddle the box edge, so each box grows by two pixels, turned into
      // millimetres by dividing by the scale: at 0.04 points per millimetre that is 50 mm. The gap
      // between the two walls still counts as outside.
      for (const auto& [id, e] : m.elements)
        in = in || (mm[0] >= e.lo[0] * kMillimetresPerFoot - 2 / s.scale &&
                    mm[0] <= e.hi[0] * kMillimetresPerFoot + 2 / s.scale &&
                    mm[1] >= e.lo[1] * kMillimetresPerFoot - 2 / s.scale &&
                    mm[1] <= e.hi[1] * kMillimetresPerFoot + 2 / s.scale);
      (in ? inside : outside) += 1;
    }
  // Without this lower bound an empty picture would pass the check for stray pixels.
  EXPECT_GT(inside, 300u);
  EXPECT_EQ(outside, 0u);
  // The cut outline is black and heavier than one pixel.
  const auto top =
      plan_model_to_screen(s, rect, {10 * kMillimetresPerFoot, 1 * kMillimetresPerFoot});
  // The probe sits halfway along the first wall's upper edge, away from its ends and from the
  // second wall. Looking three rows either side absorbs rounding of the line's position.
  const int tx = int(top[0]), ty = int(std::round(top[1]));
  int black_rows = 0;
  for (int y = ty - 3; y <= ty + 3; ++y) black_rows += px(p, tx, y)[0] < 60 ? 1 : 0;
  EXPECT_GE(black_rows, 1);
}

TEST_F(PlanRender, HiddenSelectedAndHoveredElements) {
  const Model m =
      plan_test::boxes_model({{1, {0, 0, 0}, {20, 1, 10}}, {2, {0, 8, 0}, {1, 14, 10}}});
  const auto edges = build_plan_edges(m);
  const RgbaImage all = picture(view(m, *edges, 0));
  const RgbaImage hidden = picture(view(m, *edges, 0, {}, {2}));
  EXPECT_LT(dark_pixels(hidden), dark_pixels(all));
  // The first element must still be drawn; a blank picture would satisfy the comparison above.
  EXPECT_GT(dark_pixels(hidden), 0u);
  // Needs strong blue with weak red. White fails on red, and a grey has equal channels, so it
  // cannot be above 150 and below 120 at once.
  const auto count_blue = [](const RgbaImage& p) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.pixels.size(); i += 4)
      n += p.pixels[i + 2] > 150 && p.pixels[i] < 120 ? 1 : 0;
    return n;
  };
  // With a baseline of zero, blue pixels in the later pictures can only come from the highlight.
  EXPECT_EQ(count_blue(all), 0u);
  const RgbaImage selected = picture(view(m, *edges, 0, {1}));
  const RgbaImage hovered = picture(view(m, *edges, 0, {}, {}, 1));
  const RgbaImage both = picture(view(m, *edges, 0, {1}, {}, 1));
  EXPECT_GT(count_blue(selected), 100u);
  EXPECT_GT(count_blue(hovered), 100u);
  // Selection wins over hover: the same picture whether hovered or not.
  EXPECT_EQ(both.pixels, selected.pixels);
}

// Every level of two small real projects against its reference picture.
// llvmpipe draws them exactly; the tolerance absorbs other rasterisers'
// rounding at line ends.
TEST_F(PlanRender, ReferencePicturesOfRealProjects) {
  for (const char* file : {"2020_revit-walls_v20.rvt", "2022_revit-openings_v22-64188eb8.rvt"}) {
    LoadProgress progress;
    auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(file), file);
    ASSERT_TRUE(loaded) << loaded.error();
    const Model& m = loaded->model;
    const auto edges = build_plan_edges(m);
    std::size_t drawn = 0;
    for (std::uint64_t level = 0; level < m.levels.size(); ++level) {
      PlanViewState& s = view(m, *edges, level);
      const RgbaImage p = picture(s);
      // A level without segments must come out blank. It needs no reference picture and does not
      // count as drawn.
      if (s.segments.empty()) {
        EXPECT_EQ(dark_pixels(p), 0u) << file << " level " << level << " has no lines";
        continue;
      }
      ++drawn;
      const std::string name = std::string("reference_") +
                               std::filesystem::path(file).stem().string() + "_level" +
                               std::to_string(level) + ".png";
      // Written before the reference is looked up, so the new picture is there to inspect even
      // when the reference is missing or differs.
      write_png(artefact(name).string(), p);
      RgbaImage reference;
      const auto path = test_paths::source_dir() / "src/plan_view/reference" / name;
      if (!read_png(path.string(), reference)) {
        ADD_FAILURE() << "missing " << path << "; the new picture is in " << artefact(name);
        // Carrying on lets one run report every missing reference.
        continue;
      }
      const ImageDifference d = compare_images(reference, p);
      EXPECT_TRUE(d.same_size) << name;
      // The canvas has 240 * 160 = 38400 pixels, and 0.002 of that is 76.8, so 76 differing pixels
      // pass and 77 fail.
      EXPECT_LT(d.differing_fraction, 0.002) << name;
      EXPECT_LT(d.mean_abs_difference, 1.0) << name;
    }
    // Catches a project that yields no linework at all, which would otherwise pass with every
    // level blank.
    EXPECT_GT(drawn, 0u) << file;
  }
}

}  // namespace
}  // namespace dorvek
