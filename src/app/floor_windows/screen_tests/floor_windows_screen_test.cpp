// What the user sees of the floor offset window and of the list of floors
// and roofs over a small Revit 2023 project, drawn offscreen and compared
// with small reference pictures: a new offset typed, a refused text with the
// message of a failed attempt, and the list. Each picture is also saved as an
// artefact. DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/floor_windows/floor_offset_window.hpp"
#include "src/app/floor_windows/floors_roofs_window.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/ui/screen_test_support.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProject = "2023_unwrapElement.rvt";
constexpr ElementId kFloor = 2679;

#define REQUIRE_RENDERER()                                                                       \
  if (!screen_test::offscreen_frame()) GTEST_SKIP() << "no display to draw on (run under Xvfb)"; \
  static_assert(true)

const Model* project() {
  static const std::optional<Model> model = []() -> std::optional<Model> {
    const fs::path path = quelmar::corpus::corpus_file(kProject);
    if (!fs::exists(path)) return std::nullopt;
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, path, kProject);
    if (!loaded) return std::nullopt;
    return std::move(loaded->model);
  }();
  return model ? &*model : nullptr;
}

void expect_matches_reference(const RgbaImage& image, const std::string& name) {
  screen_test::expect_matches_reference(
      image, name, test_paths::source_dir() / "src/app/floor_windows/screen_tests/reference",
      test_paths::binary_dir() / "screenshots/floor_windows");
}

class FloorWindowsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    if (!project()) GTEST_SKIP() << "no corpus project " << kProject;
  }
};

RgbaImage draw_offset_window(FloorOffsetWindow& window) {
  const std::vector<FloorOffsetRow> rows = floor_offset_rows(*project());
  return screen_test::offscreen_frame()->render(
      460, 330, [&] { (void)floor_offset_window_body(window, *project(), rows); }, {{}, {}});
}

TEST_F(FloorWindowsScreenTest, ANewOffsetTyped) {
  REQUIRE_RENDERER();
  auto window = open_floor_offset_window(*project(), kFloor);
  ASSERT_TRUE(window) << window.error();
  window->focus_pending = false;
  window->input_text = "-150";
  expect_matches_reference(draw_offset_window(*window), "floor_offset_new_value");
}

TEST_F(FloorWindowsScreenTest, ARefusedTextAndAFailedAttempt) {
  REQUIRE_RENDERER();
  auto window = open_floor_offset_window(*project(), kFloor);
  ASSERT_TRUE(window) << window.error();
  window->focus_pending = false;
  window->input_text = "12 дюймов";
  window->message = "Смещение перекрытия 2679: element 1990 may depend on this floor";
  expect_matches_reference(draw_offset_window(*window), "floor_offset_refused");
}

TEST_F(FloorWindowsScreenTest, TheListOfFloorsAndRoofs) {
  REQUIRE_RENDERER();
  std::optional<FloorsRoofsWindow> window = open_floors_roofs_window(*project());
  ASSERT_TRUE(window);
  ASSERT_FALSE(window->rows.empty());
  // The selected floor gives the new rectangle its level and type.
  const std::set<ElementId> selection{kFloor};
  window->rect_texts = {"0", "0", "6000", "", "-150"};
  expect_matches_reference(
      screen_test::offscreen_frame()->render(
          720, 280, [&] { (void)floors_roofs_window_body(*window, *project(), selection); },
          {{}, {}}),
      "floors_roofs_list");
}

}  // namespace
}  // namespace dorvek
