// The corpus's one camera of a project placed on a page of its own, read
// back by readers nobody here wrote: qpdf checks the file, every point
// pypdf finds on the page's paths lies inside the camera's frame where the
// viewport puts it, 17 × 11 in, and poppler's raster of the page shows
// its shadows and what its far clip leaves, all inside that frame.

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include <cairo/cairo-pdf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "src/app/native_sheet/secondary/corpus_views.hpp"
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;
namespace av = quelmar::av;
using quelmar::testing::named;

constexpr double kPointsPerFoot = 864;
constexpr std::int64_t kCamera = 237303;
// A page of 2 × 1.5 ft, the camera's frame about its middle at (1, 0.75).
constexpr double kWidth = 2, kHeight = 1.5;

// The camera's page, checked by qpdf; none when it cannot be written.
std::optional<fs::path> write_camera_page(const SecondaryView& camera, const std::string& name) {
  PlacedSectionDrawing drawn;
  drawn.view = camera;
  drawn.view.centre = {1, 0.75};
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) return std::nullopt;
  const fs::path pdf = fs::temp_directory_path() /
                       ("dorvek_placed_camera_" + name + "_" + std::to_string(::getpid()) + ".pdf");
  cairo_surface_t* surface =
      cairo_pdf_surface_create(pdf.c_str(), kWidth * kPointsPerFoot, kHeight * kPointsPerFoot);
  cairo_t* cr = cairo_create(surface);
  std::set<char32_t> unmapped;
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    paint_placed_section(painter, drawn, SheetToTarget{{0, kHeight}, kPointsPerFoot},
                         {kPointsPerFoot / 304.8, false}, unmapped);
  }
  const bool written = cairo_status(cr) == CAIRO_STATUS_SUCCESS && unmapped.empty();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!written) return std::nullopt;
  const std::string check = dorvek::testing::command_output("qpdf --check '" + pdf.native() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  return pdf;
}

// Poppler's grey raster of the page at 144 dpi, row after row: the model
// fills little of the camera's frame.
constexpr int kDpi = 144;
struct Raster {
  int width = 0, height = 0;
  std::string grey;
  int at(int x, int y) const {
    return static_cast<unsigned char>(grey[static_cast<std::size_t>(y) * width + x]);
  }
  // Inside the camera's 17 × 11 in frame, a pixel to spare.
  static bool in_frame(int x, int y) {
    return std::abs(x + 0.5 - 12 * kDpi) <= 8.5 * kDpi + 1 &&
           std::abs(y + 0.5 - 9 * kDpi) <= 5.5 * kDpi + 1;
  }
};

Raster raster_of(const fs::path& pdf) {
  const std::string out = dorvek::testing::command_output(
      "pdftoppm -gray -r " + std::to_string(kDpi) + " '" + pdf.native() + "'");
  Raster raster;
  std::istringstream header(out);
  std::string magic;
  int most = 0;
  header >> magic >> raster.width >> raster.height >> most;
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  if (magic != "P5" || most != 255 ||
      out.size() != start + static_cast<std::size_t>(raster.width) * raster.height)
    return {};
  raster.grey = out.substr(start);
  return raster;
}

struct Camera {
  testing::OpenProject opened;
  std::shared_ptr<const quelmar::ClassTable> classes;
  testing::PlacedViews found;
  std::shared_ptr<const PlanEdgeCache> edges;

  std::optional<SecondaryView> read() const {
    return read_axonometric_view(
        {kCamera, testing::kOurViewport, "3D View 1"},
        SecondaryContext{found.records, *classes, opened.loaded.model, edges.get()});
  }
};

std::optional<Camera> open_camera() {
  auto opened = testing::open_project("2013_instparam.rvt");
  if (!opened) return std::nullopt;
  Camera camera{std::move(*opened), nullptr, {}, nullptr};
  auto found = testing::views_of_class(camera.opened.file, "DBView3d", true, camera.classes);
  if (!found) return std::nullopt;
  camera.found = std::move(*found);
  camera.edges = plan_edges_of(camera.opened.loaded.model);
  return camera;
}

TEST(PlacedCameraCorpus, APageDrawsTheCameraInsideItsFrame) {
  const auto opened = open_camera();
  if (!opened) GTEST_SKIP() << "no corpus";
  const auto camera = opened->read();
  ASSERT_TRUE(camera && camera->perspective);
  ASSERT_FALSE(camera->segments.empty());
  const auto pdf = write_camera_page(*camera, "lines");
  ASSERT_TRUE(pdf);
  const fs::path script = test_paths::source_dir() / "src/export/sheet_publish/pdf_line_points.py";
  std::istringstream points(dorvek::testing::command_output("/usr/bin/python3 '" + script.native() +
                                                            "' '" + pdf->native() + "'"));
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
  if (!::testing::Test::HasFailure()) fs::remove(*pdf);
}

