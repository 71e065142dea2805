// The plan tab as the user sees it, drawn offscreen through Mesa on a
// virtual display of its own by the same code the window runs
// (show_plan_view: the GPU linework and the overlay painted over it) and
// compared with small reference pictures: walls with a room, grid lines,
// detail lines, a text note, tags and the other annotation symbols, section
// and elevation markers, the doors of a real project with the swings
// their families draw, and dimensions of every direction; on a real plan
// every dimension's label is clear of its line. Each picture is saved as an
// artefact.
// DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_overlay.hpp"
#include "src/plan_view/plan_test_models.hpp"
#include "src/plan_view/plan_view_fit.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/ui/screen_test_support.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

OffscreenFrame* renderer() { return screen_test::offscreen_frame(); }

#define REQUIRE_RENDERER()                                                   \
  if (!renderer()) GTEST_SKIP() << "no display to draw on (run under Xvfb)"; \
  static_assert(true)

void expect_matches_reference(const RgbaImage& image, const std::string& name) {
  screen_test::expect_matches_reference(
      image, name, test_paths::source_dir() / "src/plan_view/screen_tests/reference",
      test_paths::binary_dir() / "screenshots/plan");
}

// Four walls round a 6 by 4 m room, with something of every overlay layer.
Model annotated_model() {
  constexpr double t = 0.5, w = 6000 / 304.8, d = 4000 / 304.8, h = 9;
  Model m = plan_test::boxes_model({{1, {0, 0, 0}, {w, t, h}},
                                    {2, {0, d - t, 0}, {w, d, h}},
                                    {3, {0, 0, 0}, {t, d, h}},
                                    {4, {w - t, 0, 0}, {w, d, h}},
                                    {5, {t, t, 0}, {w - t, d - t, 8}, "IFCSPACE", false}});
  m.elements[5].name = "Кухня";
  m.grids.push_back({0, {-800, -800}, {-800, 4800}, "1"});
  m.grids.push_back({0, {-800, -800}, {6800, -800}, "А"});
  m.detail_lines.push_back({0, {500, 3000}, {2500, 3000}});
  m.text_notes.push_back({0, {3200, 2600}, "Примечание"});
  m.gost.live_tags.push_back({0, 5, {3000, 2000}, {3800, 1400}, TagFrame::Circle, std::nullopt});
  m.gost.live_tags.push_back({0, 1, {1000, 100}, {1000, 900}, TagFrame::Box, std::nullopt});
  m.gost.filled_regions.push_back(
      {0, {4200, 400}, {5600, 1400}, FillPattern::CrossHatch, {40, 90, 160, 255}});
  m.gost.revision_clouds.push_back({0, {600, 600}, {2000, 1600}, "1"});
  m.gost.spot_elevations.push_back({0, {2600, 1200}, 0.0, ""});
  m.gost.north_arrows.push_back({0, {6600, 3800}, 30.0});
  m.gost.insulations.push_back({0, {500, 3400}, {2500, 3400}, 150});
  return m;
}

struct PlanTab {
  Model model;
  PlanViews views;
  std::set<std::int64_t> selection;
  std::vector<PlanViewMarker> markers;
  bool rooms = true;

  RgbaImage draw(int width, int height) {
    const auto ui = [&] {
      PlanViewState& state = views.state_for(model, 0, false);
      state.annotation_vis.room_color_scheme = rooms;
      // Framed as the fit command frames a level: grids and notes included.
      if (state.built_key.never_built()) state.fit_requested = true;
      views.show(model, 0, false, selection, {}, {markers, false, nullptr, nullptr, {}});
    };
    RgbaImage image = renderer()->render(width, height, ui, {{}, {}, {}});
    return image;
  }
};

class PlanScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
};

TEST_F(PlanScreenTest, WallsRoomAndAnnotations) {
  REQUIRE_RENDERER();
  PlanTab tab;
  tab.model = annotated_model();
  expect_matches_reference(tab.draw(420, 300), "plan_annotated");
  tab.views.release_gpu();
}

