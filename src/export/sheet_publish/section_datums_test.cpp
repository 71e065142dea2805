// The levels and grids a placed section sees edge-on: where each lands on
// the view's paper, which the view cannot see, a level moved by the editor,
// and a page of them read back by poppler, their names and the level's
// elevation where their heads stand.

#include "src/export/sheet_publish/section_datums.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include <cairo/cairo-pdf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kGround = 10, kFirst = 11, kGridA = 20, kGridB = 21;

// A 1:50 section looking north (+y) through the origin, cropped to x in
// [−10, 10] and z in [−1, 20], 50 ft deep, landing at (0.5, 0.4).
SecondaryView section() {
  SecondaryView v;
  v.origin = {0, 0, 0};
  v.horz_dir = {1, 0, 0};
  v.vert_dir = {0, 0, 1};
  v.depth_dir = {0, 1, 0};
  v.bounds = {-10, -1, 0, 10, 20, 50};
  v.scale = 0.02;
  v.centre = {0.5, 0.4};
  return v;
}

// A level's plane over x, y in [−20, 20] at its stored height.
DatumSource level(std::int64_t id, double z, std::array<bool, 2> heads) {
  DatumSource d;
  d.is_level = true;
  d.id = id;
  d.corners = {DatumPoint{-20, -20, z}, DatumPoint{20, -20, z}, DatumPoint{20, 20, z},
               DatumPoint{-20, 20, z}};
  d.stored_elevation_ft = z;
  d.heads = heads;
  return d;
}

// A grid standing from z = −5 to 40 on its plan line from a to b.
DatumSource grid(std::int64_t id, const char* name, std::array<double, 2> a,
                 std::array<double, 2> b) {
  DatumSource d;
  d.id = id;
  d.name = name;
  d.corners = {DatumPoint{a[0], a[1], -5}, DatumPoint{b[0], b[1], -5}, DatumPoint{b[0], b[1], 40},
               DatumPoint{a[0], a[1], 40}};
  d.heads = {false, true};
  return d;
}

Model model_of_levels() {
  Model m;
  m.levels.push_back({kGround, "Уровень 1", 0});
  // Raised from 12 to 13 ft in the editor since the file was read.
  m.levels.push_back({kFirst, "Уровень 2", 13});
  return m;
}

TEST(SectionDatums, LandWhereTheSectionSeesThemEdgeOn) {
  const Model model = model_of_levels();
  const std::vector<DatumSource> sources{level(kGround, 0, {false, true}),
                                         level(kFirst, 12, {true, true}),
                                         grid(kGridA, "A", {0, -30}, {0, 30}),
                                         // Across the view's width: seen face-on, not as a line.
                                         grid(kGridB, "1", {-30, 5}, {30, 5}),
                                         // Outside the crop's width.
                                         grid(30, "C", {15, -30}, {15, 30}),
                                         // Behind the section's depth.
                                         grid(31, "D", {2, 60}, {2, 90}),
                                         // A level the model does not list.
                                         level(99, 4, {true, true})};
  const auto drawn = section_datums(sources, section(), model);
  ASSERT_EQ(drawn.size(), 3u);
  // The levels as horizontal lines at their current heights across the
  // crop (their planes are twice as wide); the grid upright from its foot
  // to the crop's top.
  EXPECT_EQ(drawn[0].label, "Уровень 1");
  EXPECT_NEAR(drawn[0].line[0][1], 0, 1e-12);
  EXPECT_EQ(drawn[1].label, "Уровень 2");
  EXPECT_NEAR(drawn[1].line[0][1], 13 * 0.02, 1e-12);
  EXPECT_NEAR(drawn[1].line[1][1], 13 * 0.02, 1e-12);
  EXPECT_NEAR(std::abs(drawn[1].line[1][0] - drawn[1].line[0][0]), 20 * 0.02, 1e-12);
  EXPECT_EQ(drawn[1].head_points, drawn[1].line);
  EXPECT_EQ(drawn[1].heads, (std::array<bool, 2>{true, true}));
  ASSERT_TRUE(drawn[1].elevation_label);
  EXPECT_EQ(*drawn[1].elevation_label, "3962");
  EXPECT_EQ(drawn[2].label, "A");
  EXPECT_NEAR(drawn[2].line[0][0], 0, 1e-12);
  // From z = −1 (the crop's foot, above the grid's at −5) to 20.
  EXPECT_NEAR(std::abs(drawn[2].line[1][1] - drawn[2].line[0][1]), 21 * 0.02, 1e-12);
}