// The camera as stored sets neither shadows nor a far clip. Set by hand
// on its own records, a sun and ambient shadows darken the page only
// inside the frame, and a far clip through the middle of the model leaves
// fewer lines, each one the whole camera drew there too.
TEST(PlacedCameraCorpus, ItsShadowsAndFarClipChangeThePageOnlyInsideItsFrame) {
  auto opened = open_camera();
  if (!opened) GTEST_SKIP() << "no corpus";
  const auto stored = opened->read();
  ASSERT_TRUE(stored && stored->perspective);
  EXPECT_FALSE(stored->sun);
  EXPECT_FALSE(stored->ambient);
  EXPECT_TRUE(stored->shadow_rects.empty());
  EXPECT_FALSE(std::isfinite(stored->perspective->far));
  const auto plain_pdf = write_camera_page(*stored, "plain");
  ASSERT_TRUE(plain_pdf);
  const Raster plain = raster_of(*plain_pdf);
  ASSERT_EQ(plain.width, 24 * kDpi);
  ASSERT_EQ(plain.height, 18 * kDpi);

  // Shadows: the display settings' switches and lights as later files keep
  // them, and a sun fixed to the view.
  constexpr std::int64_t kSun = 990001;
  Camera shaded = std::move(*opened);
  const auto manager_tag = shaded.classes->tag_of("ViewDisplayMgr");
  const auto sun_tag = shaded.classes->tag_of("SunAndShadowSettings");
  ASSERT_TRUE(manager_tag && sun_tag);
  for (quelmar::ObjectEntry& entry : shaded.found.records.at(kCamera).objects)
    if (entry.object.tag == *manager_tag) {
      entry.object.fields.push_back(
          named("m_shadows", quelmar::Object{0,
                                             {named("m_castShadows", av::Bool{true}),
                                              named("m_ambientShadows", av::Bool{true})}}));
      entry.object.fields.push_back(
          named("m_lights", quelmar::Object{0,
                                            {named("m_sunAndShadowSettingsId", av::Int{kSun}),
                                             named("m_shadowIntensity", av::Int{80}),
                                             named("m_ambientLightIntensity", av::Int{60})}}));
    }
  quelmar::DecodedRecord sun;
  sun.objects.push_back(
      {std::nullopt,
       quelmar::Object{
           *sun_tag,
           {named("m_id", av::Int{kSun}), named("m_type", av::Int{3}),
            named("m_bRelativeToView", av::Bool{true}), named("m_bGroundPlane", av::Bool{false}),
            named("m_dAzimuth", av::F64{0.7}), named("m_dAltitude", av::F64{0.8})}}});
  sun.pointer_targets.resize(1);
  shaded.found.records[kSun] = std::move(sun);
  const auto lit = shaded.read();
  ASSERT_TRUE(lit && lit->sun && lit->ambient);
  ASSERT_FALSE(lit->shadow_rects.empty());
  const auto lit_pdf = write_camera_page(*lit, "shadows");
  ASSERT_TRUE(lit_pdf);
  const Raster shadows = raster_of(*lit_pdf);
  ASSERT_EQ(shadows.grey.size(), plain.grey.size());
  std::size_t darker = 0, darker_outside = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x)
      if (shadows.at(x, y) + 24 < plain.at(x, y)) {
        ++darker;
        darker_outside += Raster::in_frame(x, y) ? 0 : 1;
      }
  EXPECT_GT(darker, 100u);
  EXPECT_EQ(darker_outside, 0u);

  // A far clip 580 ft from the eye, through the model (542 to 623 ft out).
  auto& viewer = shaded.found.records.at(*section_viewer_of(shaded.found.records, kCamera));
  auto* space = viewer.objects.front().object.field("m_boundedSpace")->get_if<av::Obj>();
  ASSERT_TRUE(space);
  auto* offsets = space->field("m_boundOffset")->get_if<av::List>();
  auto* active = space->field("m_boundActive")->get_if<av::List>();
  ASSERT_TRUE(offsets && active && offsets->items.size() == 3 && active->items.size() == 3);
  offsets->items[2].get_if<av::List>()->items[0] = av::F64{580};
  active->items[2].get_if<av::List>()->items[0] = av::Bool{true};
  shaded.found.records.erase(kSun);
  const auto clipped = shaded.read();
  ASSERT_TRUE(clipped && clipped->perspective);
  EXPECT_DOUBLE_EQ(clipped->perspective->far, 580);
  EXPECT_LT(clipped->segments.size(), stored->segments.size());
  const auto clipped_pdf = write_camera_page(*clipped, "far_clip");
  ASSERT_TRUE(clipped_pdf);
  const Raster far = raster_of(*clipped_pdf);
  ASSERT_EQ(far.grey.size(), plain.grey.size());
  // Ink is what is much darker than the paper; the clipped page's lies
  // on the whole camera's, a pixel to spare, and there is less of it.
  const auto inked = [](const Raster& r, int x, int y) { return r.at(x, y) < 200; };
  std::size_t ink = 0, whole_ink = 0, ink_elsewhere = 0, ink_outside = 0;
  for (int y = 1; y + 1 < plain.height; ++y)
    for (int x = 1; x + 1 < plain.width; ++x) {
      whole_ink += inked(plain, x, y) ? 1 : 0;
      if (!inked(far, x, y)) continue;
      ++ink;
      ink_outside += Raster::in_frame(x, y) ? 0 : 1;
      bool near_whole = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near_whole = near_whole || inked(plain, x + dx, y + dy);
      ink_elsewhere += near_whole ? 0 : 1;
    }
  EXPECT_GT(ink, 0u);
  EXPECT_LT(ink, whole_ink);
  // But for a few pixels where the clip ends a line.
  EXPECT_LE(ink_elsewhere, ink / 100) << ink;
  EXPECT_EQ(ink_outside, 0u);
  if (!::testing::Test::HasFailure())
    for (const auto& pdf : {*plain_pdf, *lit_pdf, *clipped_pdf}) fs::remove(pdf);
}

}  // namespace
}  // namespace dorvek::native_sheet
