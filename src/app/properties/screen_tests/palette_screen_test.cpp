// What the user sees of the "Свойства" palette, drawn offscreen and compared
// with small reference pictures: a selected wall, two walls and a door, and
// the active 3D view with nothing selected. Each picture is also saved as an
// artefact. DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/palette.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/app/properties/property_rows.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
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

// The first free native wall of a real project, in a millimetre model.
struct RealWall {
  Model model;
  ElementId wall = 0;
  std::string file;
};
std::optional<RealWall> real_wall() {
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
    if (!loaded) continue;
    for (const auto& [id, e] : loaded->model.elements) {
      const auto context = wall_constraint_context(e, loaded->model);
      if (context && !context->refusal && !context->top_level) {
        RealWall found{std::move(loaded->model), id, name};
        found.model.unit = LengthUnit::Mm;
        return found;
      }
    }
  }
  return std::nullopt;
}

// Types `text` into the value field of the row labelled `label` as a user
// does: a click into the field, Ctrl+A, the characters, then a click outside
// it, which commits the text.
void type_into_row(Palette& palette, std::string_view label, std::string_view text) {
  std::optional<ImVec2> field;
  set_property_row_observer([&](std::string_view row, ImVec2 min, ImVec2 max) {
    if (row == label && !field) field = ImVec2{max.x - 20, (min.y + max.y) / 2};
  });
  palette.draw(300, 900);
  set_property_row_observer({});
  ASSERT_TRUE(field) << "no row " << label;
  ImGuiIO& io = ImGui::GetIO();
  constexpr int kKeyA = 65;  // any free slot of the key table
  io.KeyMap[ImGuiKey_A] = kKeyA;
  int frame = 0;
  const ImVec2 outside{150, 890};
  const std::vector<PointerInput> steps{{*field, false}, {*field, true},  {*field, false},
                                        {*field, false}, {*field, false}, {*field, false},
                                        {outside, true}, {outside, false}};
  renderer()->render(
      300, 900,
      [&] {
        PaletteHost host;
        host.model = &palette.model;
        host.selection = &palette.selection;
        host.selection_revision = &palette.selection_revision;
        host.status = &palette.status;
        host.view = palette.view;
        properties_palette_ui(palette.state, host);
        // Input given now reaches the widgets in the next frame.
        io.KeyCtrl = frame == 2;
        io.KeyMods = frame == 2 ? ImGuiKeyModFlags_Ctrl : ImGuiKeyModFlags_None;
        io.KeysDown[kKeyA] = frame == 2;
        if (frame == 3) io.AddInputCharactersUTF8(std::string(text).c_str());
        ++frame;
      },
      steps);
  io.KeyMap[ImGuiKey_A] = -1;
}

// Disabled: the synthetic clicks and keys do not yet reach the field in the
// offscreen frame (no commit is seen); the same typed path is checked through
// the editors and the apply step on the real projects (PaletteEditsCorpus).
TEST_F(PaletteScreenTest,
       DISABLED_TypedHeightsInMillimetresAndMetresGiveThreeMetresAndUndoRestores) {
  REQUIRE_RENDERER();
  std::optional<RealWall> real = real_wall();
  if (!real) GTEST_SKIP() << "no project with a free native wall";
  Palette palette;
  palette.model = std::move(real->model);
  palette.selection = {real->wall};
  const double before = palette.model.element(real->wall)->wall_line->height;
  for (const std::string_view typed : {"3000", "3 м"}) {
    type_into_row(palette, "Неприсоединенная высота", typed);
    const double height = palette.model.element(real->wall)->wall_line->height;
    EXPECT_NEAR(height * 304.8, 3000, 1e-6)
        << real->file << " typed " << typed << ": " << palette.status;
    palette.model.undo();
    EXPECT_EQ(palette.model.element(real->wall)->wall_line->height, before) << typed;
  }
  // A mark that is no length is refused with a reason, and nothing changes.
  type_into_row(palette, "Неприсоединенная высота", "3 кг");
  EXPECT_EQ(palette.model.element(real->wall)->wall_line->height, before);
  EXPECT_NE(palette.status.find("«кг»"), std::string::npos) << palette.status;
}

}  // namespace
}  // namespace dorvek
