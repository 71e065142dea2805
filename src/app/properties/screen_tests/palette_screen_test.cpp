// What the user sees of the "Свойства" palette, drawn offscreen and compared
// with small reference pictures: a selected wall, two walls and a door, and
// the active 3D view with nothing selected. Each picture is also saved as an
// artefact. DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "src/app/properties/palette.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/i18n/language.hpp"
#include "src/ui/offscreen_frame.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

OffscreenFrame* renderer() {
  static std::string error;
  static std::unique_ptr<OffscreenFrame> frame = OffscreenFrame::create(error);
  return frame.get();
}

#define REQUIRE_RENDERER()                                                   \
  if (!renderer()) GTEST_SKIP() << "no display to draw on (run under Xvfb)"; \
  static_assert(true)

void expect_matches_reference(const RgbaImage& image, const std::string& name) {
  const fs::path artefacts = DORVEK_SCREENSHOT_DIR;
  fs::create_directories(artefacts);
  ASSERT_TRUE(write_png((artefacts / (name + ".png")).string(), image));
  const fs::path reference = fs::path(DORVEK_REFERENCE_DIR) / (name + ".png");
  if (const char* update = std::getenv("DORVEK_UPDATE_REFERENCES"); update && *update == '1') {
    ASSERT_TRUE(write_png(reference.string(), image));
    return;
  }
  RgbaImage expected;
  ASSERT_TRUE(read_png(reference.string(), expected)) << "no reference picture " << reference;
  const ImageDifference d = compare_images(image, expected);
  ASSERT_TRUE(d.same_size) << name << ": " << image.width << " x " << image.height;
  EXPECT_LE(d.differing_fraction, 0.004) << name << " (see " << artefacts / (name + ".png") << ")";
  EXPECT_LE(d.mean_abs_difference, 1.5) << name;
}

struct Palette {
  Model model = test::palette_fixture_model();
  std::set<ElementId> selection;
  std::uint64_t selection_revision = 0;
  std::string status;
  PaletteState state;
  PaletteView view = [] {
    PaletteView v;
    v.kind = PaletteViewKind::Default3d;
    return v;
  }();

  RgbaImage draw(int width, int height) {
    return renderer()->render(width, height,
                              [&] {
                                PaletteHost host;
                                host.model = &model;
                                host.selection = &selection;
                                host.selection_revision = &selection_revision;
                                host.status = &status;
                                host.view = view;
                                properties_palette_ui(state, host);
                              },
                              {{}, {}});
  }
};

class PaletteScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
};

TEST_F(PaletteScreenTest, OneWall) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.selection = {test::kFixtureWall};
  expect_matches_reference(palette.draw(300, 640), "palette_wall");
}

TEST_F(PaletteScreenTest, TwoWallsAndADoor) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.selection = {test::kFixtureWall, test::kFixtureSecondWall, test::kFixtureDoor};
  expect_matches_reference(palette.draw(300, 520), "palette_multi");
}

TEST_F(PaletteScreenTest, NothingSelectedIn3d) {
  REQUIRE_RENDERER();
  Palette palette;
  expect_matches_reference(palette.draw(300, 420), "palette_view_3d");
}

TEST_F(PaletteScreenTest, OneWallInEnglish) {
  REQUIRE_RENDERER();
  set_current_language(Language::English);
  Palette palette;
  palette.selection = {test::kFixtureWall};
  expect_matches_reference(palette.draw(300, 640), "palette_wall_en");
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