TEST(SectionDatums, APageShowsTheirNamesAndTheLevelsElevationsAtTheirHeads) {
  const Model model = model_of_levels();
  SecondaryView view = section();
  const auto drawn = section_datums(
      {level(kFirst, 12, {false, true}), grid(kGridA, "A", {0, -30}, {0, 30})}, view, model);
  ASSERT_EQ(drawn.size(), 2u);
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  ASSERT_TRUE(fonts);
  const fs::path pdf =
      fs::temp_directory_path() / ("dorvek_section_datums_" + std::to_string(::getpid()) + ".pdf");
  constexpr double kPoints = 864;  // a one-foot page
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), kPoints, kPoints);
  cairo_t* cr = cairo_create(surface);
  std::set<char32_t> unmapped;
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    paint_section_datums(painter, drawn, view, SheetToTarget{{0, 1}, kPoints},
                         {kPoints / 304.8, false}, unmapped);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  EXPECT_TRUE(unmapped.empty());
  const std::string text = testing::command_output("pdftotext -bbox '" + pdf.native() + "' -");
  // Each word's box middle, in sheet feet (y up from the page's foot).
  const auto word_at = [&](const std::string& word) -> std::optional<std::array<double, 2>> {
    const std::size_t end = text.find(">" + word + "</word>");
    if (end == std::string::npos) return std::nullopt;
    const std::size_t start = text.rfind("<word", end);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(text.c_str() + start,
                    "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1,
                    &y1) != 4)
      return std::nullopt;
    return std::array<double, 2>{(x0 + x1) / 2 / kPoints, 1 - (y0 + y1) / 2 / kPoints};
  };
  // The grid's name in its head at its top end, where the crop cuts it
  // (z = 20: 0.4 ft up the view).
  const auto a = word_at("A");
  ASSERT_TRUE(a) << text;
  EXPECT_NEAR((*a)[0], 0.5, 0.005);
  EXPECT_NEAR((*a)[1], 0.4 + 20 * 0.02, 0.005);
  // The level's name over its line and its elevation under it, both past
  // its right end, where the crop cuts it (x = 10: 0.2 ft right of the
  // view's origin).
  const auto name = word_at("2");
  const auto elevation = word_at("3962");
  ASSERT_TRUE(name && elevation) << text;
  const double line_y = 0.4 + 13 * 0.02;
  EXPECT_GT((*name)[1], line_y);
  EXPECT_LT((*elevation)[1], line_y);
  EXPECT_GT((*elevation)[0], 0.5 + 10 * 0.02);
  EXPECT_LT((*elevation)[0], 0.5 + 20 * 0.02);
  const std::string check = testing::command_output("qpdf --check '" + pdf.native() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  if (!::testing::Test::HasFailure()) fs::remove(pdf);
}

