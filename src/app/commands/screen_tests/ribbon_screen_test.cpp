// The ribbon as the user sees it, drawn offscreen and compared with small
// reference pictures: every tab at the desktop widths 1500 and 1000 points
// (tablet and phone layouts have no ribbon), a hovered button with its
// tooltip in the current language, and a click on a one-shot command. Each
// picture is also kept as an artefact. DORVEK_UPDATE_REFERENCES=1 rewrites
// the references instead.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/plan_cursor_coordinates.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/icon_tiles.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/screen_test_support.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek::commands {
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

RgbaImage crop(const RgbaImage& image, int height) {
  RgbaImage out{image.width, height, {}};
  out.pixels.assign(image.pixels.begin(),
                    image.pixels.begin() + static_cast<std::ptrdiff_t>(image.width) * height * 4);
  return out;
}

void expect_matches_reference(const RgbaImage& image, const std::string& name) {
  screen_test::expect_matches_reference(
      image, name, test_paths::source_dir() / "src/app/commands/screen_tests/reference",
      test_paths::binary_dir() / "screenshots/ribbon");
}

// The strip as the window draws it under its top bar, in a window of
// `width` x 920 points.
struct Strip {
  RibbonStripInput input;
  Tool tool;
  RibbonStripOutput last;

  Strip() {
    input.model_open = true;
    input.tool = &tool;
  }
  void draw_once() {
    last = show_ribbon_strip(input, 0, 0, ImGui::GetIO().DisplaySize.x, kRibbonStripHeight);
  }
  RgbaImage render(int width, const std::vector<PointerInput>& steps = {{}, {}}) {
    return renderer()->render(
        width, 920, [&] { draw_once(); }, steps);
  }
};

// Where the button with `text` stands, from one frame without input.
std::optional<ImVec2> button_centre(Strip& strip, int width, std::string_view text) {
  std::optional<ImVec2> centre;
  set_ribbon_button_observer([&](const RibbonButtonPlace& place) {
    if (place.text == text)
      centre = ImVec2{(place.min_x + place.max_x) / 2, (place.min_y + place.max_y) / 2};
  });
  renderer()->draw(width, 920, [&] { strip.draw_once(); }, {{}});
  set_ribbon_button_observer({});
  return centre;
}

class RibbonScreenTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
  void TearDown() override { set_current_language(Language::Russian); }
};

TEST_P(RibbonScreenTest, EveryTabAtDesktopWidths) {
  REQUIRE_RENDERER();
  const int width = GetParam();
  for (const RibbonTabName& entry : ribbon_tab_names()) {
    Strip strip;
    strip.input.tab = entry.tab;
    if (entry.tab == RibbonTab::Modify) strip.input.contextual = "Стены";
    const RgbaImage picture = crop(strip.render(width), static_cast<int>(kRibbonStripHeight));
    expect_matches_reference(picture, "ribbon_" + std::to_string(static_cast<int>(entry.tab)) +
                                          "_" + std::to_string(width));
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, RibbonScreenTest, ::testing::Values(1500, 1000));

class RibbonInteractionTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
  void TearDown() override { set_current_language(Language::Russian); }
};

// The band is shown from a texture: frames that change nothing in it do not
// draw it again, and a hover (which lights a button) does, so the picture
// the user sees follows the pointer.
TEST_F(RibbonInteractionTest, AnUnchangedBandIsNotDrawnAgain) {
  REQUIRE_RENDERER();
  Strip strip;
  strip.input.tab = RibbonTab::View;
  const std::optional<ImVec2> at = button_centre(strip, 1500, std::string(tr("Показать\nвсё")));
  ASSERT_TRUE(at);
  strip.render(1500, {{}, {}});
  const int settled = ribbon_band_redraws();
  strip.render(1500, {{}, {}, {}, {}});
  EXPECT_EQ(ribbon_band_redraws(), settled);
  const RgbaImage before = strip.render(1500, {{}});
  const RgbaImage hovered =
      strip.render(1500, {PointerInput{*at, false}, PointerInput{*at, false}});
  EXPECT_GT(ribbon_band_redraws(), settled);
  EXPECT_NE(before.pixels, hovered.pixels);
  // The band's pictograms come from tiles drawn once, not from their own
  // triangles every time the band is drawn again.
  const int tiles = icon_tiles_drawn();
  EXPECT_GT(tiles, 0);
  strip.render(1500, {{}, PointerInput{*at, false}, {}});
  EXPECT_EQ(icon_tiles_drawn(), tiles);
}

