// A title block through the painter: where its labels land for each
// alignment and turn, and that a label without a value or a character no
// font has is reported instead of being drawn.

#include "src/export/sheet_publish/title_block_paint.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek::native_sheet {
namespace {

LabelPart part(std::int64_t parameter, std::string prefix = {}, std::string suffix = {},
               std::size_t spaces = 1, bool line_break = false) {
  LabelPart p;
  p.parameter = parameter;
  p.prefix = std::move(prefix);
  p.suffix = std::move(suffix);
  p.leading_spaces = spaces;
  p.leading_line_break = line_break;
  return p;
}

using sheet_paint::Point;

// Keeps what it is asked to draw.
class RecordingPainter : public sheet_paint::SheetPainter {
 public:
  explicit RecordingPainter(std::shared_ptr<const sheet_paint::SheetFonts> fonts)
      : fonts_(std::move(fonts)) {}
  struct Text {
    std::string text;
    Point top_left;
    double angle = 0, width = 0, height = 0;
  };
  std::vector<std::array<Point, 2>> segments;
  std::vector<Text> texts;

  void rectangle(Point, Point, std::optional<sheet_paint::Rgba>,
                 std::optional<sheet_paint::Stroke>) override {}
  void segment(Point a, Point b, const sheet_paint::Stroke&) override {
    segments.push_back({a, b});
  }
  void dashed_line(std::span<const Point>, const sheet_paint::Stroke&,
                   std::span<const double>) override {}
  void circle(Point, double, std::optional<sheet_paint::Rgba>,
              std::optional<sheet_paint::Stroke>) override {}
  void text(const sheet_paint::TextBlock& block, Point top_left, sheet_paint::Rgba,
            double angle) override {
    texts.push_back({block.lines.empty() ? "" : block.lines[0].text, top_left, angle, block.width,
                     block.height});
  }
  void mesh(std::span<const sheet_paint::MeshVertex>, std::span<const std::uint32_t>) override {}
  void push_clip(Point, Point) override {}
  void pop_clip() override {}
  const sheet_paint::SheetFonts& fonts() const override { return *fonts_; }

 private:
  std::shared_ptr<const sheet_paint::SheetFonts> fonts_;
};

class TitleBlockPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = sheet_paint::SheetFonts::interface_fonts();
    if (!opened) GTEST_SKIP() << opened.error();
    painter.emplace(*opened);
  }
  std::optional<RecordingPainter> painter;
  // One foot is 100 units; the sheet point (0, 2) is the top-left corner.
  const SheetToTarget to_target{{0, 2}, 100};
};

TEST_F(TitleBlockPaint, PlacesEachLabelAboutItsAnchorAsItsAlignmentSays) {
  const struct {
    LabelAlign horizontal, vertical;
    SheetXY direction;
    // The block's top-left corner from the anchor, in block widths and
    // heights along and across the text.
    double along, across;
    double angle;
  } cases[] = {
      {LabelAlign::Start, LabelAlign::Start, {1, 0}, 0, 0, 0},
      {LabelAlign::Centre, LabelAlign::Centre, {1, 0}, -0.5, -0.5, 0},
      {LabelAlign::End, LabelAlign::End, {1, 0}, -1, -1, 0},
      // Read upwards on the sheet: turned a quarter anticlockwise on the page.
      {LabelAlign::Centre, LabelAlign::Start, {0, 1}, -0.5, 0, -std::numbers::pi / 2},
  };
  for (const auto& c : cases) {
    TitleBlockDrawing drawing;
    drawing.lines = {{SheetXY{0, 0}, SheetXY{1, 2}}};
    TitleBlockLabel label;
    label.parts = {part(-1007401)};
    label.anchor = {1, 1};
    label.direction = c.direction;
    label.height = 0.1;
    label.horizontal = c.horizontal;
    label.vertical = c.vertical;
    drawing.labels = {label};
    painter->texts.clear();
    painter->segments.clear();
    const auto left_out = paint_title_block(*painter, drawing, {{-1007401, "A100"}}, to_target);
    EXPECT_TRUE(left_out.empty());
    ASSERT_EQ(painter->segments.size(), 1u);
    EXPECT_EQ(painter->segments[0][0], (Point{0, 200}));
    EXPECT_EQ(painter->segments[0][1], (Point{100, 0}));
    ASSERT_EQ(painter->texts.size(), 1u);
    const RecordingPainter::Text& t = painter->texts[0];
    EXPECT_EQ(t.text, "A100");
    EXPECT_NEAR(t.angle, c.angle, 1e-12);
    const double dx = c.along * t.width, dy = c.across * t.height;
    const double cs = std::cos(c.angle), sn = std::sin(c.angle);
    EXPECT_NEAR(t.top_left.x, 100 + dx * cs - dy * sn, 1e-9);
    EXPECT_NEAR(t.top_left.y, 100 + dx * sn + dy * cs, 1e-9);
  }
}

