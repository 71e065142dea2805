// What the user sees of the "Свойства" palette, drawn offscreen and compared
// with small reference pictures: a selected wall, two walls and a door, and
// the active 3D view with nothing selected. Each picture is also saved as an
// artefact. DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/palette.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/app/properties/property_rows.hpp"
#include "src/app/properties/type_param_grid.hpp"
#include "src/app/properties/type_properties_dialog.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_test_support.hpp"
#include "src/model/param_text/param_value_text.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/region_texture.hpp"
#include "src/ui/screen_test_support.hpp"
#include "src/ui/solid_fills.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The process's one frame, which the program's other screen tests share.
OffscreenFrame* renderer() { return screen_test::offscreen_frame(); }

#define REQUIRE_RENDERER()                                                   \
  if (!renderer()) GTEST_SKIP() << "no display to draw on (run under Xvfb)"; \
  static_assert(true)

// Where the pictures this test makes are kept.
fs::path artefacts() { return test_paths::binary_dir() / "screenshots/palette"; }

void keep_artefact(const RgbaImage& image, const std::string& name) {
  const fs::path folder = artefacts();
  fs::create_directories(folder);
  ASSERT_TRUE(write_png((folder / (name + ".png")).string(), image));
}

void expect_matches_reference(const RgbaImage& image, const std::string& name) {
  screen_test::expect_matches_reference(
      image, name, test_paths::source_dir() / "src/app/properties/screen_tests/reference",
      artefacts());
}

struct Palette {
  Model model = test::palette_fixture_model();
  std::set<ElementId> selection;
  std::uint64_t selection_revision = 0;
  std::string status;
  PaletteState state;
  bool type_dialog = false;  // whether the window around offers "Изменить тип"
  PaletteView view = [] {
    PaletteView v;
    v.kind = PaletteViewKind::Default3d;
    return v;
  }();

  // Frames of the palette with the pointer as `steps` give it; `asked`
  // takes the floor whose offset window a frame asked for.
  void frames(std::vector<PointerInput> steps, std::optional<ElementId>* asked = nullptr) {
    renderer()->render(
        300, 640,
        [&] {
          PaletteHost host;
          host.model = &model;
          host.selection = &selection;
          host.selection_revision = &selection_revision;
          host.status = &status;
          host.view = view;
          properties_palette_ui(state, host);
          if (asked && host.floor_offset_request) *asked = host.floor_offset_request;
        },
        steps);
  }