// Hovering a button shows its tooltip in the interface language; a button
// of a command this build lacks shows, greyed, why.
TEST_F(RibbonInteractionTest, HoverShowsTheTooltipInTheCurrentLanguage) {
  REQUIRE_RENDERER();
  for (const Language language : {Language::Russian, Language::English}) {
    set_current_language(language);
    Strip strip;
    strip.input.tab = RibbonTab::View;
    const std::string button(tr("Показать\nвсё"));
    const std::optional<ImVec2> at = button_centre(strip, 1500, button);
    ASSERT_TRUE(at) << button;
    // The toolkit shows a tooltip after the pointer rests a few frames.
    std::vector<PointerInput> steps(8, PointerInput{*at, false});
    const RgbaImage picture = strip.render(1500, steps);
    const std::string name =
        std::string("ribbon_hover_") + (language == Language::Russian ? "ru" : "en");
    // The tooltip stands below the band: keep the band and the tooltip.
    expect_matches_reference(crop(picture, 200), name);
    // The tooltip window is as wide as its text in this language.
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->WasActive);
    const std::string text = Command::of(CommandId::ZoomToFit).tooltip();
    // Measured with the font and size the frame drew in (outside a frame the
    // current font size is not the frame's).
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImFont* font = g.IO.FontDefault ? g.IO.FontDefault : g.IO.Fonts->Fonts[0];
    const float text_width = font->CalcTextSizeA(g.FontBaseSize, 1e9f, 0, text.c_str()).x;
    EXPECT_NEAR(tooltip->Size.x, text_width + 2 * tooltip->WindowPadding.x, 2.0f) << text;
  }
}

TEST_F(RibbonInteractionTest, AButtonOfAMissingSubsystemIsGreyAndSaysWhy) {
  REQUIRE_RENDERER();
  Strip strip;
  // The door or window after a sample has no tool on the plan yet (the
  // roof and the stair, once greyed here, have).
  const std::optional<ImVec2> tag = button_centre(strip, 1500, "Дверь/окно\nпо образцу");
  ASSERT_TRUE(tag);
  std::vector<PointerInput> steps(8, PointerInput{*tag, false});
  steps.push_back({*tag, true});
  steps.push_back({*tag, false});
  const RgbaImage picture = strip.render(1500, steps);
  EXPECT_FALSE(strip.last.command) << "a disabled button ran its command";
  expect_matches_reference(crop(picture, 220), "ribbon_disabled_sample_opening");
  const Command command = Command::of_tool(Tool::initial(ToolKind::CopyHostedOpening));
  const std::string reason(tr(*command_unavailable_reason(command)));
  EXPECT_NE(command_button_tooltip(command).find(reason), std::string::npos);
}

TEST_F(RibbonInteractionTest, ClickingAButtonHandsItsCommandOnOnceAndTabsSwitch) {
  REQUIRE_RENDERER();
  Strip strip;
  strip.input.tab = RibbonTab::Manage;
  const std::optional<ImVec2> ids = button_centre(strip, 1500, "Коды\nвыбранных");
  ASSERT_TRUE(ids);
  std::vector<std::optional<Command>> seen;
  const std::vector<PointerInput> steps{{*ids, false}, {*ids, true}, {*ids, false}, {*ids, false}};
  renderer()->draw(
      1500, 920,
      [&] {
        strip.draw_once();
        seen.push_back(strip.last.command);
      },
      steps);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[0]);
  EXPECT_FALSE(seen[1]);
  EXPECT_EQ(seen[2], Command::of(CommandId::ShowSelectionIds));
  EXPECT_FALSE(seen[3]);

  // Without a model only the buttons that need none react.
  strip.input.model_open = false;
  std::optional<Command> clicked;
  renderer()->draw(
      1500, 920,
      [&] {
        strip.draw_once();
        if (strip.last.command) clicked = strip.last.command;
      },
      steps);
  EXPECT_FALSE(clicked);

  // A click on a tab reports it.
  const ImVec2 tab_at{120, 14};
  std::optional<RibbonTab> tab;
  renderer()->draw(1500, 920,
                   [&] {
                     strip.draw_once();
                     if (strip.last.clicked_tab) tab = strip.last.clicked_tab;
                   },
                   {{tab_at, false}, {tab_at, true}, {tab_at, false}});
  ASSERT_TRUE(tab);
  EXPECT_EQ(*tab, RibbonTab::Architecture);
}