TEST_F(PlanScreenTest, SelectedWallAndViewMarkers) {
  REQUIRE_RENDERER();
  PlanTab tab;
  tab.model = annotated_model();
  tab.rooms = false;
  tab.selection = {2};
  constexpr double w = 6000 / 304.8, d = 4000 / 304.8;
  tab.markers = {{{{-3, d / 2}, {w + 3, d / 2}, true}, "Разрез 1", 1},
                 {{{w / 2, -2}, {w / 2, 0}, false}, "Юг", 2}};
  expect_matches_reference(tab.draw(420, 300), "plan_markers");
  tab.views.release_gpu();
}

// The first door of a real project, framed with its wall around it: the
// leaf and swing arc come from the door's family, the wall cut and the
// frame from the meshes.
TEST_F(PlanScreenTest, ADoorOfARealProjectWithItsSwing) {
  REQUIRE_RENDERER();
  const char* name = "2022_RoomsAndExits.rvt";
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  PlanTab tab;
  tab.model = std::move(loaded->model);
  tab.rooms = false;
  const auto door = std::ranges::find_if(tab.model.elements, [](const auto& entry) {
    return entry.second.ifc.starts_with("IFCDOOR");
  });
  ASSERT_NE(door, tab.model.elements.end());
  const Element& e = door->second;
  std::uint64_t level = 0;
  for (std::uint64_t i = 0; i < tab.model.levels.size(); ++i)
    if (std::abs(plan_level_elevation_ft(tab.model, i) - e.lo[2]) <
        std::abs(plan_level_elevation_ft(tab.model, level) - e.lo[2]))
      level = i;
  constexpr double kAround = 4;  // feet of wall on each side
  PlanViewState& state = tab.views.state_for(tab.model, level, false);
  state.zoom_to_box = PlanFeetBox{{e.lo[0] - kAround, e.lo[1] - kAround, e.lo[2]},
                                  {e.hi[0] + kAround, e.hi[1] + kAround, e.hi[2]}};
  const RgbaImage image = renderer()->render(
      300, 300, [&] { tab.views.show(tab.model, level, false, {}, {}); }, {{}, {}, {}});
  EXPECT_EQ(tab.views.symbol_lines_error(), "");
  expect_matches_reference(image, "plan_door_swing");
  tab.views.release_gpu();
}

// Whether every dimension drawn has its label clear of its line and
// readable, and dark text inside its background where the background lies
// whole on the picture: the text was turned about the box's centre, not
// somewhere else.
void expect_legible_dimensions(const RgbaImage& image,
                               const std::vector<PlanDimensionLayout>& layouts) {
  const float pi = std::numbers::pi_v<float>;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const PlanDimensionLayout& l = layouts[i];
    SCOPED_TRACE("dimension " + std::to_string(i) + " of element " +
                 std::to_string(l.owner.value_or(0)));
    EXPECT_GE(label_clearance(l), kDimensionLabelGap - 0.01f);
    EXPECT_GE(l.label_angle_radians, -pi / 2 - 1e-6f);
    EXPECT_LT(l.label_angle_radians, pi / 2);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const glm::vec2 c : l.label_box)
      x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x),
      y1 = std::max(y1, c.y);
    if (x0 < 0 || y0 < 0 || x1 >= float(image.width) || y1 >= float(image.height)) continue;
    // Pixels whose centre lies well inside the turned box.
    const glm::vec2 u = l.reading, across{-u.y, u.x};
    const glm::vec2 half = l.label_box_size * 0.5f - glm::vec2(1.0f);
    std::size_t dark = 0;
    for (int y = int(y0); y <= int(y1); ++y)
      for (int x = int(x0); x <= int(x1); ++x) {
        const glm::vec2 d = glm::vec2(x + 0.5f, y + 0.5f) - l.label_centre;
        if (std::abs(glm::dot(d, u)) > half.x || std::abs(glm::dot(d, across)) > half.y) continue;
        const unsigned char* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
        dark += p[0] < 128 && p[1] < 128 && p[2] < 128 ? 1 : 0;
      }
    EXPECT_GT(dark, 3u) << "no text inside the label's background";
  }
}

void write_artefact(const RgbaImage& image, const std::string& name) {
  const auto artefacts = test_paths::binary_dir() / "screenshots/plan";
  std::filesystem::create_directories(artefacts);
  EXPECT_TRUE(write_png((artefacts / (name + ".png")).string(), image));
}

