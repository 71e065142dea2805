// The sheet PDF read back by programs nobody here wrote: qpdf checks the
// file, pdfinfo its page size, and poppler's raster shows the plan's cut
// line where the sheet's layout puts it at the sheet's scale.

#include "src/export/vector/sheet_pdf_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/command_output.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

fs::path written(const std::string& bytes, const std::string& name) {
  const fs::path path =
      fs::temp_directory_path() / ("dorvek-sheet-pdf-" + std::to_string(::getpid()) + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(SheetPdfWriter, PagesArePaperSizedAndDrawTheCutLineAtTheScale) {
  // One cut line of 10 m: at 1:100 it is 100 mm long on paper, centred on
  // the drawing field (its left edge 24 mm in, its top 10 mm down).
  const VectorSegment segments[] = {{.start = {0, 0}, .end = {10000, 0}, .cut = true}};
  const VectorDrawing drawing{.segments = segments};
  Model model;
  model.name = "Дом";
  struct Case {
    std::array<double, 2> paper;
    const char* size;  // pdfinfo's page size, points
  } cases[] = {
      {{297, 210}, "841.89 x 595.276 pts"},
      {{420, 297}, "1190.55 x 841.89 pts"},
      {{841, 594}, "2383.94 x 1683.78 pts"},
  };
  for (const Case& c : cases) {
    DrawingSheetOptions options;
    options.paper_mm = c.paper;
    options.sheet_label = "А-101";
    const std::string pdf = write_sheet_pdf(model, "План этажа", "1 : 100", drawing, options);
    ASSERT_TRUE(pdf.starts_with("%PDF-")) << c.size;
    const fs::path path = written(pdf, std::to_string(c.paper[0]) + ".pdf");
    EXPECT_NE(testing::command_output("qpdf --check '" + path.native() + "'")
                  .find("No syntax or stream encoding errors"),
              std::string::npos)
        << c.size;
    EXPECT_NE(testing::command_output("pdfinfo '" + path.native() + "'").find(c.size),
              std::string::npos)
        << c.size;
    // At 25.4 dpi a pixel is a millimetre: the line's row is the field's
    // middle, and it runs 50 px either side of the field's centre.
    const fs::path raster = path.string() + "-r";
    testing::command_output("pdftoppm -gray -r 25.4 -singlefile '" + path.native() + "' '" +
                            raster.native() + "'");
    std::ifstream in(raster.string() + ".pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    std::string pixels(static_cast<std::size_t>(width) * height, '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    ASSERT_EQ(magic, "P5") << c.size;
    const double field_width = c.paper[0] - 34, field_height = c.paper[1] - 72;
    const int row = static_cast<int>(10 + field_height / 2);
    const int centre = static_cast<int>(24 + field_width / 2);
    const auto dark = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        if (static_cast<unsigned char>(pixels[static_cast<std::size_t>((y + dy) * width + x)]) <
            160)
          return true;
      return false;
    };
    for (int x : {centre - 45, centre, centre + 45})
      EXPECT_TRUE(dark(x, row)) << c.size << " " << x;
    for (int x : {centre - 56, centre + 56}) EXPECT_FALSE(dark(x, row)) << c.size << " " << x;
    fs::remove(path);
    fs::remove(raster.string() + ".pgm");
  }
}

}  // namespace
}  // namespace dorvek
