// The plan-line renderer, looked at in its picture: crisp one-pixel lines,
// thin lines that fade, the flag colours and widths, the frame cache.

#include "src/gpu/plan_lines.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "src/gpu/distinct_plan_lines.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/shown_texture_changes.hpp"

namespace dorvek {
namespace {

TEST(PlanLineLayout, BatchesAndFlagTexture) {
  EXPECT_EQ(plan_line_batch_sizes(4'500'000),
            (std::vector<std::uint32_t>{2'000'000, 2'000'000, 500'000}));
  EXPECT_TRUE(plan_line_batch_sizes(0).empty());
  EXPECT_EQ(plan_line_batch_sizes(2'000'000), (std::vector<std::uint32_t>{2'000'000}));
  EXPECT_EQ(flag_texture_size(4096, 16384), (FlagTextureSize{4096, 1}));  // highest slot 4095
  EXPECT_EQ(flag_texture_size(4097, 16384), (FlagTextureSize{4096, 2}));  // highest slot 4096
  EXPECT_EQ(flag_texture_size(1, 0), (FlagTextureSize{1, 1}));
  EXPECT_EQ(flag_texture_size(1'000'000, 8), (FlagTextureSize{8, 8})) << "at most the device's";
}

constexpr std::uint32_t kBlack = 0xff000000u;  // RGBA, red in the lowest byte

LineIn line(float ax, float ay, float bx, float by, float width, std::uint32_t slot = 0,
            std::uint32_t colour = kBlack) {
  return {{ax, ay}, {bx, by}, colour, width, slot};
}

TEST(PlanLineLayout, RepeatedLinesAreKeptOnce) {
  const LineIn a = line(0, 0, 10, 5, 1.0f, 3);
  const struct {
    const char* what;
    LineIn other;
    bool kept;
  } cases[] = {
      {"the same line", a, false},
      {"its ends swapped", line(10, 5, 0, 0, 1.0f, 3), false},
      {"another element", line(0, 0, 10, 5, 1.0f, 4), true},
      {"another width", line(0, 0, 10, 5, 1.5f, 3), true},
      {"another colour", line(0, 0, 10, 5, 1.0f, 3, 0xff0000ffu), true},
      {"another end", line(0, 0, 10, 6, 1.0f, 3), true},
      {"a negative zero", line(-0.0f, 0, 10, 5, 1.0f, 3), true},
  };
  for (const auto& c : cases) {
    const LineIn in[] = {a, c.other, a};
    const auto out = distinct_plan_lines(in);
    ASSERT_EQ(out.size(), c.kept ? 2u : 1u) << c.what;
    EXPECT_EQ(std::memcmp(&out[0], &a, sizeof a), 0) << c.what << ": the first stays first";
    EXPECT_EQ(distinct_plan_line_positions(in),
              (c.kept ? std::vector<std::uint32_t>{0, 1} : std::vector<std::uint32_t>{0}))
        << c.what;
  }
  EXPECT_TRUE(distinct_plan_lines({}).empty());
}

// Many lines, each met again reversed after all of them and once more
// among them: the table's probes pass many taken slots, and what is kept
// is each line's first place, in order.
TEST(PlanLineLayout, RepeatsAmongManyLinesAreKeptAtTheirFirstPlace) {
  constexpr std::uint32_t kLines = 50'000;
  std::vector<LineIn> in;
  std::vector<std::uint32_t> firsts;
  for (std::uint32_t i = 0; i < kLines; ++i) {
    firsts.push_back(static_cast<std::uint32_t>(in.size()));
    in.push_back(line(float(i % 100), float(i / 100), 0, 0, 1.0f, i % 7));
    if (i % 3 == 0) in.push_back(in[firsts[i / 2]]);  // an earlier line again
  }
  for (std::uint32_t i = 0; i < kLines; ++i) {
    const LineIn& l = in[firsts[i]];
    in.push_back(line(l.b[0], l.b[1], l.a[0], l.a[1], l.width, l.slot));
  }
  EXPECT_EQ(distinct_plan_line_positions(in), firsts);
  const std::vector<LineIn> out = distinct_plan_lines(in);
  ASSERT_EQ(out.size(), firsts.size());
  EXPECT_EQ(std::memcmp(&out.back(), &in[firsts.back()], sizeof(LineIn)), 0);
}

class PlanLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = HeadlessGlContext::create(error);
    ASSERT_TRUE(context) << error;
    renderer = create_gl_plan_line_renderer({}, error);
    ASSERT_TRUE(renderer) << error;
  }
  void TearDown() override {
    if (context) context->make_current();
    renderer.reset();
  }
  RgbaImage picture() {
    RgbaImage image;
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(renderer->read_picture(image.pixels, w, h));
    image.width = int(w);
    image.height = int(h);
    return image;
  }
  static int red(const RgbaImage& p, int x, int y) {
    return p.pixels[(std::size_t(y) * p.width + x) * 4];
  }
  static int blue(const RgbaImage& p, int x, int y) {
    return p.pixels[(std::size_t(y) * p.width + x) * 4 + 2];
  }
  // Rows from the top whose pixel in column x is darker than white.
  static std::vector<int> dark_rows(const RgbaImage& p, int x) {
    std::vector<int> rows;
    for (int y = 0; y < p.height; ++y)
      if (red(p, x, y) < 250) rows.push_back(y);
    return rows;
  }
  std::unique_ptr<HeadlessGlContext> context;
  std::unique_ptr<PlanLineRenderer> renderer;
};

TEST_F(PlanLinesTest, LinesOnWholePixelsFlagsAndCache) {
  // One pixel per millimetre; the origin far away, as a real plan's may be.
  const double ox = 4.0e6, oy = -2.5e6;
  PlanLineView view{ox, oy, 1.0, 1.0f};
  const std::vector<LineIn> lines{
      line(-40, 10, 40, 10, 1.0f),       // horizontal, 1 point: one pixel row
      line(-40, -10, 40, -10, 0.25f),    // a quarter point: one row at a quarter strength
      line(-40, 25, 40, 25, 1.0f, 1),    // slot 1
      line(-40, -25, 40, -25, 1.0f, 2),  // slot 2
      line(45, -30, 45, 30, 2.0f),       // vertical, two pixels wide
  };
  renderer->upload(ox, oy, lines, 2);
  EXPECT_EQ(renderer->stats().uploaded_bytes, 5u * 32);
  EXPECT_EQ(renderer->render(120, 80, view), PictureStatus::Recreated);
  RgbaImage p = picture();
  ASSERT_EQ(p.width, 120);
  // The picture's y runs up like the drawing's: +10 mm is the row just
  // above the middle, each line exactly one pixel row.
  EXPECT_EQ(dark_rows(p, 60), (std::vector<int>{14, 29, 49, 64}));
  EXPECT_LT(red(p, 60, 29), 10);
  EXPECT_NEAR(red(p, 60, 49), 255 - 0.25 * 255, 6) << "a quarter-point line fades";
  int vertical = 0;
  for (int x = 0; x < p.width; ++x) vertical += red(p, x, 40) < 128;
  EXPECT_EQ(vertical, 2);
  // The same view again: nothing is drawn.
  // The window paints a frame whose draw lists repeat the shown ones only
  // when a texture it shows was drawn into: the same texture drawn again
  // must say so, an unchanged one must not.
  const auto drawn = renderer->stats().frames_drawn;
  const std::uint64_t changes = shown_texture_changes();
  EXPECT_EQ(renderer->render(120, 80, view), PictureStatus::Current);
  EXPECT_EQ(renderer->stats().frames_drawn, drawn);
  EXPECT_EQ(shown_texture_changes(), changes) << "an unchanged picture is reported as changed";
  // Slot 1 selected, slot 2 hidden: the next render draws them.
  const std::uint8_t flags[] = {0, 1, 2};
  renderer->write_flags(flags);
  EXPECT_EQ(renderer->render(120, 80, view), PictureStatus::Current);
  EXPECT_EQ(renderer->stats().frames_drawn, drawn + 1);
  EXPECT_GT(shown_texture_changes(), changes) << "new lines in the same texture went unreported";
  p = picture();
  EXPECT_EQ(dark_rows(p, 60), (std::vector<int>{14, 15, 29, 49}))
      << "selected: wider; hidden: gone";
  EXPECT_GT(blue(p, 60, 15), red(p, 60, 15) + 100) << "selected lines take the highlight colour";
  // Hovered and selected: the highlight colour and the full extra width.
  const std::uint8_t both[] = {0, 1 | 8, 0};
  renderer->write_flags(both);
  renderer->render(120, 80, view);
  p = picture();
  EXPECT_EQ(dark_rows(p, 60), (std::vector<int>{14, 15, 29, 49, 64}));
  EXPECT_GT(blue(p, 60, 14), red(p, 60, 14) + 100);
  std::filesystem::create_directories("plan_lines_artefacts");
  write_png("plan_lines_artefacts/flags.png", picture());
}

// A repeat is dropped at upload: drawing a line the other way round gives
// the same pixels, so keeping either looks the same.
TEST_F(PlanLinesTest, RepeatedLinesDrawOnce) {
  PlanLineView view{0, 0, 1.0, 1.0f};
  const LineIn slanted = line(-40, -20, 35, 27, 1.7f), flat = line(-40, 5, 40, 5, 1.0f);
  const LineIn reversed = line(35, 27, -40, -20, 1.7f);
  const std::vector<LineIn> once{slanted, flat}, twice{slanted, flat, reversed, flat};
  renderer->upload(0, 0, twice, 0);
  EXPECT_EQ(renderer->stats().uploaded_bytes, 2u * 32);
  renderer->render(120, 80, view);
  const RgbaImage both = picture();
  renderer->upload(0, 0, std::vector<LineIn>{reversed, flat}, 0);
  renderer->render(120, 80, view);
  const RgbaImage other_way = picture();
  ASSERT_EQ(both.pixels.size(), other_way.pixels.size());
  int inked = 0;
  for (std::size_t i = 0; i < both.pixels.size(); ++i) {
    ASSERT_LE(std::abs(int(both.pixels[i]) - int(other_way.pixels[i])), 1) << "byte " << i;
    inked += both.pixels[i] < 128;
  }
  EXPECT_GT(inked, 100);
}

TEST_F(PlanLinesTest, EmptyAndDegenerateRequests) {
  renderer->upload(0, 0, {}, 0);
  EXPECT_EQ(renderer->render(0, 0, {}), PictureStatus::Recreated);
  RgbaImage p = picture();
  EXPECT_EQ(p.width, 1);
  EXPECT_EQ(p.height, 1);
  renderer->render(40, 30, {});
  p = picture();
  for (std::size_t i = 0; i < p.pixels.size(); ++i) ASSERT_EQ(p.pixels[i], 255) << "plain white";
  EXPECT_TRUE(renderer->stats().batch_instances.empty());
}

}  // namespace
}  // namespace dorvek
