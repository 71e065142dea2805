// The drawn-text reader on frames laid out with the interface fonts: what
// it reads back is what the draw lists hold, whichever widget drew it.

#include "src/ui/drawn_text.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/i18n/language.hpp"
#include "src/ui/interface_fonts.hpp"

namespace dorvek {
namespace {

// Checks the proportional faces alone; the tests here draw with no other font.
bool fonts_installed() {
  for (const FontFace& face : proportional_faces())
    if (!std::filesystem::exists(face.path)) return false;
  return true;
}

class DrawnText : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns before a context exists, which is why TearDown asks for one before
    // destroying it.
    if (!fonts_installed()) GTEST_SKIP() << "the font packages are not installed";
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a settings file, no window layout is read from or left on disk between runs.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    fonts = add_interface_fonts(*io.Fonts, FontCoverage::Interface);
    ASSERT_TRUE(io.Fonts->Build());
    io.FontDefault = fonts.proportional;
    // No renderer runs here, so any non-zero value serves as the texture. It is set before the
    // first frame because the reader compares each command's texture with it.
    io.Fonts->TexID = reinterpret_cast<ImTextureID>(std::intptr_t{1});
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }

  // Runs one whole frame with a bare window over the full display, so the body's text is all there
  // is to read back. The draw data belongs to the context until the next frame; the returned
  // strings are copies.
  std::vector<std::string> lines_of(const std::function<void()>& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
    return drawn_text_lines(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
  }

  InstalledFonts fonts;
};

TEST_F(DrawnText, ReadsBackEveryTextAWidgetDrew) {
  struct Case {
    const char* behaviour;
    std::function<void()> draw;
    std::vector<std::string> lines;
  };
  // Expected lines are in draw order. The two shape cases expect an empty list, which shows that
  // quads without a glyph's coordinates leave not even an empty line.
  const Case cases[] = {
      {"a label with its spaces", [] { ImGui::TextUnformatted("Стены (2)"); }, {"Стены (2)"}},
      {"two labels, two lines",
       [] {
         ImGui::TextUnformatted("Top Constraint");
         ImGui::TextUnformatted("Unconnected");
       },
       {"Top Constraint", "Unconnected"}},
      {"a button's face", [] { ImGui::Button("Öffnen"); }, {"Öffnen"}},
      {"a text through the draw list",
       [] {
         ImGui::GetWindowDrawList()->AddText({300, 300}, IM_COL32_WHITE, "Неприсоединенная");
       },
       {"Неприсоединенная"}},
      {"a shape is no text",
       [] {
         ImGui::GetWindowDrawList()->AddRectFilled({10, 10}, {90, 40}, IM_COL32_WHITE);
       },
       {}},
      {"a line is no text",
       [] {
         ImGui::GetWindowDrawList()->AddLine({10, 10}, {290, 41}, IM_COL32_WHITE, 1.5f);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(lines_of(c.draw), c.lines);
  }
}

TEST_F(DrawnText, AGlyphCutByItsClipRectangleStillCounts) {
  // The clip edge runs through the fourth letter: the toolkit cuts that quad
  // and drops the letters wholly outside.
  const auto lines = lines_of([] {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The width of three letters plus 3 pixels ends inside the fourth. The clip rectangle handed
    // to AddText makes the toolkit trim the quad itself, so its coordinates no longer match the
    // glyph's corners and the search by middle point is exercised.
    const float width = ImGui::CalcTextSize("Сте").x + 3;
    const ImVec4 clip(at.x, at.y, at.x + width, at.y + 40);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, IM_COL32_WHITE,
                                        "Стены", nullptr, 0.0f, &clip);
  });
  // A fatal check, since the next line indexes the first element.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Стен");
}

TEST(CyrillicText, FindsRussianLettersOnlyWhereTheyAre) {
  struct Case {
    std::string text;
    bool cyrillic;
  };
  // The German case holds two-byte letters too, but they decode below U+0400: ä is 0xC3 0xA4,
  // which gives 0xE4. The Chinese character starts with a three-byte lead and is passed over.
  const Case cases[] = {
      {"Walls (2)", false},
      {"Стены (2)", true},
      {"Top Constraint: Н", true},
      {"Wände · Höhe", false},
      {"ё", true},
      {"Ԯ", true},  // U+052E, the block's end
      {"Ա", false},  // U+0531, Armenian, past it
      {"墙", false},
      {"", false},
      {"\xD0", false},  // a lead byte alone
  };
  for (const Case& c : cases) EXPECT_EQ(has_cyrillic(c.text), c.cyrillic) << c.text;
}

}  // namespace
}  // namespace dorvek