// A level's head as its type's symbol draws it, read back by poppler: its
// name and elevation right-aligned short of the head point, over and under
// the line, and its circle past the point with two opposite quarters inked.
TEST(SectionDatums, APageDrawsAHeadAsItsTypesSymbolDoes) {
  const Model model = model_of_levels();
  SecondaryView view = section();
  DatumSource source = level(kFirst, 12, {false, true});
  source.attributes_id = 620;
  const auto drawn = section_datums({source}, view, model);
  ASSERT_EQ(drawn.size(), 1u);
  DatumHead head;
  head.radius = 0.01;
  const auto label = [](std::int64_t param, double x, double y, std::int64_t flags) {
    HeadLabel l;
    l.param_id = param;
    l.origin = {x, y, 0};
    l.flags = flags;
    l.height = 0.0156;
    return l;
  };
  head.name = label(kDatumTextParameter, -0.0127, 0.003, 0x2902);              // right, bottom
  head.elevation = label(kLevelElevationParameter, -0.0121, -0.0041, 0x2302);  // right, top
  // The name's text type gives a font of 3/32 in: lettered at 1.411 times
  // that; the elevation's none, lettered at 0.89 times its label's height.
  head.name_font = 0.0078125;
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  ASSERT_TRUE(fonts);
  const fs::path pdf =
      fs::temp_directory_path() / ("dorvek_datum_head_" + std::to_string(::getpid()) + ".pdf");
  constexpr double kPoints = 864;  // a one-foot page
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), kPoints, kPoints);
  cairo_t* cr = cairo_create(surface);
  std::set<char32_t> unmapped;
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    painter.rectangle({0, 0}, {kPoints, kPoints}, sheet_paint::Rgba{255, 255, 255}, std::nullopt);
    paint_section_datums(painter, drawn, view, SheetToTarget{{0, 1}, kPoints},
                         {kPoints / 304.8, false}, unmapped, {{620, head}});
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  EXPECT_TRUE(unmapped.empty());
  // The head point: the level's end 2 where the crop cuts it, x = 10 ft
  // and 13 ft up at 1:50, about the view's origin at (0.5, 0.4).
  const double hx = 0.5 + 10 * 0.02, hy = 0.4 + 13 * 0.02;
  const std::string text = testing::command_output("pdftotext -bbox '" + pdf.native() + "' -");
  const auto box_of = [&](const std::string& word) -> std::optional<std::array<double, 4>> {
    const std::size_t end = text.find(">" + word + "</word>");
    if (end == std::string::npos) return std::nullopt;
    std::array<double, 4> b{};
    if (std::sscanf(text.c_str() + text.rfind("<word", end),
                    "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b[0], &b[1],
                    &b[2], &b[3]) != 4)
      return std::nullopt;
    return b;
  };
  const auto name = box_of("2"), elevation = box_of("3962");
  ASSERT_TRUE(name && elevation) << text;
  // Right-aligned on their anchors (within the glyphs' side bearings).
  EXPECT_NEAR((*name)[2] / kPoints, hx - 0.0127, 0.002);
  EXPECT_NEAR((*elevation)[2] / kPoints, hx - 0.0121, 0.002);
  // The name's letters smaller by the sizes' ratio.
  EXPECT_NEAR(((*name)[3] - (*name)[1]) / ((*elevation)[3] - (*elevation)[1]),
              0.0078125 * 1.411111 / (0.0156 * 0.89), 0.02);
  // Over and under the line (page y runs down).
  EXPECT_LT((*name)[3] / kPoints, 1 - hy);
  EXPECT_GT((*elevation)[1] / kPoints, 1 - hy);
  // The circle's centre 0.01 ft past the head point; its upper-left and
  // lower-right quarters inked, the others white.
  const auto grey = [&](double x_ft, double y_ft) {
    const std::string out = testing::command_output(
        "pdftoppm -gray -r 72 -x " + std::to_string(static_cast<int>(x_ft * kPoints)) + " -y " +
        std::to_string(static_cast<int>((1 - y_ft) * kPoints)) + " -W 1 -H 1 '" + pdf.native() +
        "'");
    return out.size() >= 12 && out.starts_with("P5") ? static_cast<unsigned char>(out.back()) : -1;
  };
  const double cx = hx + 0.01, q = 0.005;
  EXPECT_LT(grey(cx - q, hy + q), 100);
  EXPECT_LT(grey(cx + q, hy - q), 100);
  EXPECT_GT(grey(cx + q, hy + q), 200);
  EXPECT_GT(grey(cx - q, hy - q), 200);
  if (!::testing::Test::HasFailure()) fs::remove(pdf);
}

// ---- The sources read from a level's records and the view's extents.

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;

ArchiveValue xyz(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}

constexpr std::int64_t kView = 600, kExtents = 610, kLevelType = 620;

