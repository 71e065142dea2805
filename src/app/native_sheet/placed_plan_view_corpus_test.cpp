// The floor plan placed on a real sheet, drawn into a PDF page and read
// back by pypdf: every line lies inside the plan's crop where the viewport
// puts it on the sheet, and the crop's edges are reached.

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <cairo/cairo-pdf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_quantities.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

constexpr double kPointsPerFoot = 864;
constexpr double kPageFeet = 10;
constexpr double kPointsPerMm = 72 / 25.4;

TEST(PlacedPlanViewCorpus, TheFloorPlanOfA101LiesInItsCropWhereItsViewportPutsIt) {
  set_current_language(Language::English);
  const fs::path path = quelmar::corpus::corpus_file("2025_Actions_Sample.rvt");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, "2025_Actions_Sample.rvt");
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;
  ASSERT_EQ(model.native_sheets.size(), 1u);
  const NativeSheet& sheet = model.native_sheets.begin()->second;
  ASSERT_EQ(sheet.views.size(), 10u);

  // Without the plan's linework its plans are named, not drawn.
  const auto bare = read_placed_views(model, sheet.id, {});
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(bare->plans.empty());

  const auto views = read_placed_views(model, sheet.id, floor_plan_linework);
  ASSERT_TRUE(views) << views.error();
  // One floor plan and nine orthographic 3D views, all drawn; what the 3D
  // views leave out is named by view, in the interface's language: the
  // seen lines of a model whose mesh edges are not built, and the solar
  // study's cast shadows, whose sun does not read. No 3D view is set to
  // show grids or levels (none keeps an extent of its own for one), so
  // none is named as leaving them out.
  ASSERT_EQ(views->plans.size(), 1u);
  ASSERT_EQ(views->sections.size(), 9u);
  for (const PlacedView& placed : sheet.views) {
    if (placed.viewport == views->plans[0].frame.viewport) continue;
    EXPECT_EQ(std::ranges::find(views->unsupported,
                                placed.name + " (#" + std::to_string(placed.view) +
                                    "), viewport #" + std::to_string(placed.viewport)),
              views->unsupported.end())
        << placed.name;
    const std::string named = placed.name + " (#" + std::to_string(placed.view) + "): ";
    EXPECT_EQ(std::ranges::find(views->unsupported, named + "grids and levels"),
              views->unsupported.end())
        << placed.name;
    EXPECT_NE(std::ranges::find(views->unsupported, named + "seen lines (mesh edges not built)"),
              views->unsupported.end())
        << placed.name;
  }
  EXPECT_EQ(views->unsupported.size(), 10u);
  for (const PlacedSectionDrawing& drawn : views->sections) {
    EXPECT_TRUE(drawn.view.axonometric) << drawn.view.name;
    EXPECT_TRUE(std::ranges::none_of(drawn.view.segments, [](const SecondarySegment& s) {
      return s.cut != 0;
    })) << drawn.view.name;
  }
  const PlacedPlanDrawing& plan = views->plans[0];
  EXPECT_DOUBLE_EQ(plan.frame.scale, 0.01);
  // The plan is drawn as its own view shows it: at its coarse detail level,
  // without the elements of the categories it switches off.
  EXPECT_EQ(plan.visibility.detail_level, 1);
  ASSERT_FALSE(plan.visibility.excluded_categories.empty());
  for (const VectorSegment& line : *plan.lines) {
    const Element* element = model.element(line.owner_id);
    if (!element) continue;
    ASSERT_FALSE(plan.visibility.excluded_categories.contains(element_category_id(model, *element)))
        << line.owner_id;
  }
  ASSERT_TRUE(plan.frame.crop);
  ASSERT_GE(plan.lines->size(), 20u);

  // The crop is checked with every element of the level, the masses the
  // view switches off among them: they run past the crop at the top.
  const auto placed = std::ranges::find(sheet.views, plan.frame.viewport, &PlacedView::viewport);
  ASSERT_NE(placed, sheet.views.end());
  ASSERT_TRUE(placed->level);
  const auto level = std::ranges::find(model.levels, *placed->level, &Level::id);
  ASSERT_NE(level, model.levels.end());
  const std::vector<VectorSegment> everything =
      floor_plan_linework(model, {level->elevation, 1, {}});
  EXPECT_GT(everything.size(), plan.lines->size());

  // The crop on the page, in page points with y up (the PDF's own axes).
  const auto& c = *plan.frame.crop;
  const double left = (plan.frame.centre[0] + c[0] * plan.frame.scale) * kPointsPerFoot;
  const double right = (plan.frame.centre[0] + c[2] * plan.frame.scale) * kPointsPerFoot;
  const double bottom = (plan.frame.centre[1] + c[1] * plan.frame.scale) * kPointsPerFoot;
  const double top = (plan.frame.centre[1] + c[3] * plan.frame.scale) * kPointsPerFoot;

  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  ASSERT_TRUE(fonts) << fonts.error();
  std::vector<std::uint8_t> bytes;
  const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      append, &bytes, kPageFeet * kPointsPerFoot, kPageFeet * kPointsPerFoot);
  cairo_t* cr = cairo_create(surface);
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    EXPECT_EQ(paint_placed_plan_view(painter, plan.frame, everything,
                                     SheetToTarget{{0, kPageFeet}, kPointsPerFoot},
                                     {kPointsPerFoot / 304.8, false}),
              0u);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);

  const fs::path pdf =
      fs::temp_directory_path() / ("dorvek_placed_plan_" + std::to_string(::getpid()) + ".pdf");
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const fs::path script = test_paths::source_dir() / "src/export/sheet_publish/pdf_line_points.py";
  std::istringstream points(
      testing::command_output("/usr/bin/python3 '" + script.native() + "' '" + pdf.native() + "'"));
  fs::remove(pdf);
  std::size_t count = 0;
  ASSERT_TRUE(points >> count);
  ASSERT_GE(count, 40u);
  const double tolerance = 0.1 * kPointsPerMm;
  double low_x = 1e300, high_x = -1e300, low_y = 1e300, high_y = -1e300;
  for (std::size_t i = 0; i < count; ++i) {
    double x = 0, y = 0;
    ASSERT_TRUE(points >> x >> y) << i;
    EXPECT_TRUE(x >= left - tolerance && x <= right + tolerance && y >= bottom - tolerance &&
                y <= top + tolerance)
        << x << " " << y;
    low_x = std::min(low_x, x), high_x = std::max(high_x, x);
    low_y = std::min(low_y, y), high_y = std::max(high_y, y);
  }
  // The level runs past the crop at the top: its lines end on the crop's
  // edge, where the viewport puts it on the sheet, within 0.1 mm.
  EXPECT_NEAR(high_y, top, tolerance);
  std::printf(
      "[placed plan] %zu points in %.3f..%.3f × %.3f..%.3f pt, crop %.3f..%.3f × %.3f..%.3f\n",
      count, low_x, high_x, low_y, high_y, left, right, bottom, top);

  // The whole placed plan with its title: poppler finds the view's name
  // standing on the title line 2 mm past the label point, and its scale
  // and detail number.
  ASSERT_TRUE(plan.label);
  EXPECT_EQ(plan.frame.detail_number, "5");
  bytes.clear();
  surface = cairo_pdf_surface_create_for_stream(append, &bytes, kPageFeet * kPointsPerFoot,
                                                kPageFeet * kPointsPerFoot);
  cr = cairo_create(surface);
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    EXPECT_TRUE(paint_placed_plan(painter, plan, SheetToTarget{{0, kPageFeet}, kPointsPerFoot},
                                  {kPointsPerFoot / 304.8, false})
                    .empty());
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::string text = testing::command_output("pdftotext -raw '" + pdf.native() + "' -");
  const std::string boxes = testing::command_output("pdftotext -bbox '" + pdf.native() + "' -");
  fs::remove(pdf);
  EXPECT_NE(text.find(plan.name), std::string::npos) << text;
  EXPECT_NE(text.find("1 : 100"), std::string::npos) << text;
  EXPECT_NE(boxes.find(">5</word>"), std::string::npos) << boxes;
  // The first word of the name: its box starts at the anchor and ends on
  // the title line (y down from the page's top in poppler's boxes).
  const std::string first_word = plan.name.substr(0, plan.name.find(' '));
  const std::size_t word = boxes.find(">" + first_word + "</word>");
  ASSERT_NE(word, std::string::npos) << boxes;
  const std::size_t open = boxes.rfind("<word", word);
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  ASSERT_EQ(
      std::sscanf(boxes.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                  &x_min, &y_min, &x_max, &y_max),
      4)
      << boxes.substr(open, 120);
  const double anchor_x = ((*plan.label)[0] + 2 / 304.8) * kPointsPerFoot;
  const double line_y = (kPageFeet - (*plan.label)[1]) * kPointsPerFoot;
  EXPECT_NEAR(x_min, anchor_x, 0.5 * kPointsPerMm);
  EXPECT_LT(y_max, line_y + 0.5 * kPointsPerMm);
  EXPECT_GT(y_max, line_y - 1.5 * kPointsPerMm);
}

}  // namespace
}  // namespace dorvek::native_sheet
