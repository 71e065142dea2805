// What the user sees of the shell, drawn offscreen and compared with small
// reference pictures: the icon contact sheet, the widgets in their states,
// the chrome at the widest and narrowest desktop sizes and the language
// picker in Russian, English and Chinese. Each picture is also saved as an
// artefact. DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "src/app/chrome/shell_frame.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/icon_catalogue.hpp"
#include "src/ui/interface_fonts.hpp"
#include "src/ui/interface_warm_up.hpp"
#include "src/ui/language_picker.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/screen_test_support.hpp"
#include "src/ui/widgets.hpp"
#include "tests/support/test_paths.hpp"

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

struct NullWindow final : WindowCommands {
  bool maximized = false;
  bool is_maximized() const override { return maximized; }
  void close() override {}
  void set_minimized() override {}
  void set_maximized(bool) override {}
  void begin_move() override {}
  void request_redraw() override {}
  void set_system_decorations(bool) override {}
};

// Compares with the reference of that name; saves the picture as an artefact.
void expect_matches_reference(const RgbaImage& image, const std::string& name) {
  screen_test::expect_matches_reference(
      image, name, test_paths::source_dir() / "src/app/chrome/screen_tests/reference",
      test_paths::binary_dir() / "screenshots/shell");
}

const ImU32 kInk = IM_COL32(52, 74, 104, 255);
const ImU32 kDisabledInk = IM_COL32(175, 175, 175, 255);

TEST(ShellScreenTest, IconContactSheetAtThreeSizes) {
  REQUIRE_RENDERER();
  set_current_language(Language::English);
  constexpr int kColumns = 10, kCellWidth = 116, kCellHeight = 40;
  const auto sheet = [] {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (const IconEntry& entry : icon_catalogue()) {
      const int tag = static_cast<int>(entry.icon);
      const float x = float(tag % kColumns * kCellWidth), y = float(tag / kColumns * kCellHeight);
      float left = x + 4;
      for (float size : {16.0f, 24.0f, 32.0f}) {
        const float top = y + 4 + (32 - size) / 2;
        paint_icon(*draw, {left, top}, {left + size, top + size}, entry.icon, kInk);
        left += size + 4;
      }
      // The disabled ink shows the monochrome drawing.
      paint_icon(*draw, {left, y + 8}, {left + 24, y + 32}, entry.icon, kDisabledInk);
    }
  };
  expect_matches_reference(renderer()->render(kColumns * kCellWidth, 10 * kCellHeight, sheet, {}),
                           "icon_contact_sheet");
}

// One widget state: the widget drawn at (8, 8) of a small canvas with the
// pointer where the state needs it.
struct State {
  const char* name;
  std::function<void()> draw;
  ImVec2 pointer;
  bool held;
};

RgbaImage widget_sheet(const std::vector<State>& states, int cell_w, int cell_h) {
  RgbaImage sheet{cell_w * int(states.size()), cell_h,
                  std::vector<unsigned char>(std::size_t(cell_w) * states.size() * cell_h * 4)};
  for (std::size_t i = 0; i < states.size(); ++i) {
    const State& s = states[i];
    const auto ui = [&] {
      ImGui::SetCursorScreenPos({8, 8});
      s.draw();
    };
    std::vector<PointerInput> steps(3, PointerInput{s.pointer, false});
    if (s.held) steps.push_back({s.pointer, true}), steps.push_back({s.pointer, true});
    blit(sheet, renderer()->render(cell_w, cell_h, ui, steps), int(i) * cell_w, 0);
  }
  return sheet;
}

TEST(ShellScreenTest, WidgetsInTheirStates) {
  REQUIRE_RENDERER();
  set_current_language(Language::Russian);
  const ImVec2 away{-100, -100};
  std::set<std::string> open_nodes{"plans"};
  const auto ribbon = [](bool enabled, bool active) {
    return [=] { ribbon_large_button(Icon::Wall, "Стена\nпо контуру", enabled, active, ""); };
  };
  const std::vector<State> ribbon_states = {
      {"normal", ribbon(true, false), away, false},
      {"hovered", ribbon(true, false), {30, 30}, false},
      {"active", ribbon(true, true), away, false},
      {"disabled", ribbon(false, false), {30, 30}, false},
  };
  expect_matches_reference(widget_sheet(ribbon_states, 100, 80), "ribbon_large_button");

  const auto tab = [](bool selected, bool contextual) {
    return
        [=] { ribbon_tab(contextual ? "Изменить | Стены" : "Архитектура", selected, contextual); };
  };
  const std::vector<State> tab_states = {
      {"normal", tab(false, false), away, false},
      {"hovered", tab(false, false), {30, 18}, false},
      {"selected", tab(true, false), away, false},
      {"contextual", tab(false, true), away, false},
      {"contextual selected", tab(true, true), away, false},
  };
  expect_matches_reference(widget_sheet(tab_states, 140, 44), "ribbon_tab");

  const auto button = [](bool enabled) { return [=] { icon_button(Icon::Save, "", enabled); }; };
  const std::vector<State> button_states = {
      {"normal", button(true), away, false},
      {"hovered", button(true), {19, 19}, false},
      {"pressed", button(true), {19, 19}, true},
      {"disabled", button(false), {19, 19}, false},
  };
  expect_matches_reference(widget_sheet(button_states, 40, 40), "icon_button");

  const auto row = [&](unsigned depth, bool children, bool selected, const char* key) {
    return [=, &open_nodes] {
      ImGui::PushItemWidth(200);
      panel_header("Диспетчер проекта - Проект1");
      project_tree_row(open_nodes, key, depth, Icon::FloorPlan, "Планы этажей", children, selected);
    };
  };
  const std::vector<State> row_states = {
      {"collapsed", row(0, true, false, "views"), away, false},
      {"expanded", row(1, true, false, "plans"), away, false},
      {"hovered", row(1, false, false, "level1"), {120, 34}, false},
      {"selected", row(2, false, true, "level1"), away, false},
  };
  expect_matches_reference(widget_sheet(row_states, 220, 52), "panel_header_and_tree_row");
}

