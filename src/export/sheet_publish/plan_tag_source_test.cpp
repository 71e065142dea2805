// Tags lettered on a placed plan: each label at its tag's head, offset and
// turned as the viewport turns the view, and a room tag's leader drawn from
// its end to where it meets the label's box.

#include "src/export/sheet_publish/plan_tag_source.hpp"

#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include "src/export/sheet_publish/title_block_paint.hpp"

namespace dorvek::native_sheet {
namespace {

using sheet_paint::Point;

class LetteringPainter : public sheet_paint::SheetPainter {
 public:
  explicit LetteringPainter(std::shared_ptr<const sheet_paint::SheetFonts> fonts)
      : fonts_(std::move(fonts)) {}
  struct Text {
    std::string text;
    Point top_left;
    double angle = 0;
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
    texts.push_back({block.lines.empty() ? "" : block.lines[0].text, top_left, angle});
  }
  void mesh(std::span<const sheet_paint::MeshVertex>, std::span<const std::uint32_t>) override {}
  void push_clip(Point, Point) override {}
  void pop_clip() override {}
  const sheet_paint::SheetFonts& fonts() const override { return *fonts_; }

 private:
  std::shared_ptr<const sheet_paint::SheetFonts> fonts_;
};

void expect_near(Point a, Point b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

TEST(PlanTagLettering, SetsEachLabelAtItsHeadAsTheViewportTurnsTheView) {
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) GTEST_SKIP() << fonts.error();
  PlanTagSource source;
  TitleBlockLabel label;
  label.parts = {LabelPart{-1006900, "", "", 1, false}};
  label.anchor = {0.01, 0};
  label.height = 0.01;
  source.labels[60] = {label};
  TagDrawing tags;
  tags.labels = {PlacedTagLabel{60, 0, {}, "Kitchen", {3048, 0}}};
  tags.leaders = {PlacedTagLeader{false, {}, {3048, 0}, {0, 0}, {-0.01, -0.005, 0.01, 0.005}}};
  // A foot is 100 units; the sheet point (0, 2) is the top-left corner.
  const SheetToTarget to_target{{0, 2}, 100};
  const struct {
    const char* what;
    std::uint8_t orientation;
    Point text;
    double angle;
  } cases[] = {
      // The head 10 ft along x at 1:100 lies 0.1 ft right of the view's
      // origin on the sheet, the label 0.01 ft further.
      {"unturned", 0, {111, 100}, 0},
      // A quarter turn clockwise: (x, y) to (y, −x), the text reading down.
      {"turned clockwise", 1, {100, 111}, std::numbers::pi / 2},
  };
  for (const auto& c : cases) {
    PlacedPlanFrame frame;
    frame.scale = 0.01;
    frame.centre = {1, 1};
    frame.orientation = c.orientation;
    LetteringPainter painter(*fonts);
    paint_plan_tags(painter, frame, tags, source, to_target);
    ASSERT_EQ(painter.texts.size(), 1u) << c.what;
    EXPECT_EQ(painter.texts[0].text, "Kitchen") << c.what;
    expect_near(painter.texts[0].top_left, c.text, c.what);
    EXPECT_NEAR(painter.texts[0].angle, c.angle, 1e-12) << c.what;
    ASSERT_EQ(painter.segments.size(), 1u) << c.what;
    // From the leader's end at the view's origin to the box's near edge.
    expect_near(painter.segments[0][0], {100, 100}, c.what);
  }
  PlacedPlanFrame frame;
  frame.scale = 0.01;
  frame.centre = {1, 1};
  LetteringPainter painter(*fonts);
  paint_plan_tags(painter, frame, tags, source, to_target);
  expect_near(painter.segments[0][1], {109, 100}, "meets the box");
}

// A tag's outline is its symbol's line work about its head, turned as its
// labels are when the viewport turns the view.
TEST(PlanTagLettering, DrawsEachOutlineAboutItsHeadAsTheViewportTurnsTheView) {
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) GTEST_SKIP() << fonts.error();
  TagDrawing tags;
  // A line 0.02 ft long, 0.005 ft under the head, the head 10 ft along x.
  tags.outlines = {TagOutline{{3048, 0}, {{-0.01, -0.005, 0.01, -0.005}}}};
  const SheetToTarget to_target{{0, 2}, 100};
  const struct {
    const char* what;
    std::uint8_t orientation;
    Point from, to;
  } cases[] = {
      {"unturned", 0, {109, 100.5}, {111, 100.5}},
      // (x, y) to (y, −x): the head 0.1 ft down the sheet, the line across it.
      {"turned clockwise", 1, {99.5, 109}, {99.5, 111}},
  };
  for (const auto& c : cases) {
    PlacedPlanFrame frame;
    frame.scale = 0.01;
    frame.centre = {1, 1};
    frame.orientation = c.orientation;
    LetteringPainter painter(*fonts);
    paint_plan_tags(painter, frame, tags, PlanTagSource{}, to_target);
    ASSERT_EQ(painter.segments.size(), 1u) << c.what;
    expect_near(painter.segments[0][0], c.from, c.what);
    expect_near(painter.segments[0][1], c.to, c.what);
  }
}

}  // namespace
}  // namespace dorvek::native_sheet
