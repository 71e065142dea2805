// The corpus's one camera of a project placed on a page of its own, read
// back by readers nobody here wrote: qpdf checks the file, and every point
// pypdf finds on the page's paths lies inside the camera's frame where the
// viewport puts it, 17 × 11 in.

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include <cairo/cairo-pdf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/native_sheet/secondary/corpus_views.hpp"
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

constexpr double kPointsPerFoot = 864;

TEST(PlacedCameraCorpus, APageDrawsTheCameraInsideItsFrame) {
  auto opened = testing::open_project("2013_instparam.rvt");
  if (!opened) GTEST_SKIP() << "no corpus: " << opened.error();
  const Model& model = opened->loaded.model;
  std::shared_ptr<const quelmar::ClassTable> classes;
  const auto found = testing::views_of_class(opened->file, "DBView3d", true, classes);
  ASSERT_TRUE(found);
  const auto edges = plan_edges_of(model);
  const auto camera =
      read_axonometric_view({237303, testing::kOurViewport, "3D View 1"},
                            SecondaryContext{found->records, *classes, model, edges.get()});
  ASSERT_TRUE(camera && camera->perspective);
  ASSERT_FALSE(camera->segments.empty());
  // A 2 × 1.5 ft page, the frame's middle (the eye's axis) at (1, 0.75).
  PlacedSectionDrawing drawn;
  drawn.view = *camera;
  drawn.view.centre = {1, 0.75};
  const double width = 2, height = 1.5;
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  ASSERT_TRUE(fonts);
  const fs::path pdf =
      fs::temp_directory_path() / ("dorvek_placed_camera_" + std::to_string(::getpid()) + ".pdf");
  cairo_surface_t* surface =
      cairo_pdf_surface_create(pdf.c_str(), width * kPointsPerFoot, height * kPointsPerFoot);
  cairo_t* cr = cairo_create(surface);
  std::set<char32_t> unmapped;
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    paint_placed_section(painter, drawn, SheetToTarget{{0, height}, kPointsPerFoot},
                         {kPointsPerFoot / 304.8, false}, unmapped);
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  EXPECT_TRUE(unmapped.empty());

  const std::string check = dorvek::testing::command_output("qpdf --check '" + pdf.native() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  const fs::path script = test_paths::source_dir() / "src/export/sheet_publish/pdf_line_points.py";
  std::istringstream points(dorvek::testing::command_output("/usr/bin/python3 '" + script.native() +
                                                            "' '" + pdf.native() + "'"));
  std::size_t count = 0;
  ASSERT_TRUE(points >> count);
  EXPECT_GE(count, camera->segments.size());
  // The frame, 17 × 11 in about its middle, within a tenth of a millimetre.
  const double slack = 0.1 / 25.4 * 72;
  const double half_w = 17.0 / 24 * kPointsPerFoot, half_h = 11.0 / 24 * kPointsPerFoot;
  std::size_t outside = 0;
  for (std::size_t i = 0; i < count; ++i) {
    double x = 0, y = 0;
    ASSERT_TRUE(points >> x >> y);
    outside += std::abs(x - 1 * kPointsPerFoot) > half_w + slack ||
               std::abs(y - 0.75 * kPointsPerFoot) > half_h + slack;
  }
  EXPECT_EQ(outside, 0u);
  if (!::testing::Test::HasFailure()) fs::remove(pdf);
}

}  // namespace
}  // namespace dorvek::native_sheet