// A label's parts: each value with its prefix and suffix, spaced or on a
// line of its own after the text before it; a part without a value gives
// nothing, not even its prefix, and is named.
TEST(TitleBlockLabelText, JoinsThePartsThatHaveAValue) {
  const std::map<std::int64_t, std::string> values{
      {1, "A100"}, {2, "Plan"}, {3, ""}, {-1007402, "1 : 100"}};
  const struct {
    const char* what;
    std::vector<LabelPart> parts;
    const char* text;
    std::set<std::int64_t> without_value;
  } cases[] = {
      {"one part", {part(1)}, "A100", {}},
      {"prefix and suffix", {part(1, "Sheet ", ".")}, "Sheet A100.", {}},
      {"two spaced", {part(1), part(2, "", "", 3)}, "A100   Plan", {}},
      {"a line break", {part(1), part(2, "", "", 1, true)}, "A100\nPlan", {}},
      // The first part that gives text takes no spaces before it.
      {"the first without a value", {part(9, "No "), part(1, "", "", 2)}, "A100", {9}},
      {"an empty value", {part(3, "x"), part(-1007402, "Scale ")}, "Scale 1 : 100", {3}},
      {"none with a value", {part(9), part(3)}, "", {3, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::int64_t> without;
    EXPECT_EQ(label_text(c.parts, values, without), c.text);
    EXPECT_EQ(without, c.without_value);
  }
}

// A label the sheet gives no value shows the symbol's own parameter; one
// it gives a value shows the sheet's.
TEST_F(TitleBlockPaint, LabelsFallBackOnTheSymbolsOwnParameters) {
  TitleBlockDrawing drawing;
  drawing.parameters = {{249351, "Client Co"}, {-1007401, "own"}};
  for (const std::int64_t parameter : {249351, -1007401}) {
    TitleBlockLabel label;
    label.parts = {part(parameter)};
    label.height = 0.1;
    drawing.labels.push_back(label);
  }
  painter->texts.clear();
  const auto left_out = paint_title_block(*painter, drawing, {{-1007401, "A100"}}, to_target);
  EXPECT_TRUE(left_out.empty());
  ASSERT_EQ(painter->texts.size(), 2u);
  EXPECT_EQ(painter->texts[0].text, "Client Co");
  EXPECT_EQ(painter->texts[1].text, "A100");
}

// A fixed text is written as the symbol keeps it, line by line, whatever
// values the model holds, and never reported as a label without a value.
TEST_F(TitleBlockPaint, WritesFixedTextsAsTheSymbolKeepsThem) {
  TitleBlockDrawing drawing;
  TitleBlockLabel text;
  text.text = "Project\nNumber";
  text.anchor = {1, 1};
  text.height = 0.05;
  drawing.labels = {text};
  painter->texts.clear();
  const auto left_out = paint_title_block(*painter, drawing, {}, to_target);
  EXPECT_TRUE(left_out.empty());
  ASSERT_EQ(painter->texts.size(), 1u);
  EXPECT_EQ(painter->texts[0].text, "Project");
  EXPECT_EQ(painter->texts[0].top_left, (Point{100, 100}));
  // Two lines of the line height asked for.
  const auto block = painter->layout_text("Project\nNumber", 5);
  EXPECT_EQ(block.lines.size(), 2u);
  EXPECT_NEAR(painter->texts[0].height, block.height, 1e-9);
  // A text past its wrap width goes on to the next line before the word
  // that would pass it; one within it stays on its line.
  for (const double width : {0.1, 1.0}) {
    drawing.labels[0].text = "Project Number";
    drawing.labels[0].wrap_width = width;
    painter->texts.clear();
    paint_title_block(*painter, drawing, {}, to_target);
    ASSERT_EQ(painter->texts.size(), 1u);
    EXPECT_EQ(painter->texts[0].text, width < 0.5 ? "Project" : "Project Number") << width;
  }
}

TEST_F(TitleBlockPaint, ReportsLabelsWithoutAValueAndCharactersNoFontHas) {
  TitleBlockDrawing drawing;
  for (const std::int64_t parameter : {-1007405, -1007400, 249351, -1007405}) {
    TitleBlockLabel label;
    label.parts = {part(parameter)};
    label.height = 0.1;
    drawing.labels.push_back(label);
  }
  // The report is said in the interface's language; the ids and the
  // character codes stay as they are.
  const struct {
    Language language;
    const char* labels;
    const char* characters;
  } cases[] = {
      {Language::Russian, "метки основной надписи без значения (параметры -1007405, 249351)",
       "символы, которых нет ни в одном шрифте: U+10FFFD"},
      {Language::English, "title block labels without a value (parameters -1007405, 249351)",
       "characters no font has: U+10FFFD"},
  };
  for (const auto& c : cases) {
    set_current_language(c.language);
    painter->texts.clear();
    const auto left_out = paint_title_block(
        *painter, drawing, {{-1007400, "План \U0010FFFD"}, {249351, ""}}, to_target);
    ASSERT_EQ(painter->texts.size(), 1u);
    EXPECT_EQ(painter->texts[0].text.find("План"), 0u);
    ASSERT_EQ(left_out.size(), 2u);
    EXPECT_EQ(left_out[0], c.labels);
    EXPECT_EQ(left_out[1], c.characters);
  }
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek::native_sheet