  RgbaImage draw(int width, int height) {
    return renderer()->render(width, height,
                              [&] {
                                PaletteHost host;
                                host.model = &model;
                                host.selection = &selection;
                                host.selection_revision = &selection_revision;
                                host.status = &status;
                                host.view = view;
                                host.has_type_dialog = type_dialog;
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

// A real project opened once for the tests that type into it, in a
// millimetre model: the smallest project holding two walls whose constraints
// the palette edits, one of which takes a new height; and, when it has one, a
// wall whose height the model cannot change (its joins or cut-outs give it
// more than a plain box), which the palette shows read-only. Each test works
// on its own copy.
struct RealWalls {
  Model model;
  ElementId height_wall = 0;
  ElementId closed_height_wall = 0;
  std::array<ElementId, 2> pair{};
  std::string file;
};
const RealWalls* real_walls() {
  static const std::optional<RealWalls> found = []() -> std::optional<RealWalls> {
    std::vector<std::pair<std::uintmax_t, std::string>> files;
    for (const std::string& name : quelmar::corpus::corpus_files()) {
      std::error_code error;
      const std::uintmax_t size = fs::file_size(quelmar::corpus::corpus_file(name), error);
      if (name.ends_with(".rvt") && !error) files.emplace_back(size, name);
    }
    std::sort(files.begin(), files.end());
    for (const auto& [size, name] : files) {
      LoadProgress progress;
      LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
      if (!loaded) continue;
      RealWalls real{std::move(loaded->model), 0, 0, {}, name};
      Model& model = real.model;
      model.unit = LengthUnit::Mm;
      std::vector<ElementId> free;
      for (const auto& [id, e] : model.elements) {
        const auto context = wall_constraint_context(e, model);
        if (!context || context->refusal || context->top_level || !e.wall_line) continue;
        free.push_back(id);
        if (context->height_refusal && !real.closed_height_wall) real.closed_height_wall = id;
        if (real.height_wall || std::abs(e.wall_line->height * 304.8 - 3000) < 1) continue;
        const WallLine line = *e.wall_line;
        if (model.apply_edit(edit::ModifyWall{id,
                                              {line.start[0], line.start[1], line.start[2]},
                                              {line.end[0], line.end[1], line.end[2]},
                                              3000 / 304.8})) {
          model.undo();
          real.height_wall = id;
        }
      }
      if (real.height_wall && free.size() >= 2) {
        real.pair = {free[0], free[1]};
        return real;
      }
    }
    return std::nullopt;
  }();
  return found ? &*found : nullptr;
}

std::string comment_of(const Model& model, ElementId id) {
  for (const auto& [param, value] : model.element(id)->params)
    if (param == kCommentsParam)
      if (const auto* text = std::get_if<ParamValue::Text>(&value.value)) return text->value;
  return {};
}

// Where the value field of the row labelled `label` is, as last drawn.
std::optional<ImVec2> field_of_row(Palette& palette, std::string_view label) {
  std::optional<ImVec2> field;
  set_property_row_observer([&](std::string_view row, ImVec2 min, ImVec2 max) {
    if (row == label) field = ImVec2{max.x - 20, (min.y + max.y) / 2};
  });
  palette.draw(300, 900);
  set_property_row_observer({});
  return field;
}

// Types `text` into the field at `field` of what `ui` draws, as a user does:
// a click into the field, Ctrl+A, the characters; then, with `commit`, a
// click at `outside`, which commits the text.
void type_into_field(const std::function<void()>& ui, ImVec2 field, std::string_view text,
                     ImVec2 outside, bool commit, bool canvas = true, int width = 300,
                     int height = 900) {
  ImGuiIO& io = ImGui::GetIO();
  constexpr int kKeyA = 65;  // any free slot of the key table
  io.KeyMap[ImGuiKey_A] = kKeyA;
  int frame = 0;
  std::vector<PointerInput> steps{{field, false}, {field, true},  {field, false},
                                  {field, false}, {field, false}, {field, false}};
  if (commit) steps.insert(steps.end(), {{outside, true}, {outside, false}});
  renderer()->render(
      width, height,
      [&] {
        // Typed characters are read by the field drawn in this frame (the
        // frame's end empties the queue), once Ctrl is up again.
        if (frame == 4) io.AddInputCharactersUTF8(std::string(text).c_str());
        ui();
        // Keys given now are seen from the next frame on.
        io.KeyCtrl = frame == 2;
        io.KeyMods = frame == 2 ? ImGuiKeyModFlags_Ctrl : ImGuiKeyModFlags_None;
        io.KeysDown[kKeyA] = frame == 2;
        ++frame;
      },
      steps, canvas);
  io.KeyMap[ImGuiKey_A] = -1;
}

// The same into the value field of the palette's row labelled `label`.
void type_into_row(Palette& palette, std::string_view label, std::string_view text,
                   bool commit = true) {
  const std::optional<ImVec2> field = field_of_row(palette, label);
  ASSERT_TRUE(field) << "no row " << label;
  // Below the rows, above the palette's bottom buttons.
  const ImVec2 outside{150, 820};
  type_into_field(
      [&] {
        PaletteHost host;
        host.model = &palette.model;
        host.selection = &palette.selection;
        host.selection_revision = &palette.selection_revision;
        host.status = &palette.status;
        host.view = palette.view;
        properties_palette_ui(palette.state, host);
      },
      *field, text, outside, commit);
}

// A click on the palette's empty space below its rows.
void click_outside(Palette& palette) {
  const ImVec2 outside{150, 820};
  renderer()->render(300, 900,
                     [&] {
                       PaletteHost host;
                       host.model = &palette.model;
                       host.selection = &palette.selection;
                       host.selection_revision = &palette.selection_revision;
                       host.status = &palette.status;
                       host.view = palette.view;
                       properties_palette_ui(palette.state, host);
                     },
                     {{outside, false}, {outside, true}, {outside, false}});
}

TEST_F(PaletteScreenTest, TypedHeightsInMillimetresAndMetresGiveThreeMetresAndUndoRestores) {
  REQUIRE_RENDERER();
  const RealWalls* real = real_walls();
  if (!real) GTEST_SKIP() << "no project with two free native walls";
  const ElementId wall = real->height_wall;
  Palette palette;
  palette.model = real->model;
  palette.selection = {wall};
  const double before = palette.model.element(wall)->wall_line->height;
  const std::string digest = test::model_digest(palette.model);
  for (const std::string_view typed : {"3000", "3 м", "300 см"}) {
    type_into_row(palette, "Неприсоединенная высота", typed);
    const double height = palette.model.element(wall)->wall_line->height;
    EXPECT_NEAR(height * 304.8, 3000, 1e-6)
        << real->file << " wall " << wall << " typed " << typed << ": " << palette.status;
    EXPECT_NE(test::model_digest(palette.model), digest) << typed;
    palette.model.undo();
    EXPECT_EQ(palette.model.element(wall)->wall_line->height, before) << typed;
    EXPECT_EQ(test::model_digest(palette.model), digest) << typed;
  }
  // A mark that is no length is refused with a reason, and nothing changes.
  palette.status.clear();
  type_into_row(palette, "Неприсоединенная высота", "3 кг");
  EXPECT_EQ(test::model_digest(palette.model), digest);
  EXPECT_NE(palette.status.find("«кг»"), std::string::npos) << palette.status;
  // A real project's rows follow its readers: the picture is kept to look
  // at, not compared.
  keep_artefact(palette.draw(300, 640), "palette_real_wall_refused_mark");
}

// A wall whose height the model cannot change shows its height as text, not
// as a field: what a user types there reaches nothing, and the model is as
// it was.
TEST_F(PaletteScreenTest, AHeightTheModelCannotChangeIsShownReadOnly) {
  REQUIRE_RENDERER();
  const RealWalls* real = real_walls();
  if (!real || !real->closed_height_wall) GTEST_SKIP() << "no project with such a wall";
  Palette palette;
  palette.model = real->model;
  palette.selection = {real->closed_height_wall};
  const std::string digest = test::model_digest(palette.model);
  type_into_row(palette, "Неприсоединенная высота", "3000");
  EXPECT_EQ(test::model_digest(palette.model), digest) << palette.status;
  EXPECT_TRUE(palette.status.empty()) << palette.status;
  keep_artefact(palette.draw(300, 640), "palette_real_wall_height_read_only");
}

TEST_F(PaletteScreenTest, ATextTypedForTwoWallsChangesBothAndNothingElse) {
  REQUIRE_RENDERER();
  const RealWalls* real = real_walls();
  if (!real) GTEST_SKIP() << "no project with two free native walls";
  const auto [a, b] = real->pair;
  Palette palette;
  palette.model = real->model;
  palette.selection = {a, b};
  const Model untouched = palette.model;
  const std::string digest = test::model_digest(palette.model);
  type_into_row(palette, "Комментарии", "Проверено");
  EXPECT_EQ(comment_of(palette.model, a), "Проверено") << real->file << ": " << palette.status;
  EXPECT_EQ(comment_of(palette.model, b), "Проверено") << real->file << ": " << palette.status;
  for (const auto& [id, e] : palette.model.elements) {
    if (id != a && id != b) {
      EXPECT_TRUE(untouched.elements.at(id) == e) << "element " << id;
    }
  }
  // The two edits are one undo step.
  palette.model.undo();
  EXPECT_EQ(test::model_digest(palette.model), digest);
}

// A field keeps no text of its own while nobody types in it: after a
// comment typed and undone, the field shows the comment as the model has it
// again, and a click into it and out writes nothing back (it held the undone
// text, wrote it again on the click and so undid the undo).
TEST_F(PaletteScreenTest, AFieldShowsTheModelAfterAnUndoAndAClickWritesNothingBack) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.selection = {test::kFixtureWall};
  type_into_row(palette, "Комментарии", "Двор");
  ASSERT_EQ(comment_of(palette.model, test::kFixtureWall), "Двор") << palette.status;
  palette.draw(300, 900);
  palette.model.undo();
  const std::string digest = test::model_digest(palette.model);
  ASSERT_EQ(comment_of(palette.model, test::kFixtureWall), "Фасад");
  palette.draw(300, 900);
  for (const auto& [key, text] : palette.state.edit_texts)
    EXPECT_NE(text, "Двор") << "the field of parameter " << key.second << " holds the undone text";
  type_into_row(palette, "Комментарии", "");
  EXPECT_EQ(comment_of(palette.model, test::kFixtureWall), "Фасад") << palette.status;
  EXPECT_EQ(test::model_digest(palette.model), digest);
}

// A text typed for one selection and left in its field while the selection
// changes is never written to the new selection (nor to the old one).
TEST_F(PaletteScreenTest, ATextTypedForOneSelectionNeverCommitsToTheNext) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.selection = {test::kFixtureWall, test::kFixtureSecondWall};
  const std::string digest = test::model_digest(palette.model);
  type_into_row(palette, "Комментарии", "только для двух стен", false);
  palette.selection = {test::kFixtureWall, test::kFixtureDoor};
  ++palette.selection_revision;
  click_outside(palette);
  palette.selection = {test::kFixtureWall, test::kFixtureSecondWall};
  ++palette.selection_revision;
  click_outside(palette);
  EXPECT_EQ(test::model_digest(palette.model), digest) << palette.status;
  EXPECT_EQ(comment_of(palette.model, test::kFixtureWall), "Фасад");
}

// A table of one family in two types: instance 10 of "Стол 1200", 11 of
// "Стол 1600".
Model two_table_types() {
  Model m = test::small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->type_family = {{100, 7}, {101, 7}};
  geometry->classes[11] = "FamilyInstance";
  m.catalog.geometry = geometry;
  m.names[100] = "Стол 1200";
  m.names[101] = "Стол 1600";
  auto base = *m.base;
  Element other(11, {MeshPlacement{1, {1, 0, 0, 0, 1, 0, 0, 0, 1, 30, 0, 0}}});
  other.ifc = "IFCFURNISHINGELEMENT";
  other.insert = std::array<double, 4>{30, 0, 0, 0};
  other.type_id = 101;
  std::tie(other.lo, other.hi) = element_bounds_from_parts(other.parts, *m.mesh_boxes);
  base.emplace(11, other);
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  m.elements = base;
  return m;
}

// The user opens the type line of a selected table and picks the other type
// of its family: the table takes it, the status line says so, and one undo
// brings the old type back.
TEST_F(PaletteScreenTest, TheTypeLineSwitchesAnInstanceToAnotherTypeOfItsFamily) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.model = two_table_types();
  palette.selection = {10};
  const std::string digest = test::model_digest(palette.model);
  std::map<std::string, ImVec2, std::less<>> seen;
  set_property_row_observer([&](std::string_view label, ImVec2 min, ImVec2 max) {
    seen.insert_or_assign(std::string(label), ImVec2{(min.x + max.x) / 2, (min.y + max.y) / 2});
  });
  const auto frames = [&](std::vector<PointerInput> steps) { palette.frames(std::move(steps)); };
  frames({{}, {}});
  ASSERT_TRUE(seen.contains("type_selector")) << "the type line offers no types";
  const ImVec2 line = seen.at("type_selector");
  frames({{line, false}, {line, true}, {line, false}, {line, false}});
  ASSERT_TRUE(seen.contains("Стол 1600")) << "the list did not open";
  const ImVec2 entry = seen.at("Стол 1600");
  keep_artefact(palette.draw(300, 640), "palette_type_list");
  frames({{entry, false}, {entry, true}, {entry, false}, {}});
  set_property_row_observer({});
  EXPECT_EQ(palette.model.element(10)->type_id, 101) << palette.status;
  EXPECT_EQ(palette.status, "Тип изменён: новая геометрия обновится при сохранении.");
  expect_matches_reference(palette.draw(300, 240), "palette_type_changed");
  palette.model.undo();
  EXPECT_EQ(test::model_digest(palette.model), digest);
}

// One native floor of a Revit 2023 project selected: the palette offers the
// floor offset window, and a click asks the window to open it for that
// floor. A pinned floor's button takes no click; a Revit 2026 project's
// floor, or a floor with a wall beside it, is offered none.
TEST_F(PaletteScreenTest, OneNativeFloorOffersItsOffsetWindow) {
  REQUIRE_RENDERER();
  constexpr ElementId kFloor = 403;
  struct Case {
    const char* name;
    std::optional<std::uint32_t> version;
    bool pinned;
    bool with_wall;
    bool offered, opens;
  };
  const Case cases[] = {
      {"a floor", 2023, false, false, true, true},
      {"a pinned floor", 2023, true, false, true, false},
      {"a Revit 2026 floor", 2026, false, false, false, false},
      {"a floor and a wall", 2023, false, true, false, false},
  };
  for (const Case& c : cases) {
    Palette palette;
    Element floor;
    floor.id = kFloor;
    floor.ifc = "IFCSLAB";
    floor.parts = {MeshPlacement{0}};
    palette.model.elements[kFloor] = floor;
    palette.model.base =
        std::make_shared<const std::map<ElementId, Element>>(palette.model.elements);
    palette.model.rvt_version = c.version;
    if (c.pinned) palette.model.pinned.insert(kFloor);
    palette.selection = {kFloor};
    if (c.with_wall) palette.selection.insert(test::kFixtureWall);
    std::optional<ImVec2> button;
    set_property_row_observer([&](std::string_view label, ImVec2 min, ImVec2 max) {
      if (label == "floor_offset_action") button = ImVec2{(min.x + max.x) / 2, (min.y + max.y) / 2};
    });
    std::optional<ElementId> asked;
    palette.frames({{}, {}}, &asked);
    EXPECT_EQ(button.has_value(), c.offered) << c.name;
    if (button) palette.frames({{*button, false}, {*button, true}, {*button, false}, {}}, &asked);
    set_property_row_observer({});
    EXPECT_EQ(asked, c.opens ? std::optional<ElementId>(kFloor) : std::nullopt) << c.name;
  }
}

// "Изменить тип" on a selected wall opens its type's window; a text typed
// into a type parameter there reaches the type through the model's edit,
// the status line says so, one undo restores the model, and "Закрыть" below
// the rows closes the window.
TEST_F(PaletteScreenTest, ChangeTypeOpensTheTypeWindowWhoseEditsReachTheType) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.selection = {test::kFixtureWall};
  palette.type_dialog = true;
  std::map<std::string, std::pair<ImVec2, ImVec2>, std::less<>> seen;
  set_property_row_observer([&](std::string_view label, ImVec2 min, ImVec2 max) {
    seen.insert_or_assign(std::string(label), std::pair{min, max});
  });
  palette.draw(300, 640);
  ASSERT_TRUE(seen.contains("change_type"));
  const auto centre = [&](std::string_view label) {
    const auto& [min, max] = seen.find(label)->second;
    return ImVec2{(min.x + max.x) / 2, (min.y + max.y) / 2};
  };
  const ImVec2 button = centre("change_type");
  renderer()->render(300, 640,
                     [&] {
                       PaletteHost host;
                       host.model = &palette.model;
                       host.selection = &palette.selection;
                       host.selection_revision = &palette.selection_revision;
                       host.status = &palette.status;
                       host.view = palette.view;
                       host.has_type_dialog = true;
                       properties_palette_ui(palette.state, host);
                     },
                     {{button, false}, {button, true}, {button, false}});
  ASSERT_EQ(palette.state.type_properties_target, test::kFixtureWallType);