// "Изменить" opens with the "План 2D" panel, whose check box switches the
// plan's cursor coordinates; "Плагины" ends with the SDK's panel and one
// panel per installed plug-in (one without commands still gets its panel),
// greyed with why while this build cannot run them, live otherwise.
TEST_F(RibbonInteractionTest, PlanAndPlugInPanelsShowAndReact) {
  REQUIRE_RENDERER();
  Strip strip;
  strip.input.tab = RibbonTab::Modify;
  strip.input.contextual = "Стены";
  GuiMemory memory;
  strip.input.gui_memory = &memory;
  const std::optional<ImVec2> box = button_centre(strip, 1500, "Координаты курсора");
  ASSERT_TRUE(box);
  EXPECT_LT(box->x, 150) << "the plan panel stands first";
  expect_matches_reference(crop(strip.render(1500), static_cast<int>(kRibbonStripHeight)),
                           "ribbon_modify_plan_panel");
  strip.render(1500, {{*box, false}, {*box, true}, {*box, false}});
  EXPECT_TRUE(show_plan_cursor_coordinates(memory));
  // Resting on the box tells what it does, below the band.
  std::vector<PointerInput> resting(8, PointerInput{*box, false});
  expect_matches_reference(crop(strip.render(1500, resting), 200), "ribbon_plan_cursor_tooltip");

  PluginManifest survey;
  survey.id = "survey";
  survey.name = "Survey tools";
  survey.commands = {{"export", "Export points", "bin/export", {}},
                     {"check", "Check levels", "bin/check", {}}};
  PluginManifest empty;
  empty.id = "empty";
  empty.name = "Empty";
  const PluginManifest plugins[] = {survey, empty};
  PluginPanelsState panels;
  panels.plugins = plugins;
  panels.commands_unavailable =
      "Запуск команд плагинов из окна пока недоступен в этой сборке DORVEK.";
  panels.sdk_unavailable = "Создание проекта плагина на Rust пока недоступно в этой сборке DORVEK.";
  Strip plugin_strip;
  plugin_strip.input.tab = RibbonTab::Plugins;
  plugin_strip.input.plugin_panels = &panels;
  const std::optional<ImVec2> check = button_centre(plugin_strip, 1500, "Check levels");
  ASSERT_TRUE(check);
  std::vector<PointerInput> steps(8, PointerInput{*check, false});
  steps.push_back({*check, true});
  steps.push_back({*check, false});
  expect_matches_reference(crop(plugin_strip.render(1500, steps), 220), "ribbon_plugin_panels");
  EXPECT_FALSE(panels.choice) << "a greyed plug-in button started its command";
  ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tooltip, nullptr);
  EXPECT_TRUE(tooltip->WasActive);

  // Where the build can run them, the last click of a frame is the choice.
  panels.commands_unavailable = {};
  plugin_strip.render(1500, {{*check, false}, {*check, true}, {*check, false}});
  ASSERT_TRUE(panels.choice);
  EXPECT_EQ(*panels.choice, (PluginCommandChoice{"survey", "check", "Check levels"}));
  // While a plug-in command runs every control is greyed again.
  panels.choice.reset();
  panels.enabled = false;
  plugin_strip.render(1500, {{*check, false}, {*check, true}, {*check, false}});
  EXPECT_FALSE(panels.choice);
}

// Every place the ribbon reported in the last of the frames `steps` make.
std::vector<RibbonButtonPlace> places_drawn(Strip& strip, int width,
                                            const std::vector<PointerInput>& steps = {{}}) {
  std::vector<RibbonButtonPlace> out;
  set_ribbon_button_observer([&](const RibbonButtonPlace& place) { out.push_back(place); });
  renderer()->draw(
      width, 920,
      [&] {
        out.clear();
        strip.draw_once();
      },
      steps);
  set_ribbon_button_observer({});
  return out;
}

const RibbonButtonPlace* place_of(const std::vector<RibbonButtonPlace>& places,
                                  std::string_view text) {
  for (const RibbonButtonPlace& place : places)
    if (place.text == text) return &place;
  return nullptr;
}

class NarrowRibbonTest : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { set_current_language(Language::Russian); }
};

