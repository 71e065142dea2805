// A section placed on a sheet, drawn into a PDF page and read back by
// readers nobody here wrote: qpdf checks the file, pypdf finds its lines
// where the viewport puts the view (turned as the viewport turns it),
// poppler's raster shows its shadow's grey under them and its text holds
// the view's title.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <cairo/cairo-pdf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "src/export/sheet_publish/pdf_points_test_support.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "tests/support/command_output.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

constexpr double kPointsPerFoot = 864;
constexpr double kPageFeet = 1;

// A 1:50 section whose origin lands at (0.5, 0.4) on a one-foot page: a
// cut line 4 ft long at height 2, a seen line 6 ft up the left, and a
// shadow of shade 60 over x in [−2, 2], y in [0, 3] (view feet).
PlacedSectionDrawing section(std::uint8_t orientation) {
  PlacedSectionDrawing s;
  s.view.centre = {0.5, 0.4};
  s.view.scale = 0.02;
  s.view.orientation = orientation;
  s.view.name = "Разрез 1";
  s.view.label_length = 0.2;
  s.view.view_id = 600;
  const auto turned = [&](double x, double y) {
    const SheetXY t = turned_on_sheet(orientation, {x * 0.02, y * 0.02});
    return std::array<double, 2>{t[0], t[1]};
  };
  s.view.segments = {{turned(0, 2), turned(4, 2), 1}, {turned(-3, 0), turned(-3, 6), 0}};
  s.view.shadow_rects = {{-2, 0, 2, 3, 60}};
  s.label = SheetXY{0.3, 0.2};
  s.detail_number = "3";
  return s;
}

fs::path write_page(const PlacedSectionDrawing& drawn, std::set<char32_t>& unmapped) {
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  EXPECT_TRUE(fonts);
  const fs::path pdf =
      fs::temp_directory_path() / ("dorvek_placed_section_" + std::to_string(::getpid()) + ".pdf");
  cairo_surface_t* surface =
      cairo_pdf_surface_create(pdf.c_str(), kPageFeet * kPointsPerFoot, kPageFeet * kPointsPerFoot);
  cairo_t* cr = cairo_create(surface);
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    painter.rectangle({0, 0}, {kPointsPerFoot, kPointsPerFoot}, sheet_paint::Rgba{255, 255, 255},
                      std::nullopt);
    paint_placed_section(painter, drawn, SheetToTarget{{0, kPageFeet}, kPointsPerFoot},
                         {kPointsPerFoot / 304.8, false}, unmapped);
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pdf;
}

// The grey of the page at a sheet point, from poppler's raster at 72 dpi.
int grey_at(const fs::path& pdf, double x_ft, double y_ft) {
  const int px = static_cast<int>(x_ft * kPointsPerFoot);
  const int py = static_cast<int>((kPageFeet - y_ft) * kPointsPerFoot);
  const std::string out =
      testing::command_output("pdftoppm -gray -r 72 -x " + std::to_string(px) + " -y " +
                              std::to_string(py) + " -W 1 -H 1 '" + pdf.native() + "'");
  // A one-pixel binary PGM: "P5\n1 1\n255\n" and the byte.
  return out.size() >= 12 && out.starts_with("P5") ? static_cast<unsigned char>(out.back()) : -1;
}

TEST(PlacedSection, APagePutsItsShadowsLinesAndTitleWhereTheViewportPutsTheView) {
  struct Case {
    std::uint8_t orientation;
    std::array<double, 2> cut_end;  // sheet feet of the cut line's far end
  };
  for (const Case& c : {Case{0, {0.5 + 0.08, 0.4 + 0.04}}, Case{1, {0.5 + 0.04, 0.4 - 0.08}},
                        Case{2, {0.5 - 0.04, 0.4 + 0.08}}}) {
    std::set<char32_t> unmapped;
    const fs::path pdf = write_page(section(c.orientation), unmapped);
    EXPECT_TRUE(unmapped.empty());
    const std::string check = testing::command_output("qpdf --check '" + pdf.native() + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    const auto points = pdf_path_points(pdf);
    ASSERT_TRUE(points);
    EXPECT_TRUE(has_point_near(
        *points, {c.cut_end[0] * kPointsPerFoot, c.cut_end[1] * kPointsPerFoot}, 0.01))
        << int(c.orientation);
    // The shadow's middle, 1.5 ft up the view, is its grey; outside it the
    // paper stays white.
    const SheetXY middle = turned_on_sheet(c.orientation, {0, 1.5 * 0.02});
    EXPECT_NEAR(grey_at(pdf, 0.5 + middle[0], 0.4 + middle[1]), 60, 2) << int(c.orientation);
    EXPECT_EQ(grey_at(pdf, 0.9, 0.9), 255);
    // The title keeps to the sheet's reading direction only unturned.
    const std::string text = testing::command_output("pdftotext -raw '" + pdf.native() + "' -");
    if (c.orientation == 0) {
      EXPECT_NE(text.find("Разрез 1"), std::string::npos) << text;
      EXPECT_NE(text.find("1 : 50"), std::string::npos) << text;
    }
    if (!::testing::Test::HasFailure()) fs::remove(pdf);
  }
  // A camera's title names it without a scale.
  PlacedSectionDrawing camera = section(0);
  camera.view.perspective = CameraDepth{20, 1, 1};
  camera.view.name = "Камера 1";
  std::set<char32_t> unmapped;
  const fs::path pdf = write_page(camera, unmapped);
  const std::string text = testing::command_output("pdftotext -raw '" + pdf.native() + "' -");
  EXPECT_NE(text.find("Камера 1"), std::string::npos) << text;
  EXPECT_EQ(text.find("1 :"), std::string::npos) << text;
  if (!::testing::Test::HasFailure()) fs::remove(pdf);
}

}  // namespace
}  // namespace dorvek::native_sheet
