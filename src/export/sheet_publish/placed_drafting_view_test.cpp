// A drafting view placed on a sheet, read from hand-made records of the
// view, its viewport and the elements it owns (a detail line, a detail arc
// and a text note), drawn into a PDF page and read back by readers nobody
// here wrote: qpdf checks the file, pypdf finds the line's ends where the
// viewport puts the view (turned as it turns it), poppler's raster shows
// its ink there and its text holds the note.

#include "src/export/sheet_publish/placed_drafting_view.hpp"

#include <cmath>
#include <filesystem>

#include <cairo/cairo-pdf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "src/export/sheet_publish/pdf_points_test_support.hpp"
#include "src/i18n/language.hpp"
#include "tests/support/command_output.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;
namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;

constexpr double kPointsPerFoot = 864;
constexpr std::int64_t kViewport = 500, kView = 600;

ArchiveValue xyz(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}

// A 1:50 drafting view whose origin lands at (1, 0.5) on a 2 × 1 ft page:
// a line 10 ft along x from its origin, an arc of radius 2 ft about
// (0, 5), and the note "DRAFT NOTE 1" 3 mm high, 2 ft under the origin.
struct DraftingRecords {
  quelmar::ClassTable classes;
  std::uint16_t drafting = 0, curve = 0, driver = 0, line = 0, arc = 0, note = 0, rtf = 0;
  std::map<std::int64_t, quelmar::DecodedRecord> records;
  quelmar::native_sheet::ViewOwnedElements owned;

  explicit DraftingRecords(std::int64_t orientation = 0) {
    quelmar::testing::TableBuilder b;
    b.add("Viewport", {});
    drafting = b.add("DBViewDrafting", {});
    curve = b.add("CurveElem", {});
    driver = b.add("CurveElemDriver", {});
    line = b.add("GLine", {});
    arc = b.add("GArc", {});
    note = b.add("TextNote", {});
    rtf = b.add("RtfData", {});
    classes = b.build();
    const auto record_of = [](std::vector<Object> objects,
                              std::vector<quelmar::PositionList> targets) {
      quelmar::DecodedRecord record;
      for (Object& o : objects) record.objects.push_back({std::nullopt, std::move(o)});
      record.pointer_targets = std::move(targets);
      return record;
    };
    records[kViewport] = record_of({Object{12,
                                           {named("m_offset", xyz(1, 0.5, 0)),
                                            named("m_viewportOrientation", av::Int{orientation}),
                                            named("m_labelLength", av::F64{0.2})}}},
                                   {{}});
    records[kView] =
        record_of({Object{drafting,
                          {named("m_origin", xyz(0, 0, 0)), named("m_horzDir", xyz(1, 0, 0)),
                           named("m_vertDir", xyz(0, 1, 0)), named("m_viewDir", xyz(0, 0, 1)),
                           named("m_scale", av::F64{0.02})}}},
                  {{}});
    const auto curve_record = [&](Object shape) {
      return record_of({Object{curve, {named("m_pCurveDriver", av::Ptr{1, driver})}},
                        Object{driver, {named("m_pCrv", av::Ptr{2, shape.tag})}}, std::move(shape)},
                       {{1}, {2}, {}});
    };
    owned.drawn[10] =
        curve_record(Object{line,
                            {named("m_origin", xyz(0, 0, 0)), named("m_dirVec", xyz(1, 0, 0)),
                             named("m_endParams", av::List{{av::F64{0}, av::F64{10}}})}});
    owned.drawn[11] = curve_record(
        Object{arc,
               {named("m_center", xyz(0, 5, 0)), named("m_xVec", xyz(1, 0, 0)),
                named("m_yVec", xyz(0, 1, 0)), named("m_radius", av::F64{2}),
                named("m_endParams", av::List{{av::F64{0}, av::F64{std::numbers::pi}}})}});
    av::List bytes;
    for (const char c : std::string_view("{\\rtf1\\ansi DRAFT NOTE 1}"))
      bytes.items.push_back(av::Int{static_cast<unsigned char>(c)});
    owned.drawn[12] = record_of(
        {Object{note,
                {named("m_oSavedRtfData", av::Ptr{1, rtf}), named("m_orig", xyz(0, -2, 0)),
                 named("m_baseVec", xyz(1, 0, 0)), named("m_height", av::F64{3 / 304.8}),
                 named("m_flags", av::Int{0}), named("m_bNoWrapping", av::Bool{true})}},
         Object{rtf, {named("m_arrRtfStream", bytes)}}},
        {{1}, {}});
    owned.other["FilledRegion"] = 2;
  }

  std::optional<PlacedDraftingDrawing> read(bool elements_read = true) const {
    PlacedView placed;
    placed.viewport = kViewport;
    placed.view = kView;
    placed.name = "Узел 1";
    return read_placed_drafting_view(records, classes, placed, elements_read ? &owned : nullptr);
  }
};

fs::path write_page(const PlacedDraftingDrawing& drafting, std::vector<std::string>& left_out) {
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  EXPECT_TRUE(fonts);
  const fs::path pdf =
      fs::temp_directory_path() / ("dorvek_placed_drafting_" + std::to_string(::getpid()) + ".pdf");
  cairo_surface_t* surface =
      cairo_pdf_surface_create(pdf.c_str(), 2 * kPointsPerFoot, 1 * kPointsPerFoot);
  cairo_t* cr = cairo_create(surface);
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    painter.rectangle({0, 0}, {2 * kPointsPerFoot, kPointsPerFoot},
                      sheet_paint::Rgba{255, 255, 255}, std::nullopt);
    left_out = paint_placed_drafting_view(painter, drafting, SheetToTarget{{0, 1}, kPointsPerFoot},
                                          {kPointsPerFoot / 304.8, false});
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pdf;
}

