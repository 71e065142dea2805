#include "src/ui/interface_fonts.hpp"

#include <filesystem>

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

bool faces_installed() {
  for (const FontFace& face : proportional_faces()) {
    if (!std::filesystem::exists(face.path)) return false;
  }
  return true;
}

TEST(InterfaceFontsTest, EveryTableCharacterHasAGlyphFromTheFirstFrameOn) {
  if (!faces_installed()) GTEST_SKIP() << "the font packages are not installed";
  set_current_language(Language::Korean);
  ImGui::CreateContext();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const InstalledFonts& fonts = install_fonts(atlas);
  ASSERT_TRUE(atlas.Build());
  EXPECT_EQ(fonts.loaded,
            (std::vector<std::string>{"Inter", "DejaVuSans", "NotoSansCJKsc", "NotoSansKRHangul"}));
  ASSERT_NE(fonts.proportional, nullptr);
  const std::vector<char32_t> missing =
      uncovered_interface_characters(*fonts.proportional, Language::Korean);
  EXPECT_TRUE(missing.empty()) << missing.size() << " characters without a glyph, the first U+"
                               << std::hex << (missing.empty() ? 0u : unsigned(missing[0]));
  // Other languages' texts and user data wait for the full atlas.
  EXPECT_EQ(fonts.proportional->FindGlyphNoFallback(0x3131), nullptr);
  EXPECT_EQ(fonts.proportional->FindGlyphNoFallback(U'选'), nullptr);
  EXPECT_NE(fonts.proportional->FindGlyphNoFallback(U'简'), nullptr);  // a language name

  // A second call installs nothing more.
  const int font_count = atlas.Fonts.Size;
  EXPECT_EQ(&install_fonts(atlas), &fonts);
  EXPECT_EQ(atlas.Fonts.Size, font_count);

  // The full atlas in its place, with both families.
  const InstalledFonts& full = complete_fonts(atlas);
  ASSERT_TRUE(atlas.Build());
  EXPECT_EQ(&full, &install_fonts(atlas));
  EXPECT_EQ(full.loaded, (std::vector<std::string>{"Inter", "DejaVuSans", "NotoSansCJKsc",
                                                   "NotoSansKRHangul", "DejaVuSansMono"}));
  EXPECT_TRUE(uncovered_interface_characters(*full.proportional).empty());
  // Cyrillic, Polish, Turkish, a symbol only DejaVu has, Chinese, kana, Hangul.
  for (char32_t c : {U'Ж', U'ł', U'ğ', U'⌀', U'语', U'の', U'한', U'ㄱ', U'的'}) {
    EXPECT_NE(full.proportional->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
        << std::hex << unsigned(c);
  }
  for (char32_t c : {U'Ж', U'ł', U'⌀', U'の'}) {
    EXPECT_NE(full.monospace->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
        << std::hex << unsigned(c);
  }
  // A rare ideograph is not baked: it shows as the replacement glyph.
  EXPECT_EQ(full.proportional->FindGlyphNoFallback(0x9F98), nullptr);
  ImGui::DestroyContext();
}

TEST(InterfaceFontsTest, GlyphRangesAreSortedDisjointPairsEndingInZero) {
  ImGui::CreateContext();
  const std::vector<std::uint32_t> ranges = interface_glyph_ranges();
  ASSERT_EQ(ranges.size() % 2, 1u);
  EXPECT_EQ(ranges.back(), 0u);
  for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
    EXPECT_LE(ranges[i], ranges[i + 1]);
    if (i >= 2) {
      EXPECT_GT(ranges[i], ranges[i - 1] + 1);
    }
  }
  EXPECT_EQ(ranges[0], 0x20u);
  ImGui::DestroyContext();
}

// Whether the ranges (pairs of first and last, ending in 0) hold `c`.
bool covers(const std::vector<std::uint32_t>& ranges, char32_t c) {
  for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
    if (ranges[i] <= c && c <= ranges[i + 1]) return true;
  }
  return false;
}

TEST(InterfaceFontsTest, TheFirstBakesRangesFollowTheLanguageOfTheMoment) {
  ImGui::CreateContext();
  set_current_language(Language::Korean);
  const std::vector<std::uint32_t> korean = interface_glyph_ranges(false);
  set_current_language(Language::German);
  const std::vector<std::uint32_t> german = interface_glyph_ranges(false);
  // "파일", a file, in the Korean texts.
  EXPECT_TRUE(covers(korean, U'파'));
  EXPECT_FALSE(covers(german, U'파'));
  EXPECT_TRUE(covers(german, U'ü'));
  // Asked again, each language's ranges are what they were, and every
  // language's texts are in the full ranges.
  set_current_language(Language::Korean);
  EXPECT_EQ(interface_glyph_ranges(false), korean);
  set_current_language(Language::German);
  EXPECT_EQ(interface_glyph_ranges(false), german);
  const std::vector<std::uint32_t> full = interface_glyph_ranges(true);
  EXPECT_TRUE(covers(full, U'파'));
  EXPECT_TRUE(covers(full, U'ü'));
  set_current_language(Language::Russian);
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace dorvek