  TypeDialogHost host;
  host.model = &palette.model;
  host.sections = &palette.state.closed_sections;
  host.edit_texts = &palette.state.edit_texts;
  host.status = &palette.status;
  const auto window = [&] {
    type_properties_dialog_ui(palette.state.type_properties_target, host);
  };
  seen.clear();
  const RgbaImage shown = renderer()->render(560, 600, window, {{}, {}, {}}, false);
  expect_matches_reference(shown, "type_properties_wall");
  // Its plain shapes drawn from their own white texel change no pixel.
  set_solid_fill_split_enabled(false);
  const RgbaImage toolkit = renderer()->render(560, 600, window, {{}, {}, {}}, false);
  set_solid_fill_split_enabled(true);
  EXPECT_TRUE(toolkit.pixels == shown.pixels);
  EXPECT_TRUE(seen.contains("Структура"));
  ASSERT_TRUE(seen.contains("close_type_properties"));
  const ImVec2 close = centre("close_type_properties");

  // The first text parameter of the type that takes a typed value.
  std::optional<TypeParamRow> text_row;
  for (const auto& [group, rows] : type_param_rows(palette.model, test::kFixtureWallType))
    for (const TypeParamRow& row : rows)
      if (!text_row && !row.read_only && row.value_kind == ParamValueKind::TextOrNumber &&
          std::holds_alternative<ParamValue::Text>(row.value.value) &&
          enum_param_options(row.param_id).empty())
        text_row = row;
  ASSERT_TRUE(text_row);
  ASSERT_TRUE(seen.contains(text_row->caption)) << text_row->caption;
  const auto [cell_min, cell_max] = seen.at(text_row->caption);
  const std::string digest = test::model_digest(palette.model);
  set_property_row_observer({});
  // The commit click lands on the window's title bar.
  type_into_field(window, {cell_max.x - 20, (cell_min.y + cell_max.y) / 2}, "Наружная отделка",
                  {280, 60}, true, false, 560, 600);
  const auto stored =
      palette.model.param_overrides.find({test::kFixtureWallType, text_row->param_id});
  ASSERT_NE(stored, palette.model.param_overrides.end()) << palette.status;
  EXPECT_EQ(std::get<ParamValue::Text>(stored->second.value).value, "Наружная отделка");
  EXPECT_EQ(palette.status, "Параметр типа изменён: запишется в .rvt при сохранении.");
  EXPECT_TRUE(host.model_changed);
  keep_artefact(renderer()->render(560, 600, window, {{}, {}}, false), "type_properties_typed");
  palette.model.undo();
  EXPECT_EQ(test::model_digest(palette.model), digest);
  renderer()->render(560, 600, window, {{close, false}, {close, true}, {close, false}}, false);
  EXPECT_FALSE(palette.state.type_properties_target);
}