struct DatumRecords {
  quelmar::ClassTable classes;
  std::uint16_t plane = 0, ints = 0, rec = 0;
  std::map<std::int64_t, quelmar::DecodedRecord> records;

  // Level kFirst's plane at z = 12 over x, y in [−20, 20], its type
  // showing a head at end 1 only, and the view's extents giving `bits` as
  // the level's head overrides.
  // With the level's ends in the view, as stored: its free and bubble
  // ends there and of its own, the view looking along `towards` (away
  // from its viewer).
  struct Ends {
    double free, free_own, bubble, bubble_own;
    DatumPoint towards{0, 1, 0};
  };
  // And, with `leader`, the view's leader to the head at the level's
  // bubble end: its end, elbow and anchor.
  explicit DatumRecords(std::optional<std::int64_t> bits, std::optional<Ends> ends = {},
                        std::optional<std::array<DatumPoint, 3>> leader = {}) {
    quelmar::testing::TableBuilder b;
    plane = b.add("Plane", {});
    ints = b.add("ParamValueSetInt", {});
    rec = b.add("DatumPlaneRec", {});
    const std::uint16_t leader_tag = b.add("DatumLeader", {});
    classes = b.build();
    quelmar::DecodedRecord level;
    Object surface{
        plane,
        {named("m_origin", xyz(0, 0, 12)), named("m_xVec", xyz(1, 0, 0)),
         named("m_yVec", xyz(0, 1, 0)),
         named("m_Envelope",
               Object{0,
                      {named("m_corners", av::List{{av::List{{av::F64{-20}, av::F64{-20}}},
                                                    av::List{{av::F64{20}, av::F64{20}}}}})}})}};
    level.objects = {{std::nullopt, Object{0,
                                           {named("m_pSurface", av::Ptr{3, plane}),
                                            named("m_attrId", av::Int{kLevelType})}}},
                     {std::nullopt, surface}};
    level.pointer_targets = {{1}, {}};
    records[kFirst] = std::move(level);
    av::List params;
    for (const auto& [id, value] : {std::pair{-1008002, 1}, std::pair{-1008001, 0}})
      params.items.push_back(
          Object{0, {named("m_paramId", av::Int{id}), named("m_value", av::Int{value})}});
    quelmar::DecodedRecord type;
    type.objects = {{std::nullopt, Object{0, {}}},
                    {std::nullopt, Object{ints, {named("m_paramSet", params)}}}};
    type.pointer_targets = {{}, {}};
    records[kLevelType] = std::move(type);
    quelmar::DecodedRecord view;
    const DatumPoint towards = ends ? ends->towards : DatumPoint{0, 1, 0};
    view.objects = {
        {std::nullopt, Object{0,
                              {named("m_extentElemId", av::Int{kExtents}),
                               named("m_viewDir", xyz(-towards[0], -towards[1], -towards[2]))}}}};
    view.pointer_targets = {{}};
    records[kView] = std::move(view);
    if (!bits) return;
    quelmar::DecodedRecord extents;
    Object entry{0, {named("first", av::Int{kFirst}), named("second", av::Ptr{5, rec})}};
    extents.objects = {
        {std::nullopt, Object{0, {named("m_idExtents", av::List{{entry}})}}},
        {std::nullopt, Object{rec,
                              {named("m_endBubbleOverrides", av::Int{*bits}),
                               named("m_freeEnd", av::F64{ends ? ends->free : 0}),
                               named("m_freeEnd3d", av::F64{ends ? ends->free_own : 0}),
                               named("m_bubbleEnd", av::F64{ends ? ends->bubble : 0}),
                               named("m_bubbleEnd3d", av::F64{ends ? ends->bubble_own : 0})}}}};
    extents.pointer_targets = {{1}, {}};
    if (leader) {
      const auto point = [](const DatumPoint& p) { return xyz(p[0], p[1], p[2]); };
      extents.objects[1].object.fields.push_back(named("m_pLeader", av::Ptr{6, leader_tag}));
      extents.objects.push_back({std::nullopt, Object{leader_tag,
                                                      {named("m_end", point((*leader)[0])),
                                                       named("m_elbow", point((*leader)[1])),
                                                       named("m_anchor", point((*leader)[2]))}}});
      extents.pointer_targets = {{1}, {2}, {}};
    }
    records[kExtents] = std::move(extents);
  }
};