// In a window narrower than the ribbon every command stays within reach, as
// in a narrow Revit window: each button is on the screen, or its panel is,
// collapsed into one button; each tab is on the row, or the "»" menu is.
TEST_P(NarrowRibbonTest, EveryCommandAndTabStaysWithinTheWindow) {
  REQUIRE_RENDERER();
  const int width = GetParam();
  for (const Language language : {Language::English, Language::German, Language::Russian}) {
    set_current_language(language);
    std::size_t collapsed = 0;
    bool tabs_in_menu = false;
    for (const RibbonTabName& entry : ribbon_tab_names()) {
      Strip strip;
      strip.input.tab = entry.tab;
      const std::vector<RibbonButtonPlace> places = places_drawn(strip, width);
      for (const RibbonButtonPlace& place : places)
        EXPECT_LE(place.max_x, static_cast<float>(width)) << place.text << " past the window";
      for (const RibbonPanel& panel : build_ribbon(entry.tab)) {
        bool whole = true;
        for (const RibbonButton& button : panel.buttons)
          whole = whole && place_of(places, button.text);
        if (whole) continue;
        ++collapsed;
        EXPECT_TRUE(place_of(places, panel.title))
            << panel.title << " is neither shown nor collapsed";
      }
      for (const RibbonTabName& tab : ribbon_tab_names()) {
        if (place_of(places, tr(tab.name)) || tab.tab == RibbonTab::Modify) continue;
        tabs_in_menu = true;
        EXPECT_TRUE(place_of(places, "  »  ")) << tr(tab.name) << " is off the row without a menu";
      }
    }
    std::printf("%d points, %s: %zu panels collapsed over all tabs, tabs in a menu: %s\n", width,
                std::string(language_code(language)).c_str(), collapsed,
                tabs_in_menu ? "yes" : "no");
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowRibbonTest, ::testing::Values(1500, 1000));

// A collapsed panel opens below its button with all its commands, and a
// click on one runs it and closes the panel.
TEST_F(RibbonInteractionTest, ACollapsedPanelOpensAndRunsItsCommand) {
  REQUIRE_RENDERER();
  set_current_language(Language::German);
  Strip strip;
  strip.input.tab = RibbonTab::View;
  const std::vector<RibbonButtonPlace> places = places_drawn(strip, 1000);
  const RibbonPanel* folded = nullptr;
  const std::vector<RibbonPanel> panels = build_ribbon(RibbonTab::View);
  for (const RibbonPanel& panel : panels)
    if (!panel.buttons.empty() && !place_of(places, panel.buttons.front().text) &&
        place_of(places, panel.title))
      folded = &panel;
  ASSERT_NE(folded, nullptr) << "no panel of the view tab collapses at 1000 points";
  const RibbonButtonPlace& at = *place_of(places, folded->title);
  const ImVec2 centre{(at.min_x + at.max_x) / 2, (at.min_y + at.max_y) / 2};
  const std::vector<RibbonButtonPlace> open = places_drawn(
      strip, 1000, {{centre, false}, {centre, true}, {centre, false}, {{-1000, -1000}, false}});
  const RibbonButton* runnable = nullptr;
  for (const RibbonButton& button : folded->buttons) {
    const RibbonButtonPlace* shown = place_of(open, button.text);
    ASSERT_TRUE(shown) << button.text << " missing from the opened panel";
    EXPECT_LE(shown->max_x, 1000.0f);
    EXPECT_GE(shown->min_y, at.max_y) << "the panel opens below its button";
    if (!runnable && ribbon_button_enabled(button.command, true)) runnable = &button;
  }
  expect_matches_reference(crop(strip.render(1000, {{{-1000, -1000}, false}}), 300),
                           "ribbon_collapsed_panel_open");
  ASSERT_NE(runnable, nullptr);
  const RibbonButtonPlace& button = *place_of(open, runnable->text);
  const ImVec2 click{(button.min_x + button.max_x) / 2, (button.min_y + button.max_y) / 2};
  std::optional<Command> ran;
  renderer()->draw(1000, 920,
                   [&] {
                     strip.draw_once();
                     if (strip.last.command) ran = strip.last.command;
                   },
                   {{click, false}, {click, true}, {click, false}, {click, false}});
  EXPECT_EQ(ran, runnable->command);
  EXPECT_FALSE(place_of(places_drawn(strip, 1000), runnable->text)) << "the panel stayed open";
}

}  // namespace
}  // namespace dorvek::commands