// The type window is shown from a texture drawn again only when its
// triangles change. After each thing a user does (a hover, a typed value and
// its commit, a resize that brings a scrollbar, a scroll, a language switch)
// the window shows exactly the pixels its triangles draw, and frames that
// change nothing draw nothing again.
TEST_F(PaletteScreenTest, TheTypeWindowShowsEachChangeAsItsTrianglesDo) {
  REQUIRE_RENDERER();
  Palette palette;
  std::optional<ElementId> target = test::kFixtureWallType;
  TypeDialogHost host;
  host.model = &palette.model;
  host.sections = &palette.state.closed_sections;
  host.edit_texts = &palette.state.edit_texts;
  host.status = &palette.status;
  std::map<std::string, std::pair<ImVec2, ImVec2>, std::less<>> seen;
  set_property_row_observer([&](std::string_view label, ImVec2 min, ImVec2 max) {
    seen.insert_or_assign(std::string(label), std::pair{min, max});
  });
  const auto window = [&] { type_properties_dialog_ui(target, host); };
  // A caret's blink would tell the two frames apart.
  ImGui::GetIO().ConfigInputTextCursorBlink = false;
  // Two frames with the pointer at `at` as the user sees them (the second
  // from the texture), then the same frame drawn from its triangles: the two
  // must not differ by one bit.
  const auto shown_at = [&](ImVec2 at, const char* step) {
    const RgbaImage cached =
        renderer()->render(560, 600, window, {{at, false}, {at, false}}, false);
    set_region_textures_enabled(false);
    const RgbaImage drawn = renderer()->render(560, 600, window, {{at, false}}, false);
    set_region_textures_enabled(true);
    EXPECT_TRUE(cached.pixels == drawn.pixels) << step;
    return cached;
  };
  const ImVec2 away{-1000, -1000};
  renderer()->render(560, 600, window, {{}, {}, {}}, false);
  const RgbaImage opened = shown_at(away, "opened");
  const int settled = type_properties_window_redraws();
  renderer()->render(560, 600, window, {{}, {}, {}}, false);
  EXPECT_EQ(type_properties_window_redraws(), settled);
  // Closed and opened again, each time, the window shows its first frame
  // once more, as triangles, and then what the texture holds: no redraw.
  for (int again = 0; again < 2; ++again) {
    target.reset();
    renderer()->render(560, 600, window, {{}, {}}, false);
    target = test::kFixtureWallType;
    renderer()->render(560, 600, window, {{}, {}, {}}, false);
  }
  EXPECT_EQ(type_properties_window_redraws(), settled);

  ASSERT_TRUE(seen.contains("Модель"));
  const auto [cell_min, cell_max] = seen.at("Модель");
  const ImVec2 field{cell_max.x - 20, (cell_min.y + cell_max.y) / 2};
  // A frame that changes and changes back costs no redraw.
  renderer()->render(560, 600, window, {{}, {field, false}, {}, {}}, false);
  EXPECT_EQ(type_properties_window_redraws(), settled);
  const RgbaImage hovered = shown_at(field, "hovered");
  EXPECT_GT(type_properties_window_redraws(), settled);
  EXPECT_TRUE(hovered.pixels != opened.pixels);

  set_property_row_observer({});
  type_into_field(window, field, "Стена-250", {280, 60}, false, false, 560, 600);
  const RgbaImage typing = shown_at(field, "typing");
  EXPECT_TRUE(typing.pixels != hovered.pixels);
  renderer()->render(560, 600, window, {{{280, 60}, true}, {{280, 60}, false}}, false);
  const RgbaImage committed = shown_at(away, "committed");
  EXPECT_TRUE(committed.pixels != opened.pixels);

  ImGuiWindow* drawn = ImGui::FindWindowByName("###type_properties");
  ASSERT_NE(drawn, nullptr);
  const ImVec2 grip{drawn->Pos.x + drawn->Size.x - 3, drawn->Pos.y + drawn->Size.y - 3};
  const ImVec2 shorter{grip.x, grip.y - 150};
  renderer()->render(560, 600, window,
                     {{grip, false},
                      {grip, true},
                      {{grip.x, grip.y - 75}, true},
                      {shorter, true},
                      {shorter, false}},
                     false);
  const RgbaImage resized = shown_at(away, "resized");
  EXPECT_TRUE(resized.pixels != committed.pixels);
  ASSERT_GT(drawn->ScrollMax.y, 0) << "the shorter window has nothing to scroll";

  const ImRect bar = ImGui::GetWindowScrollbarRect(drawn, ImGuiAxis_Y);
  const ImVec2 thumb{bar.GetCenter().x, bar.Min.y + 5};
  const ImVec2 down{thumb.x, thumb.y + 100};
  renderer()->render(560, 600, window,
                     {{thumb, false}, {thumb, true}, {down, true}, {down, false}, {}}, false);
  EXPECT_GT(drawn->Scroll.y, 0);
  const RgbaImage scrolled = shown_at(away, "scrolled");
  EXPECT_TRUE(scrolled.pixels != resized.pixels);

  set_current_language(Language::English);
  const RgbaImage english = shown_at(away, "in English");
  set_current_language(Language::Russian);
  EXPECT_TRUE(english.pixels != scrolled.pixels);

  ImGui::GetIO().ConfigInputTextCursorBlink = true;
  target.reset();
  renderer()->render(560, 600, window, {{}}, false);
}