// Draws the plan, framed as the fit command frames it or on `frame`, and
// hands back the dimension layouts of its last frame.
RgbaImage draw_with_dimensions(PlanViews& views, const Model& model, std::uint64_t level, int width,
                               int height, std::vector<PlanDimensionLayout>& layouts,
                               std::optional<PlanFeetBox> frame = std::nullopt) {
  const auto ui = [&] {
    layouts.clear();
    PlanViewState& state = views.state_for(model, level, false);
    if (state.built_key.never_built()) {
      state.fit_requested = !frame;
      state.zoom_to_box = frame;
    }
    PlanViewExtras extras;
    extras.dimension_layouts = &layouts;
    views.show(model, level, false, {}, {}, extras);
  };
  return renderer()->render(width, height, ui, {{}, {}, {}});
}

// Four walls round a 6 by 4 m room, dimensioned along its bottom, up its left
// side and across its diagonal: labels above their lines, turned with them,
// ticks at the witness points.
TEST_F(PlanScreenTest, DimensionsOfEveryDirection) {
  REQUIRE_RENDERER();
  constexpr double t = 0.5, w = 6000 / 304.8, d = 4000 / 304.8, h = 9;
  Model m = plan_test::boxes_model({{1, {0, 0, 0}, {w, t, h}},
                                    {2, {0, d - t, 0}, {w, d, h}},
                                    {3, {0, 0, 0}, {t, d, h}},
                                    {4, {w - t, 0, 0}, {w, d, h}}});
  const auto dimension = [&](std::int64_t id, PlanPoint a, PlanPoint b, PlanPoint placement,
                             PlanPoint normal) {
    NativePlanDimension d;
    d.element = id;
    d.witnesses = {a, b};
    d.placement = placement;
    d.normal = normal;
    m.native_dims.push_back(d);
  };
  dimension(101, {0, 0}, {6000, 0}, {0, -700}, {1, 0});
  dimension(102, {0, 0}, {0, 4000}, {-700, 0}, {0, 1});
  const double len = std::hypot(6000.0, 4000.0);
  dimension(103, {0, 4000}, {6000, 0}, {3000 + 300 * 4000 / len, 2000 + 300 * 6000 / len},
            {6000 / len, -4000 / len});
  PlanViews views;
  std::vector<PlanDimensionLayout> layouts;
  constexpr double margin = 4;  // feet round the room, for the dimensions outside it
  const RgbaImage image =
      draw_with_dimensions(views, m, 0, 420, 320, layouts,
                           PlanFeetBox{{-margin, -margin, 0}, {w + margin, d + margin, h}});
  ASSERT_EQ(layouts.size(), 3u);
  EXPECT_NEAR(layouts[0].label_angle_radians, 0.0f, 1e-4f);
  EXPECT_NEAR(layouts[1].label_angle_radians, -std::numbers::pi_v<float> / 2, 1e-4f);
  EXPECT_NEAR(layouts[2].label_angle_radians, std::atan2(4000.0f, 6000.0f), 1e-4f);
  expect_legible_dimensions(image, layouts);
  expect_matches_reference(image, "plan_dimensions");
  views.release_gpu();
}