TEST(SectionDatumSources, TakeTheLevelsPlaneAndItsTypesHeadsUnlessTheViewOverridesThem) {
  Model model = model_of_levels();
  struct Case {
    const char* what;
    std::optional<std::int64_t> bits;  // the view's overrides of the level's heads
    std::array<bool, 2> heads;
  };
  for (const Case& c : {Case{"no extents of the view's own", std::nullopt, {true, false}},
                        Case{"both as the type says", 0, {true, false}},
                        Case{"end 1 hidden, end 2 shown", 0x02 | 0x04, {false, true}},
                        Case{"end 2 shown", 0x04, {true, true}}}) {
    const DatumRecords r(c.bits);
    const auto sources = section_datum_sources(model, r.records, r.classes, kView);
    // The ground level has no record and is left out; no grids.
    ASSERT_EQ(sources.size(), 1u) << c.what;
    const DatumSource& level = sources[0];
    EXPECT_TRUE(level.is_level);
    EXPECT_EQ(level.id, kFirst);
    EXPECT_EQ(level.attributes_id, kLevelType);
    EXPECT_EQ(level.stored_elevation_ft, 12);
    EXPECT_EQ(level.corners[2], (DatumPoint{20, 20, 12}));
    EXPECT_EQ(level.heads, c.heads) << c.what;
  }
  EXPECT_EQ(datum_type_ids(model, DatumRecords(std::nullopt).records),
            (std::set<std::int64_t>{kLevelType}));
  EXPECT_EQ(view_datum_extents_id(DatumRecords(std::nullopt).records, kView), kExtents);
}

// A 3D view shows a level only where it keeps an extent of its own for it
// and shows it; without any, or with its record of extents holding none,
// it shows none.
TEST(ThreeDViewDatums, ShowOnlyThoseTheViewKeepsAnExtentForAndShows) {
  const Model model = model_of_levels();
  struct Case {
    const char* what;
    std::function<void(DatumRecords&, ViewVisibility&)> change;
    bool shows;
  };
  const auto no_entries = [](DatumRecords& r, ViewVisibility&) {
    r.records.at(kExtents).objects.resize(1);
    r.records.at(kExtents).objects[0].object.fields = {named("m_idExtents", av::List{})};
    r.records.at(kExtents).pointer_targets = {{}};
  };
  const std::vector<Case> cases{
      {"an extent of the level's own", [](DatumRecords&, ViewVisibility&) {}, true},
      {"a record of extents holding none", no_entries, false},
      {"no record of extents named",
       [](DatumRecords& r, ViewVisibility&) {
         r.records.at(kView).objects[0].object.fields.erase(
             r.records.at(kView).objects[0].object.fields.begin());
       },
       false},
      {"the levels' category hidden",
       [](DatumRecords&, ViewVisibility& v) { v.excluded_categories.insert(kLevelsCategory); },
       false},
      {"the grids' category hidden",
       [](DatumRecords&, ViewVisibility& v) { v.excluded_categories.insert(kGridsCategory); },
       true},
      {"the level hidden",
       [](DatumRecords&, ViewVisibility& v) { v.hidden_elements.insert(kFirst); }, false},
      {"annotations off", [](DatumRecords&, ViewVisibility& v) { v.annotations_excluded = true; },
       false},
      // What the view keeps cannot be told: it may show them.
      {"its record of extents not read",
       [](DatumRecords& r, ViewVisibility&) { r.records.erase(kExtents); }, true},
      {"an extent of a datum the model does not know",
       [](DatumRecords& r, ViewVisibility& v) {
         v.excluded_categories.insert(kLevelsCategory);
         auto& list = r.records.at(kExtents).objects[0].object.fields[0].value;
         list.get_if<av::List>()->items[0].get_if<av::Obj>()->fields[0].value = av::Int{99};
       },
       true},
  };
  for (const Case& c : cases) {
    DatumRecords r(0);
    ViewVisibility shown;
    c.change(r, shown);
    EXPECT_EQ(three_d_view_shows_datums(model, r.records, r.classes, kView, shown), c.shows)
        << c.what;
  }
}

