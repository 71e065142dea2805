/*
 * Tests the cairo painter by what it leaves behind. Most tests draw into a small white image and
 * compare the box of its non-white pixels with positions worked out by hand; the last writes a PDF
 * page and has qpdf, pdffonts, pdftotext and pdfinfo examine it, so those programs must be
 * installed. Each painter lives in an inner block, so its destructor has restored the context
 * before the result is looked at.
 */
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <cairo/cairo-pdf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/command_output.hpp"

namespace dorvek::sheet_paint {
namespace {

namespace fs = std::filesystem;

// Tests call this separately for the layout and for the painter, so they rely on face numbers
// meaning the same in both results.
std::shared_ptr<const SheetFonts> fonts() {
  auto opened = SheetFonts::interface_fonts();
  EXPECT_TRUE(opened.has_value());
  return *opened;
}

// A white image the painter draws into, and the box of its non-white pixels.
struct Image {
  static constexpr int kSide = 200;
  // Declared before `cr`, which is created from it; members are initialised in order of
  // declaration.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  Image() {
    // A new image surface is all zeros, which is black in this format and would count as ink.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Image() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // min x, min y, max x, max y of the pixels darker than white; -1s when none.
  std::array<int, 4> ink() {
    // Finishes pending drawing before the pixels are read straight from memory.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Starts inside out, so the first pixel found sets all four sides: at x = 60, min(200, 60) and
    // max(-1, 60) both give 60. If none is found, the maximum stays -1.
    std::array<int, 4> box{kSide, kSide, -1, -1};
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Rows lie `stride` bytes apart, which may be more than the pixels need. A pixel is 32
        // bits wide with the top 8 unused, hence the mask below.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
        if ((*px & 0xFFFFFF) == 0xFFFFFF) continue;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
    if (box[2] < 0) return {-1, -1, -1, -1};
    return box;
  }
};

constexpr Rgba kInk{0x24, 0x24, 0x24};

TEST(CairoSheetPainter, DrawsTextInsideTheBoxItsLayoutMeasured) {
  Image image;
  const TextBlock block = fonts()->layout("Лист A100", 20);
  {
    CairoSheetPainter painter(image.cr, fonts());
    painter.text(block, {30, 40}, kInk, 0);
  }
  const auto ink = image.ink();
  ASSERT_GE(ink[0], 0);
  // The glyphs' ink lies within the measured block, and fills most of its width.
  EXPECT_GE(ink[0], 30);
  EXPECT_GE(ink[1], 40);
  // The extra pixel leaves room for antialiased edges.
  EXPECT_LE(ink[2], 30 + block.width + 1);
  EXPECT_LE(ink[3], 40 + block.height + 1);
  EXPECT_GT(ink[2] - ink[0], 0.85 * block.width);
  EXPECT_EQ(cairo_status(image.cr), CAIRO_STATUS_SUCCESS);
}

TEST(CairoSheetPainter, TurnsTextAboutItsTopLeftCorner) {
  Image image;
  const TextBlock block = fonts()->layout("A100", 20);
  {
    CairoSheetPainter painter(image.cr, fonts());
    // A quarter turn anticlockwise on the page: the text reads upwards and
    // lies right of and above the corner.
    painter.text(block, {100, 150}, kInk, -M_PI / 2);
  }
  const auto ink = image.ink();
  ASSERT_GE(ink[0], 0);
  // The turn swaps the block's sides: it now spans its height to the right from x = 100 and its
  // width upwards from y = 150.
  EXPECT_GE(ink[0], 100);
  EXPECT_LE(ink[2], 100 + block.height + 1);
  EXPECT_LE(ink[3], 150);
  EXPECT_GE(ink[1], 150 - block.width - 1);
  EXPECT_GT(ink[3] - ink[1], ink[2] - ink[0]) << "taller than wide once turned";
}

TEST(CairoSheetPainter, LeavesOutShapesAtPointsThatAreNotFinite) {
  Image image;
  const double nan = std::nan("");
  {
    CairoSheetPainter painter(image.cr, fonts());
    const Stroke line{2, kInk};
    painter.rectangle({nan, 10}, {50, 50}, kInk, line);
    painter.segment({10, 10}, {INFINITY, 20}, line);
    const Point points[] = {{10, 10}, {nan, 30}, {60, 60}};
    painter.dashed_line(points, line, std::array{3.0, 2.0});
    painter.circle({50, 50}, nan, kInk, line);
    painter.text(fonts()->layout("A", 12), {nan, 0}, kInk, 0);
    const MeshVertex vertices[] = {{{10, 10}, kInk}, {{nan, 10}, kInk}, {{10, 60}, kInk}};
    // The first triangle uses the vertex with the NaN, the second an index past the three
    // vertices, so neither is drawn.
    painter.mesh(vertices, std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 7});
    painter.segment({10, 10}, {20, 10}, {nan, kInk});  // no width
  }
  EXPECT_EQ(image.ink(), (std::array<int, 4>{-1, -1, -1, -1}));
  // A cairo error stays on the context once set, so this one check covers all the calls above.
  EXPECT_EQ(cairo_status(image.cr), CAIRO_STATUS_SUCCESS);
}

TEST(CairoSheetPainter, ClipsToTheIntersectionOfTheClipsUntilPopped) {
  Image image;
  {
    CairoSheetPainter painter(image.cr, fonts());
    painter.push_clip({20, 20}, {120, 120});
    painter.push_clip({60, 0}, {200, 100});
    painter.rectangle({0, 0}, {200, 200}, kInk, std::nullopt);
    painter.pop_clip();
    painter.pop_clip();
    painter.pop_clip();  // one pop too many changes nothing
    painter.rectangle({150, 150}, {160, 160}, kInk, std::nullopt);
  }
  // The two clips meet in x 60 to 120 and y 20 to 100, which gives the minimum corner. The second
  // rectangle covers pixels 150 to 159 and gives the maximum; with a clip still in force it would
  // not show and the maximum would be 119 and 99.
  EXPECT_EQ(image.ink(), (std::array<int, 4>{60, 20, 159, 159}));
}

// A page as a sheet gives one: checked by readers nobody here wrote.
TEST(CairoSheetPainter, APdfPageEmbedsFontSubsetsWithItsTexts) {
  // The process number keeps test runs going on at the same time from sharing a file.
  const fs::path path =
      fs::temp_directory_path() / ("dorvek_sheet_paint_" + std::to_string(::getpid()) + ".pdf");
  const TextBlock latin = fonts()->layout("A100 Лист", 12);
  const TextBlock mixed = fonts()->layout("План 中文 \u05D0\u05D1 \u0E01", 10);
  // The Thai letter has no glyph in the sheet fonts; the layout reports it, and the text search
  // below expects it to be absent.
  ASSERT_EQ(mixed.unmapped, std::vector<char32_t>{U'\u0E01'});
  {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 420, 297);
    cairo_t* cr = cairo_create(surface);
    {
      CairoSheetPainter painter(cr, fonts());
      painter.rectangle({0, 0}, {420, 297}, Rgba{255, 255, 255}, std::nullopt);
      painter.rectangle({10, 10}, {410, 287}, std::nullopt, Stroke{0.25 * 72 / 25.4, kInk});
      painter.segment({10, 250}, {410, 250}, Stroke{0.5, kInk});
      const Point dashed[] = {{10, 200}, {200, 200}, {200, 100}};
      painter.dashed_line(dashed, Stroke{0.5, kInk}, std::array{4.0, 2.0});
      painter.circle({300, 150}, 17, Rgba{255, 255, 255}, Stroke{0.5, kInk});
      painter.text(latin, {20, 260}, kInk, 0);
      painter.text(mixed, {20, 230}, kInk, -M_PI / 2);
      const MeshVertex grey[] = {
          {{50, 50}, {128, 128, 128}}, {{90, 50}, {128, 128, 128}}, {{90, 90}, {128, 128, 128}}};
      painter.mesh(grey, std::array<std::uint32_t, 3>{0, 1, 2});
    }
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    // Dropping the last reference finishes the PDF and completes the file, so the tools below have
    // to run after it.
    cairo_surface_destroy(surface);
  }
  const std::string check = testing::command_output("qpdf --check " + path.native());
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  // Every font embedded as a subset with its map back to Unicode: Inter,
  // Noto CJK and DejaVu (the Hebrew); cairo may split one face in two.
  const std::string font_list = testing::command_output("pdffonts " + path.native());
  std::set<std::string> faces;
  // Starts at the end of the dashed line under the table's heading; `at` is each time the line
  // break before the next row. The break at the end of the output gives an empty row, which is
  // skipped.
  for (std::size_t at = font_list.find('\n', font_list.find("---")); at != std::string::npos;
       at = font_list.find('\n', at + 1)) {
    const std::string row = font_list.substr(at + 1, font_list.find('\n', at + 1) - at - 1);
    if (row.empty()) continue;
    // A subset's name is a six-letter tag, a plus and the face name. For "ABCDEF+Inter-Regular"
    // the plus is at 6 and the first space at 20, so 20 - 6 - 1 = 13 characters are kept. The set
    // merges a face that appears twice.
    const std::size_t plus = row.find('+');
    ASSERT_EQ(plus, 6u) << "a subset: " << row;
    faces.insert(row.substr(plus + 1, row.find(' ') - plus - 1));
    EXPECT_NE(row.find(" yes yes yes "), std::string::npos) << "embedded, subset, mapped: " << row;
  }
  EXPECT_EQ(faces, (std::set<std::string>{"DejaVuSans", "Inter-Regular", "NotoSansCJKsc-Regular"}))
      << font_list;
  const std::string text = testing::command_output("pdftotext -raw " + path.native() + " -");
  for (const char* want : {"A100", "Лист", "План", "中文"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in: " << text;
  EXPECT_EQ(text.find("\u0E01"), std::string::npos) << "the unmapped character is not drawn";
  const std::string info = testing::command_output("pdfinfo " + path.native());
  EXPECT_NE(info.find(" 420 x 297 pts"), std::string::npos) << info;
  // A failed run leaves the PDF in the temporary folder, where it can be opened.
  if (!::testing::Test::HasFailure()) fs::remove(path);
}

}  // namespace
}  // namespace dorvek::sheet_paint