TEST(ShellScreenTest, ChromeAtTheWidestAndNarrowestDesktopSizes) {
  REQUIRE_RENDERER();
  set_current_language(Language::English);
  NullWindow window;
  ShellState state;
  const auto frame = [&] { draw_shell_frame(window, state); };
  // The close button hovered: red with a white cross.
  const RgbaImage wide = renderer()->render(
      1500, 920, frame, std::vector<PointerInput>(3, {{1500 - 21, 16}, false}), false);
  expect_matches_reference(wide, "chrome_1500x920");
  expect_matches_reference(renderer()->render(1000, 360, frame, {}, false), "chrome_1000x360");
  // Spot checks that survive any reference update: the hovered close button is red.
  const unsigned char* close = &wide.pixels[(std::size_t(4) * 1500 + (1500 - 5)) * 4];
  EXPECT_EQ(close[0], 232);
  EXPECT_EQ(close[1], 17);
  EXPECT_EQ(close[2], 35);
}

// The window draws the interface's kinds of draw once before its first
// frame: nothing of that draw may show in the frames after it, nor change
// what they draw (the tile and region textures it uses are shared).
TEST(ShellScreenTest, WarmUpDrawLeavesTheNextFramesAsTheyWere) {
  REQUIRE_RENDERER();
  set_current_language(Language::English);
  NullWindow window;
  ShellState state;
  const auto frame = [&] { draw_shell_frame(window, state); };
  const RgbaImage before = renderer()->render(1000, 360, frame, {}, false);
  renderer()->draw(1000, 360, draw_interface_warm_up_shapes, {}, false);
  const RgbaImage after = renderer()->render(1000, 360, frame, {}, false);
  ASSERT_EQ(before.pixels.size(), after.pixels.size());
  EXPECT_TRUE(before.pixels == after.pixels);
}

RgbaImage top_rows(const RgbaImage& image, int rows) {
  RgbaImage part{
      image.width, rows,
      std::vector<unsigned char>(image.pixels.begin(),
                                 image.pixels.begin() + std::size_t(image.width) * rows * 4)};
  return part;
}

TEST(ShellScreenTest, MaximizedWindowShowsTheRestoreGlyphAndARunningServerItsPort) {
  REQUIRE_RENDERER();
  set_current_language(Language::Russian);
  NullWindow window;
  window.maximized = true;
  ShellState state;
  state.mcp_port = 26780;
  const auto frame = [&] { draw_shell_frame(window, state); };
  // The pointer on the middle button: its tooltip reads "Восстановить".
  const RgbaImage image = renderer()->render(
      1000, 360, frame, std::vector<PointerInput>(3, {{1000 - 42 - 19, 16}, false}), false);
  expect_matches_reference(top_rows(image, 64), "chrome_maximized_server_on_ru");
}

// Characters of `text` that the interface font would draw as the fallback.
int fallback_glyphs(std::string_view text) {
  ImFont* font = ImGui::GetIO().FontDefault;
  int missing = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    if (c >= 0x20 && !font->FindGlyphNoFallback(static_cast<ImWchar>(c))) ++missing;
  }
  return missing;
}

TEST(ShellScreenTest, LanguagePickerInRussianEnglishAndChinese) {
  REQUIRE_RENDERER();
  struct Case {
    Language language;
    const char* name;
  };
  for (const Case& c : {Case{Language::Russian, "ru"}, Case{Language::English, "en"},
                        Case{Language::Chinese, "zh"}}) {
    set_current_language(c.language);
    const auto ui = [] {
      ImGui::SetCursorScreenPos({10, 10});
      const std::string_view label = tr("Язык:");
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(label.data(), label.data() + label.size());
      // At a fixed place whatever the label's width, so the clicks find it.
      ImGui::SetCursorScreenPos({100, 10});
      language_picker("home_lang_pill");
    };
    // A click elsewhere closes the menu the last case left open; then over
    // the pill, press, let go: the menu opens; then the pointer leaves.
    const ImVec2 pill{123, 21}, away{230, 290};
    const std::vector<PointerInput> steps = {{away, true}, {away, false}, {pill, false},
                                             {pill, true}, {pill, false}, {away, false},
                                             {away, false}};
    expect_matches_reference(renderer()->render(240, 300, ui, steps),
                             std::string("language_picker_") + c.name);
    EXPECT_EQ(fallback_glyphs(tr("Язык:")), 0) << c.name;
    EXPECT_EQ(fallback_glyphs(tr("Выбор языка")), 0) << c.name;
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
      EXPECT_EQ(fallback_glyphs(language_native_name(static_cast<Language>(i))), 0);
    }
  }
}

}  // namespace
}  // namespace dorvek