// A view moves a datum's ends along the line it makes there, measured
// from its viewer's right for a level: the free end from the lower end,
// the bubble end from the higher, each only where the view says it moved.
TEST(SectionDatumSources, TakeTheEndsTheViewMovesOffTheDatumsOwn) {
  const Model model = model_of_levels();
  struct Case {
    const char* what;
    std::int64_t bits;
    DatumRecords::Ends ends;
    bool facing_south;
    std::array<double, 2> x;  // view x of the drawn ends 1 and 2, the crop's [−10, 10]
  };
  for (const Case& c : {
           Case{"its own ends", 0, {-5, -20, 3, 20}, false, {-10, 10}},
           Case{"the free end moved in", 0x10, {-5, -20, 3, 20}, false, {-5, 10}},
           Case{"the bubble end moved in", 0x20, {-5, -20, 3, 20}, false, {-10, 3}},
           Case{"both moved", 0x30, {-5, -20, 3, 20}, false, {-5, 3}},
           // Its own ends not where its plane lies: the move is not trusted.
           Case{"measured elsewhere", 0x30, {-5, -19, 3, 20}, false, {-10, 10}},
           // Facing south the view's right runs west: the free end is the
           // level's east end (its end 2), moved 15 ft west to x = 5, which
           // the view sees 5 ft left of its origin.
           Case{"the free end moved, facing south", 0x10, {-5, -20, 3, 20}, true, {10, -5}},
       }) {
    DatumRecords::Ends ends = c.ends;
    if (c.facing_south) ends.towards = {0, -1, 0};
    const DatumRecords r(c.bits, ends);
    const auto sources = section_datum_sources(model, r.records, r.classes, kView);
    ASSERT_EQ(sources.size(), 1u) << c.what;
    SecondaryView view = section();
    if (c.facing_south) {
      view.horz_dir = {-1, 0, 0};
      view.depth_dir = {0, -1, 0};
    }
    const auto drawn = section_datums(sources, view, model);
    ASSERT_EQ(drawn.size(), 1u) << c.what;
    // End 1 is the level's west end (x = −20 in the model).
    EXPECT_NEAR(drawn[0].line[0][0], c.x[0] * 0.02, 1e-12) << c.what;
    EXPECT_NEAR(drawn[0].line[1][0], c.x[1] * 0.02, 1e-12) << c.what;
    EXPECT_EQ(drawn[0].head_points, drawn[0].line) << c.what;
  }
}

// The line a level's plane over x in [−20, 30] makes in a section looking
// north runs east; the view's own ends of the datum confirm it, reverse it
// or, lying elsewhere, leave it unknown.
TEST(DatumLineDirection, RunsAcrossThePlaneAsTheViewsOwnEndsSay) {
  const DatumRect plane{DatumPoint{-20, -5, 12}, DatumPoint{30, -5, 12}, DatumPoint{30, 5, 12},
                        DatumPoint{-20, 5, 12}};
  const DatumPoint up{0, 0, 1}, towards_viewer{0, -1, 0};
  struct Case {
    const char* what;
    std::optional<std::array<double, 2>> own;
    std::optional<DatumPoint> direction;
  };
  for (const Case& c : {Case{"none stored", std::nullopt, DatumPoint{1, 0, 0}},
                        Case{"as measured", std::array<double, 2>{-20, 30}, DatumPoint{1, 0, 0}},
                        Case{"the other way", std::array<double, 2>{-30, 20}, DatumPoint{-1, 0, 0}},
                        Case{"elsewhere", std::array<double, 2>{-20, 29}, std::nullopt}}) {
    const auto direction = datum_line_direction(up, towards_viewer, plane, c.own);
    ASSERT_EQ(direction.has_value(), c.direction.has_value()) << c.what;
    if (direction) {
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR((*direction)[k], (*c.direction)[k], 1e-12);
    }
  }
  // A plane facing the view makes no line in it.
  EXPECT_FALSE(datum_line_direction({0, 1, 0}, towards_viewer, plane, std::nullopt));
}