// A label turned upright by the canvas's left edge is drawn whole: as much
// text as the same label in the middle of the canvas.
TEST_F(PlanScreenTest, ATurnedLabelByTheCanvasEdgeIsDrawnWhole) {
  REQUIRE_RENDERER();
  Model m = plan_test::boxes_model({{1, {0, 0, 0}, {1, 1, 9}}});
  NativePlanDimension d;
  d.element = 7;
  d.witnesses = {PlanPoint{0, 0}, PlanPoint{0, 4000}};
  d.normal = {0, 1};
  m.native_dims.push_back(d);
  PlanViews views;
  const auto text_pixels = [&](double centre_x_mm) {
    std::vector<PlanDimensionLayout> layouts;
    const auto ui = [&] {
      // Every frame: the first one fits the new plan to the canvas.
      PlanViewState& state = views.state_for(m, 0, false);
      state.scale = 0.05;
      state.center_mm = {centre_x_mm, 2000};
      layouts.clear();
      PlanViewExtras extras;
      extras.dimension_layouts = &layouts;
      views.show(m, 0, false, {}, {}, extras);
    };
    const RgbaImage image = renderer()->render(300, 240, ui, {{}, {}, {}});
    EXPECT_EQ(layouts.size(), 1u);
    std::size_t dark = 0;
    if (layouts.empty()) return std::pair{dark, image};
    const PlanDimensionLayout& l = layouts[0];
    const glm::vec2 u = l.reading, across{-u.y, u.x};
    const glm::vec2 half = l.label_box_size * 0.5f;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const glm::vec2 p = glm::vec2(x + 0.5f, y + 0.5f) - l.label_centre;
        if (std::abs(glm::dot(p, u)) > half.x || std::abs(glm::dot(p, across)) > half.y) continue;
        const unsigned char* c = &image.pixels[(std::size_t(y) * image.width + x) * 4];
        dark += c[0] < 160 && c[1] < 160 && c[2] < 160 ? 1 : 0;
      }
    return std::pair{dark, image};
  };
  const auto [middle, middle_image] = text_pixels(0);
  write_artefact(middle_image, "plan_dimension_label_in_the_middle");
  // The canvas's centre is x = 150 and its left edge x = 8: the line
  // moved to x = 26 puts the label's centre 10.25 points left of it, 7.75
  // inside the edge (on the same fraction of a pixel as in the middle), its
  // box 6.75 points to each side, while the upright text would reach 14
  // points past the edge.
  const auto [edge, edge_image] = text_pixels((150 - 26) / 0.05);
  write_artefact(edge_image, "plan_dimension_label_by_the_edge");
  EXPECT_GT(middle, 20u);
  EXPECT_GE(double(edge), 0.97 * double(middle)) << middle;
  views.release_gpu();
}

// A real project's plan with a dimension string (of the corpus projects
// only the small houses keep one on a plan): every dimension the canvas drew
// is legible.
TEST_F(PlanScreenTest, DimensionsOfARealPlanAreLegible) {
  REQUIRE_RENDERER();
  const char* name = "2021_LittleHouse.rvt";
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;
  std::uint64_t level = 0;
  std::size_t most = 0;
  for (std::uint64_t i = 0; i < model.levels.size(); ++i)
    if (const std::size_t n = plan_dimension_figures(model, i).size(); n > most)
      most = n, level = i;
  ASSERT_GT(most, 0u) << name << " has no dimensions on its plans";
  PlanViews views;
  std::vector<PlanDimensionLayout> layouts;
  const RgbaImage image = draw_with_dimensions(views, model, level, 900, 600, layouts);
  write_artefact(image, "plan_little_house_dimensions");
  EXPECT_EQ(layouts.size(), most);
  expect_legible_dimensions(image, layouts);
  // Each label is the value as the project's own length format writes it.
  for (const PlanDimensionFigure& f : plan_dimension_figures(model, level))
    EXPECT_EQ(f.label, "15000");
  expect_matches_reference(image, "plan_little_house_dimensions");
  views.release_gpu();
}

// The detail lines of a real project's plan are drawn as the lines they
// are, not in the selection's blue: with nothing selected no line of the
// picture looks selected.
TEST_F(PlanScreenTest, DetailLinesOfARealPlanDoNotLookSelected) {
  REQUIRE_RENDERER();
  const char* name = "2024_02-03_OfficeLayout.rvt";
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;
  ASSERT_FALSE(model.detail_lines.empty()) << name << " keeps no detail lines";
  const std::uint64_t level = model.detail_lines.front().level;
  PlanViews views;
  std::vector<PlanDimensionLayout> layouts;
  const RgbaImage image = draw_with_dimensions(views, model, level, 900, 600, layouts);
  write_artefact(image, "plan_office_layout_detail_lines");
  std::size_t blue = 0, dark = 0;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned char r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
    blue += b > 150 && r < 120 && g < 170 ? 1 : 0;
    dark += r < 100 && g < 100 && b < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 1000u) << "the plan drew nothing";
  EXPECT_EQ(blue, 0u) << "lines in the selection's blue with nothing selected";
  views.release_gpu();
}

}  // namespace
}  // namespace dorvek