// A section header below other rows takes its click: the rows above it once
// left the window culling every widget outside their last value cell.
TEST_F(PaletteScreenTest, ASectionHeaderBelowTheRowsClosesItsSection) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.selection = {test::kFixtureWall};
  // "Сведения модели" follows the parameter groups; its header sits right
  // above its first row, "Категория".
  std::optional<float> first_row;
  set_property_row_observer([&](std::string_view label, ImVec2 min, ImVec2) {
    if (label == "Категория" && !first_row) first_row = min.y;
  });
  palette.draw(300, 900);
  set_property_row_observer({});
  ASSERT_TRUE(first_row);
  const ImVec2 header{60, *first_row - kPropertyRowHeight / 2 - 1};
  renderer()->render(300, 900,
                     [&] {
                       PaletteHost host;
                       host.model = &palette.model;
                       host.selection = &palette.selection;
                       host.selection_revision = &palette.selection_revision;
                       host.status = &palette.status;
                       host.view = palette.view;
                       properties_palette_ui(palette.state, host);
                     },
                     {{header, false}, {header, true}, {header, false}});
  EXPECT_TRUE(palette.state.closed_sections.contains("Сведения модели"));
}

// The pin check box of "Сведения модели": a click pins the wall, the next
// unpins it, the status line says so each time, and each click is one undo
// step; a wall whose record has no pin field is refused with the reason.
TEST_F(PaletteScreenTest, ThePinBoxPinsAndUnpinsInOneUndoStepEach) {
  REQUIRE_RENDERER();
  Palette palette;
  palette.selection = {test::kFixtureWall};
  // The parameter groups closed, so that the section is in view.
  for (std::uint8_t group = 0; group < kParamGroupCount; ++group)
    if (param_group_label(group) != "Сведения модели")
      palette.state.closed_sections.insert(std::string(param_group_label(group)));
  // The box sits at the value cell's left.
  std::optional<ImVec2> box;
  set_property_row_observer([&](std::string_view label, ImVec2 min, ImVec2 max) {
    if (label == "Закреплено (PN)") box = ImVec2{min.x + 8, (min.y + max.y) / 2};
  });
  palette.draw(300, 900);
  set_property_row_observer({});
  ASSERT_TRUE(box);
  const auto click = [&] {
    renderer()->render(300, 900,
                       [&] {
                         PaletteHost host;
                         host.model = &palette.model;
                         host.selection = &palette.selection;
                         host.selection_revision = &palette.selection_revision;
                         host.status = &palette.status;
                         host.view = palette.view;
                         properties_palette_ui(palette.state, host);
                       },
                       {{*box, false}, {*box, true}, {*box, false}, {}});
  };
  // Without a pin field in its record the wall cannot be pinned: the click
  // says so and changes nothing.
  click();
  EXPECT_EQ(palette.status, "Закреплено: 0. Нет нативного закрепления: 1.");
  EXPECT_FALSE(palette.model.pinned.contains(test::kFixtureWall));
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*palette.model.catalog.geometry);
  geometry->infos[test::kFixtureWall].pinned = false;
  palette.model.catalog.geometry = geometry;
  const std::size_t steps = palette.model.history->undo.size();
  click();
  EXPECT_TRUE(palette.model.pinned.contains(test::kFixtureWall)) << palette.status;
  EXPECT_EQ(palette.status, "Закреплено: 1");
  click();
  EXPECT_FALSE(palette.model.pinned.contains(test::kFixtureWall)) << palette.status;
  EXPECT_EQ(palette.status, "Откреплено: 1");
  EXPECT_EQ(palette.model.history->undo.size(), steps + 2);
  palette.model.undo();
  EXPECT_TRUE(palette.model.pinned.contains(test::kFixtureWall));
}

}  // namespace
}  // namespace dorvek