// The grey of the page at a sheet point, from poppler's raster at 72 dpi.
int grey_at(const fs::path& pdf, SheetXY at) {
  const int px = static_cast<int>(at[0] * 72 * 12);
  const int py = static_cast<int>((1 - at[1]) * 72 * 12);
  const std::string out =
      dorvek::testing::command_output("pdftoppm -gray -r 72 -x " + std::to_string(px) + " -y " +
                                      std::to_string(py) + " -W 1 -H 1 '" + pdf.native() + "'");
  return out.size() >= 12 && out.starts_with("P5") ? static_cast<unsigned char>(out.back()) : -1;
}

TEST(PlacedDraftingView, APageDrawsItsLinesAndNotesWhereTheViewportPutsTheView) {
  set_current_language(Language::Russian);
  struct Case {
    std::int64_t orientation;
    SheetXY line_end;   // sheet feet of the line's far end (10 ft at 1:50)
    SheetXY note_base;  // the note's base line on the sheet
  };
  for (const Case& c : {Case{0, {1.2, 0.5}, {1, 0}}, Case{1, {1, 0.3}, {0, -1}}}) {
    const DraftingRecords r(c.orientation);
    auto drafting = r.read();
    ASSERT_TRUE(drafting) << c.orientation;
    // The line, and the arc as chords of at most 5 degrees.
    ASSERT_EQ(drafting->content.lines.size(), 1u + 36u) << c.orientation;
    const auto& first = drafting->content.lines.front();
    EXPECT_NEAR(first[0][0], 1, 1e-12);
    EXPECT_NEAR(first[0][1], 0.5, 1e-12);
    EXPECT_NEAR(first[1][0], c.line_end[0], 1e-12) << c.orientation;
    EXPECT_NEAR(first[1][1], c.line_end[1], 1e-12) << c.orientation;
    ASSERT_EQ(drafting->content.labels.size(), 1u);
    const TitleBlockLabel& label = drafting->content.labels.front();
    EXPECT_EQ(label.text, "DRAFT NOTE 1");
    // Its size stays the paper's, whatever the view's scale.
    EXPECT_DOUBLE_EQ(label.height, 3 / 304.8);
    EXPECT_NEAR(label.direction[0], c.note_base[0], 1e-12) << c.orientation;
    EXPECT_NEAR(label.direction[1], c.note_base[1], 1e-12) << c.orientation;
    EXPECT_EQ(
        drafting->unsupported,
        (std::vector<std::string>{"элементы вида FilledRegion, которые пока не рисуются: 2"}));

    std::vector<std::string> left_out;
    const fs::path pdf = write_page(*drafting, left_out);
    EXPECT_TRUE(left_out.empty());
    const std::string check =
        dorvek::testing::command_output("qpdf --check '" + pdf.native() + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    const std::string text = dorvek::testing::command_output("pdftotext '" + pdf.native() + "' -");
    EXPECT_NE(text.find("DRAFT NOTE 1"), std::string::npos) << text;
    const auto points = pdf_path_points(pdf);
    ASSERT_TRUE(points);
    EXPECT_TRUE(has_point_near(
        *points, {c.line_end[0] * kPointsPerFoot, c.line_end[1] * kPointsPerFoot}, 0.01))
        << c.orientation;
    // Ink halfway along the line, none a tenth of a foot beside it.
    const SheetXY middle{(1 + c.line_end[0]) / 2, (0.5 + c.line_end[1]) / 2};
    EXPECT_LT(grey_at(pdf, middle), 160) << c.orientation;
    EXPECT_EQ(grey_at(pdf, {middle[0] - 0.1, middle[1] - 0.1}), 255) << c.orientation;
    if (!::testing::Test::HasFailure()) fs::remove(pdf);
  }
}

TEST(PlacedDraftingView, LeavesOutAViewItCannotPlaceOrWhoseElementsDidNotRead) {
  EXPECT_FALSE(DraftingRecords().read(false));
  DraftingRecords no_scale;
  no_scale.records.at(kView).objects[0].object.fields.pop_back();
  EXPECT_FALSE(no_scale.read());
  DraftingRecords turned(3);
  EXPECT_FALSE(turned.read());
  // Nothing owned: an empty view, drawn as such.
  DraftingRecords empty;
  empty.owned = {};
  const auto drawn = empty.read();
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(drawn->content.lines.empty());
  EXPECT_TRUE(drawn->unsupported.empty());
  EXPECT_TRUE(is_drafting_view(empty.records, empty.classes, kView));
  EXPECT_FALSE(is_drafting_view(empty.records, empty.classes, kViewport));
}

// A curve that does not read, one of a kind not drawn and a note whose
// text does not read are named, never drawn wrong.
TEST(PlacedDraftingView, NamesTheCurvesAndNotesItCannotRead) {
  DraftingRecords r;
  r.owned.other.clear();
  // The line loses its ends; the arc becomes a spline; the note its text.
  auto& line = r.owned.drawn.at(10).objects[2].object;
  line.fields.pop_back();
  r.owned.drawn.at(11).objects[2].object.tag = r.classes.tag_of("Viewport").value();
  r.owned.drawn.at(12).objects[1].object.fields.clear();
  const auto drafting = r.read();
  ASSERT_TRUE(drafting);
  EXPECT_TRUE(drafting->content.lines.empty());
  EXPECT_TRUE(drafting->content.labels.empty());
  EXPECT_EQ(drafting->unsupported,
            (std::vector<std::string>{"нечитаемые линии: 1", "кривые Viewport: 1",
                                      "постоянные тексты: 1"}));
}

}  // namespace
}  // namespace dorvek::native_sheet