// A view's leader takes a head off its datum's end: drawn from the line's
// end by its elbow to the head, which stands at its anchor, moved with the
// level the editor raised.
TEST(SectionDatumSources, DrawTheLeaderAViewGivesAHead) {
  const Model model = model_of_levels();
  // End 2 shown (the type shows end 1 only); the level's east end is its
  // bubble end, the leader's elbow 2 ft up and its anchor 4 ft in.
  const DatumRecords r(
      0x04, DatumRecords::Ends{-20, -20, 20, 20},
      std::array<DatumPoint, 3>{DatumPoint{20, 0, 12}, DatumPoint{8, 0, 14}, DatumPoint{4, 0, 14}});
  const auto sources = section_datum_sources(model, r.records, r.classes, kView);
  ASSERT_EQ(sources.size(), 1u);
  ASSERT_TRUE(sources[0].leaders[1]);
  EXPECT_FALSE(sources[0].leaders[0]);
  SecondaryView view = section();
  const auto drawn = section_datums(sources, view, model);
  ASSERT_EQ(drawn.size(), 1u);
  const DatumDrawing& level = drawn[0];
  EXPECT_EQ(level.heads, (std::array<bool, 2>{true, true}));
  // The level was raised a foot: so are the leader's points.
  ASSERT_TRUE(level.elbows[1]);
  EXPECT_NEAR((*level.elbows[1])[0], 8 * 0.02, 1e-12);
  EXPECT_NEAR((*level.elbows[1])[1], 15 * 0.02, 1e-12);
  EXPECT_NEAR(level.head_points[1][0], 4 * 0.02, 1e-12);
  EXPECT_NEAR(level.head_points[1][1], 15 * 0.02, 1e-12);
  // The line itself runs to the crop's edge, the other head at its end.
  EXPECT_NEAR(level.line[1][0], 10 * 0.02, 1e-12);
  EXPECT_FALSE(level.elbows[0]);
  EXPECT_EQ(level.head_points[0], level.line[0]);

  // On a page, the leader's two segments meet at its elbow.
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  ASSERT_TRUE(fonts);
  const fs::path pdf =
      fs::temp_directory_path() / ("dorvek_datum_leader_" + std::to_string(::getpid()) + ".pdf");
  constexpr double kPoints = 864;  // a one-foot page
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), kPoints, kPoints);
  cairo_t* cr = cairo_create(surface);
  std::set<char32_t> unmapped;
  {
    sheet_paint::CairoSheetPainter painter(cr, *fonts);
    paint_section_datums(painter, drawn, view, SheetToTarget{{0, 1}, kPoints},
                         {kPoints / 304.8, false}, unmapped);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  const fs::path script = test_paths::source_dir() / "src/export/sheet_publish/pdf_line_points.py";
  std::istringstream points(
      testing::command_output("/usr/bin/python3 '" + script.native() + "' '" + pdf.native() + "'"));
  std::size_t count = 0, at_elbow = 0;
  ASSERT_TRUE(points >> count);
  // The elbow on the page: the view's origin at (0.5, 0.4) ft, y upwards.
  const double ex = (0.5 + 8 * 0.02) * kPoints, ey = (0.4 + 15 * 0.02) * kPoints;
  for (std::size_t i = 0; i < count; ++i) {
    double x = 0, y = 0;
    ASSERT_TRUE(points >> x >> y);
    at_elbow += std::abs(x - ex) < 0.01 && std::abs(y - ey) < 0.01;
  }
  EXPECT_EQ(at_elbow, 2u);
  if (!::testing::Test::HasFailure()) fs::remove(pdf);
}

}  // namespace
}  // namespace dorvek::native_sheet
