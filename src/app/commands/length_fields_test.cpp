/*
 * Checks the text readers directly, then the fields built on them in a headless Dear ImGui
 * context. The Fields fixture makes a new context for each test, and frame() feeds it one frame of
 * mouse, key and text input before drawing the test's body in a window that fills the display. A
 * click, a typed text or a drag is therefore a sequence of frame() calls, and their order matters.
 * The bodies overwrite their captured output on each frame, so an output is checked right after
 * the frame that should produce it, or copied when it appears. Refusal texts are translated, so
 * the language is set before they are compared.
 */
#include "src/app/commands/length_fields.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "src/i18n/language.hpp"

namespace dorvek::commands {
namespace {

// ---- The typed text, read whole ---------------------------------------------

TEST(NumericEntry, ReadsTheWholeTextOrRefusesIt) {
  // The refusal is compared as Russian text below, so the language must be set first.
  set_current_language(Language::Russian);
  // A space inside the number: no prefix "2" is taken.
  EXPECT_FALSE(read_numeric_entry("2 600,5", 2500).value);
  // White space inside the number is refused here, while parse_number_text removes it and accepts
  // the same text.
  EXPECT_EQ(read_numeric_entry("2 600,5", 2500).refused, "Введите число.");
  EXPECT_EQ(read_numeric_entry("  2600,5 ", 2500).value, 2600.5);
  // The difference is 1e-10, under the 1e-9 threshold, so the text counts as unchanged: no value,
  // and no refusal either.
  EXPECT_FALSE(read_numeric_entry("2500.0000000001", 2500).value);
  EXPECT_FALSE(read_numeric_entry("2500.0000000001", 2500).refused);
  // Each text fails for its own reason: "1e999" overflows a double, "12abc" and "0x10" only begin
  // with a number, and "1,2,3" becomes "1.2.3" once commas are read as points.
  for (const char* text : {"inf", "-inf", "nan", "1e999", "12abc", "0x10", "", "+", "1,2,3"}) {
    EXPECT_FALSE(read_numeric_entry(text, 2500).value) << text;
    EXPECT_TRUE(read_numeric_entry(text, 2500).refused) << text;
  }
  EXPECT_EQ(read_numeric_entry("-3e2", 0).value, -300);
}

TEST(NumberText, DropsEveryBlankAndReadsCommas) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // "\xC2\xA0" is the no-break space in UTF-8. Its literal is split because a hex escape would
  // otherwise take the zeros after it as more hex digits. "0,0" must give a present value of 0,
  // not an empty optional.
  const Case cases[] = {
      {"1 250,5", 1250.5},
      {" -3e2 ", -300},
      {"1\t000", 1000},
      {"12\xC2\xA0"
       "000",
       12000},
      {"0,0", 0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1,2,3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"12 мм", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_number_text(c.text), c.value) << c.text;
}

TEST(LengthEntry, ConvertsTheUnitAndKeepsTheRange) {
  set_current_language(Language::Russian);
  // The text is in metres but the range and the result are in millimetres: 3.25 * 1000 = 3250.
  EXPECT_EQ(read_length_entry("3,25", LengthUnit::M, 0, 10000), 3250);
  // A unit mark in the text wins over the field's unit: 300 cm is 3000 mm, not 300 m.
  EXPECT_EQ(read_length_entry("300 см", LengthUnit::M, 0, 10000), 3000);
  EXPECT_EQ(read_length_entry("0", LengthUnit::M, 0, 10000), 0);
  // The upper end itself is accepted: 10 m is exactly 10000 mm.
  EXPECT_EQ(read_length_entry("10", LengthUnit::M, 0, 10000), 10000);
  // 12 m is 12000 mm, above 10000. The refusal states the range in the field's unit, so it says 10
  // m.
  const auto over = read_length_entry("12", LengthUnit::M, 0, 10000);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Введите значение от 0 до 10 м.");
  EXPECT_FALSE(read_length_entry("3 кг", LengthUnit::M, 0, 10000));
  EXPECT_FALSE(read_length_entry("3 4", LengthUnit::M, 0, 10000));
  set_current_language(Language::English);
  EXPECT_EQ(read_length_entry("12", LengthUnit::M, 0, 10000).error(),
            "Enter a value from 0 to 10 m.");
  // Puts Russian back so that English does not carry over into a later test.
  set_current_language(Language::Russian);
}

// ---- The fields in a headless interface -------------------------------------

constexpr int kEnter = 300, kEscape = 301;

class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither reads nor writes its settings file, so no window state
    // passes between runs.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    // ImGui adds this step up to tell the time, so the double-click limit is counted in frames of
    // 1/60 s.
    io.DeltaTime = 1.0f / 60;
    // The key map points ImGui's keys at slots of KeysDown; frame() sets those same slots.
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which NewFrame needs. The pixels themselves are
    // not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // The defaults mean no input: the pointer outside the window, button up, no key and no text.
  struct Input {
    ImVec2 mouse{-1, -1};
    bool down = false;
    int key = -1;
    const char* typed = nullptr;
  };
  template <typename F>
  void frame(const Input& input, F&& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = input.mouse;
    io.MouseDown[0] = input.down;
    // Keys are cleared first, so a key is down only in the frame that names it.
    for (bool& k : io.KeysDown) k = false;
    if (input.key >= 0) io.KeysDown[input.key] = true;
    if (input.typed) io.AddInputCharactersUTF8(input.typed);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // With no padding the first item starts at the window's origin, so a fixed point such as (50,
    // 8) hits it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
    ImGui::Render();
  }
};

// Activates the numeric field at the top of the window, then runs `steps`;
// returns the output of each frame.
TEST_F(Fields, NumericFieldTakesTheValueWhenFocusLeaves) {
  std::string buffer = "2500";
  NumericFieldOutput out;
  const auto field = [&] { out = numeric_text_field("##n", buffer, "2500", 2500); };
  frame({}, field);  // the window is known from the next frame on
  frame({{50, 8}, true}, field);
  frame({{50, 8}, false}, field);
  // The text is added after "2500", where the click left the cursor.
  frame({{50, 8}, false, -1, ",5"}, field);
  EXPECT_EQ(buffer, "2500,5");
  // Typing alone reports nothing; the value is taken over when Enter ends the editing.
  EXPECT_FALSE(out.changed);
  frame({{50, 8}, false, kEnter}, field);
  EXPECT_TRUE(out.changed);
  EXPECT_EQ(out.value, 2500.5);
  EXPECT_EQ(buffer, "2500,5");  // the buffer keeps what was typed
}

TEST_F(Fields, NumericFieldRefusesAPrefixNumberAndSaysWhy) {
  std::string buffer = "2500";
  NumericFieldOutput out;
  const auto field = [&] { out = numeric_text_field("##n", buffer, "2500", 2500); };
  frame({}, field);  // the window is known from the next frame on
  frame({{50, 8}, true}, field);
  frame({{50, 8}, false}, field);
  frame({{50, 8}, false, -1, " 600"}, field);
  frame({{50, 8}, false, kEnter}, field);
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(out.refused, "Введите число.");
  EXPECT_EQ(buffer, "2500 600");  // not rewritten after a refusal
}

TEST_F(Fields, EscapeRestoresTheTextEvenForAValidNumber) {
  std::string buffer = "2500";
  NumericFieldOutput out;
  const auto field = [&] { out = numeric_text_field("##n", buffer, "2500", 2500); };
  frame({}, field);  // the window is known from the next frame on
  frame({{50, 8}, true}, field);
  frame({{50, 8}, false}, field);
  // "25001" would be accepted on Enter, so only Escape can account for the unchanged result.
  frame({{50, 8}, false, -1, "1"}, field);
  EXPECT_EQ(buffer, "25001");
  frame({{50, 8}, false, kEscape}, field);
  EXPECT_FALSE(out.changed);
  EXPECT_FALSE(out.refused);
  EXPECT_EQ(buffer, "2500");
  // An active id of 0 means no item is being edited, so Escape also ended the editing.
  EXPECT_EQ(ImGui::GetActiveID(), 0u);
}

TEST_F(Fields, LeavingWithoutEditingChangesNothing) {
  std::string buffer = "2500";
  NumericFieldOutput out;
  const auto field = [&] { out = numeric_text_field("##n", buffer, "2500", 2500); };
  frame({}, field);  // the window is known from the next frame on
  frame({{50, 8}, true}, field);
  frame({{50, 8}, false}, field);
  frame({{50, 8}, false, kEnter}, field);
  // The field does report losing focus; the value stays because the text still reads as the
  // current 2500.
  EXPECT_TRUE(out.response.deactivated);
  EXPECT_FALSE(out.changed);
  EXPECT_FALSE(out.refused);
}

// The drag field sits under the label row.
TEST_F(Fields, LengthRowTypedInMetres) {
  double length = 3000;
  DragRowOutput out;
  ImVec2 drag_centre;
  const auto row = [&] {
    out = length_drag_row("Высота", LengthUnit::M, length, 0, 10000);
    // The item rectangle is that of the last item drawn, so it is read straight after the row.
    // Measuring it spares the test from knowing the label's height.
    drag_centre = ImVec2(100, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
  };
  frame({}, row);
  frame({}, row);
  // A double click opens our text field with "3" in it, selected: what is
  // typed replaces it.
  frame({drag_centre, true}, row);
  // Two presses within four frames take under 0.1 s, well inside ImGui's default double-click time
  // of 0.3 s.
  frame({drag_centre, false}, row);
  frame({drag_centre, true}, row);
  frame({drag_centre, false}, row);
  frame({drag_centre, false}, row);
  frame({drag_centre, false, -1, "3,25"}, row);
  frame({drag_centre, false, kEnter}, row);
  EXPECT_TRUE(out.changed);
  EXPECT_DOUBLE_EQ(length, 3250);
  // Typing the same value again changes nothing.
  frame({drag_centre, true}, row);
  frame({drag_centre, false}, row);
  frame({drag_centre, true}, row);
  frame({drag_centre, false}, row);
  frame({drag_centre, false}, row);
  // Trimmed, this reads as 3.25 m, which is the stored 3250 mm, so no change is reported.
  frame({drag_centre, false, -1, " 3.250 "}, row);
  frame({drag_centre, false, kEnter}, row);
  EXPECT_DOUBLE_EQ(length, 3250);
  EXPECT_FALSE(out.changed);
}

TEST_F(Fields, LengthRowTypedOutOfRangeIsRefused) {
  double length = 3000;
  DragRowOutput out;
  DragRowOutput refused;
  ImVec2 drag_centre;
  const auto row = [&] {
    out = length_drag_row("Высота", LengthUnit::M, length, 0, 10000);
    // A refusal is reported for one frame only, so it is copied before a later frame overwrites
    // it.
    if (out.refused) refused = out;
    drag_centre = ImVec2(100, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
  };
  frame({}, row);
  frame({drag_centre, true}, row);
  frame({drag_centre, false}, row);
  frame({drag_centre, true}, row);
  frame({drag_centre, false}, row);
  frame({drag_centre, false}, row);
  frame({drag_centre, false, -1, "12"}, row);
  frame({drag_centre, false, kEnter}, row);
  EXPECT_DOUBLE_EQ(length, 3000);
  EXPECT_EQ(refused.refused, "Введите значение от 0 до 10 м.");
}

TEST_F(Fields, LengthRowInFeetDragsTenMillimetresAPoint) {
  double length = 1000;
  ImVec2 drag_centre;
  const auto row = [&] {
    length_drag_row("Длина", LengthUnit::Ft, length, 0, 100000);
    drag_centre = ImVec2(100, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
  };
  frame({}, row);
  frame({drag_centre, true}, row);
  frame({{drag_centre.x + 5, drag_centre.y}, true}, row);  // past the drag threshold
  // The starting value is taken after the threshold is passed, so the check covers exactly one
  // point of movement.
  const double before = length;
  frame({{drag_centre.x + 6, drag_centre.y}, true}, row);
  // One point must add 10 mm, about 0.0328 ft; the tolerance allows for rounding in the conversion
  // to feet and back.
  EXPECT_NEAR(length - before, 10, 1e-6);
  frame({{drag_centre.x + 6, drag_centre.y}, false}, row);
}

TEST_F(Fields, CropCornerTakesTypedSpacedNumbersAndDragsTenAPoint) {
  double x = 100, y = -50;
  DragRowOutput out;
  std::optional<std::string> refused;
  ImVec2 y_centre;
  const auto row = [&] {
    // The last item drawn is the Y field.
    out = crop_corner_fields(1, x, y);
    if (out.refused) refused = out.refused;
    // Ten points in from the right edge lies inside the Y field, wherever the row places it.
    y_centre = ImVec2(ImGui::GetItemRectMax().x - 10,
                      (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
  };
  frame({}, row);
  frame({}, row);
  // The Y field: typed "1 250,5" replaces -50.
  const auto type_into = [&](ImVec2 at, const char* text) {
    // Past the double-click time of the clicks before.
    for (int i = 0; i < 30; ++i) frame({}, row);
    frame({at, true}, row);
    frame({at, false}, row);
    frame({at, true}, row);
    frame({at, false}, row);
    frame({at, false}, row);
    frame({at, false, -1, text}, row);
    frame({at, false, kEnter}, row);
  };
  // The blank is dropped and the comma read as a point, giving 1250.5; X must stay at 100.
  type_into(y_centre, "1 250,5");
  EXPECT_TRUE(out.changed);
  EXPECT_DOUBLE_EQ(y, 1250.5);
  EXPECT_DOUBLE_EQ(x, 100);
  // Text that is no number changes nothing and says why.
  type_into(y_centre, "12 м");
  EXPECT_DOUBLE_EQ(y, 1250.5);
  EXPECT_EQ(refused, "Введите число.");
  // No range: a drag well below zero keeps going, 10 mm a point.
  const double before = y;
  frame({y_centre, true}, row);
  frame({{y_centre.x - 5, y_centre.y}, true}, row);
  // As in the feet test, the step is measured from beyond the threshold: 5 to 6 points left is one
  // point, so -10 mm.
  const double after_threshold = y;
  frame({{y_centre.x - 6, y_centre.y}, true}, row);
  EXPECT_NEAR(y - after_threshold, -10, 1e-6);
  EXPECT_LT(y, before);
  frame({{y_centre.x - 6, y_centre.y}, false}, row);
  EXPECT_DOUBLE_EQ(x, 100);
}

TEST_F(Fields, UnitSymbolStandsAtTheRightEnd) {
  std::string buffer = "12";
  float symbol_right = 0, symbol_left = 0;
  frame({}, [&] {
    unit_text_field(LengthUnit::Cm, buffer, "##u");
    symbol_right = ImGui::GetItemRectMax().x;
  });
  frame({}, [&] {
    // A width of -1 asks the next item to reach the right edge; the symbol must still keep its
    // place there.
    ImGui::SetNextItemWidth(-1);
    unit_text_field(LengthUnit::Cm, buffer, "##u");
    symbol_right = ImGui::GetItemRectMax().x;
    symbol_left = ImGui::GetItemRectMin().x;
  });
  // The window is 800 points wide without padding, so its right edge is at 800. Only the second
  // frame's positions are checked.
  EXPECT_NEAR(symbol_right, 800, 2);
  EXPECT_GT(symbol_left, 700);
}

}  // namespace
}  // namespace dorvek::commands
