#include "src/export/sheet_paint/sheet_text.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace dorvek::sheet_paint {
namespace {

const SheetFonts& fonts() {
  static const auto opened = SheetFonts::interface_fonts();
  EXPECT_TRUE(opened.has_value()) << opened.error();
  return **opened;
}

std::string face_of_each(const TextBlock& block) {
  std::string out;
  for (const TextLine& line : block.lines)
    for (const PlacedGlyph& g : line.glyphs)
      out += (out.empty() ? "" : " ") + fonts().face_name(g.face);
  return out;
}

struct FaceCase {
  const char* text;
  const char* faces;  // the face of each drawn glyph, in order
  std::u32string unmapped;
};

// Each character takes the first face that maps it; one that none maps is
// named and not drawn.
const FaceCase kFaceCases[] = {
    {"AЖ", "Inter Inter", U""},
    {"A\u05D0", "Inter DejaVuSans", U""},                  // Hebrew: only DejaVu
    {"\u4E2D\u6587", "NotoSansCJKsc NotoSansCJKsc", U""},  // Chinese
    {"\uD55C", "NotoSansCJKsc", U""},                      // Hangul
    {"A\u0E01B\u0E01", "Inter Inter", U"\u0E01"},          // Thai, named once
    {"\xFF", "DejaVuSans", U""},                           // a byte that is not UTF-8: U+FFFD
};

class FirstFaceThatMaps : public ::testing::TestWithParam<FaceCase> {};

// The second time a text is laid out its characters are known: it takes
// the same faces, glyphs and widths and names the same characters.
TEST_P(FirstFaceThatMaps, TakesItAndNamesTheRest) {
  const TextBlock first = fonts().layout(GetParam().text, 12);
  for (const TextBlock& block : {first, fonts().layout(GetParam().text, 12)}) {
    EXPECT_EQ(face_of_each(block), GetParam().faces);
    EXPECT_EQ(std::u32string(block.unmapped.begin(), block.unmapped.end()), GetParam().unmapped);
    EXPECT_DOUBLE_EQ(block.width, first.width);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FirstFaceThatMaps, ::testing::ValuesIn(kFaceCases));

TEST(SheetText, MeasuresInProportionToTheSize) {
  const TextBlock small = fonts().layout("Лист A100 中文", 10);
  const TextBlock large = fonts().layout("Лист A100 中文", 25);
  ASSERT_GT(small.width, 0);
  EXPECT_NEAR(large.width, small.width * 2.5, 1e-9) << "unhinted advances scale linearly";
  EXPECT_NEAR(large.height, small.height * 2.5, 1e-9);
  EXPECT_GT(small.line_height, 10) << "a line is taller than the em";
  EXPECT_LT(small.line_height, 15);
}

TEST(SheetText, BreaksAtLineFeedsAndBeforeWordsPastTheWidth) {
  const TextBlock one = fonts().layout("Проект", 10);
  const TextBlock two = fonts().layout("Проект Проект\nA", 10, one.width * 1.5);
  ASSERT_EQ(two.lines.size(), 3u);
  EXPECT_EQ(two.lines[0].text, "Проект");
  EXPECT_NEAR(two.lines[0].width, one.width, 1e-9) << "the space before the break is not counted";
  EXPECT_EQ(two.lines[1].text, "Проект");
  EXPECT_DOUBLE_EQ(two.lines[1].glyphs.front().x, 0);
  EXPECT_EQ(two.lines[2].text, "A");
  EXPECT_NEAR(two.height, 3 * two.line_height, 1e-9);
  EXPECT_NEAR(two.lines[1].baseline - two.lines[0].baseline, two.line_height, 1e-9);
  // A word longer than the width stands alone on its line, unbroken.
  const TextBlock narrow = fonts().layout("Проект A", 10, one.width / 2);
  ASSERT_EQ(narrow.lines.size(), 2u);
  EXPECT_EQ(narrow.lines[0].text, "Проект");
  // No width, a zero width or a NaN one: no wrapping.
  for (const std::optional<double> width :
       {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{std::nan("")}})
    EXPECT_EQ(fonts().layout("Проект Проект", 10, width).lines.size(), 1u);
}

TEST(SheetText, EachGlyphKnowsItsCharacterInTheLine) {
  const TextBlock block = fonts().layout("Aж中", 10);
  ASSERT_EQ(block.lines.size(), 1u);
  const TextLine& line = block.lines[0];
  ASSERT_EQ(line.glyphs.size(), 3u);
  std::string joined;
  for (const PlacedGlyph& g : line.glyphs) {
    joined += line.text.substr(g.byte_begin, g.byte_end - g.byte_begin);
    EXPECT_LE(g.x, line.width);
  }
  EXPECT_EQ(joined, "Aж中");
  EXPECT_LT(line.glyphs[0].x, line.glyphs[1].x);
}

TEST(SheetText, BadSizesAndFontsGiveAnEmptyLayoutOrAClearError) {
  for (const double size : {0.0, -3.0, std::nan(""), double{INFINITY}}) {
    const TextBlock block = fonts().layout("A", size);
    EXPECT_EQ(block.width, 0) << size;
    EXPECT_EQ(block.height, 0) << size;
  }
  const auto none = SheetFonts::open({{"Missing", "/nonexistent/font.otf", 0}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no font could be read of /nonexistent/font.otf");
  EXPECT_EQ(describe_character(U'\u0E01'), "U+0E01 '\u0E01'");
}

}  // namespace
}  // namespace dorvek::sheet_paint
