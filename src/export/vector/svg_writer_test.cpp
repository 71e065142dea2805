// The SVG view and sheet writers as an XML reader nobody here wrote (expat)
// reads them: the page size in millimetres, the lines of each kind as
// move-to/line-to pairs at the stated mapping, the drawing field's clip, and
// well-formed XML whatever a name holds. The scale text reader by a table.

#include "src/export/vector/svg_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <expat.h>
#include <gtest/gtest.h>

#include "src/export/vector/dxf_writer.hpp"
#include "src/export/vector/sheet_svg_writer.hpp"

namespace dorvek {
namespace {

struct SvgPath {
  std::string stroke_width;
  std::vector<std::array<double, 4>> lines;  // M x y L x y pairs
};

struct ParsedSvg {
  bool well_formed = false;
  std::string width, height, view_box;
  std::vector<SvgPath> paths;  // stroked paths outside defs
  std::vector<std::array<double, 4>> clip_rects;
  std::string character_data;  // every text node outside white space
  int depth_in_defs = 0;
  int depth_in_clip = 0;
};

std::string attribute(const XML_Char** attributes, std::string_view name) {
  for (int i = 0; attributes[i]; i += 2) {
    if (name == attributes[i]) return attributes[i + 1];
  }
  return {};
}

std::vector<std::array<double, 4>> move_line_pairs(const std::string& d) {
  std::vector<std::array<double, 4>> lines;
  std::istringstream in(d);
  std::string op;
  while (in >> op) {
    if (op != "M") continue;
    std::array<double, 4> line{};
    std::string l;
    if (in >> line[0] >> line[1] >> l >> line[2] >> line[3] && l == "L") lines.push_back(line);
  }
  return lines;
}

// A value of a style attribute ("fill:none;stroke-width:0.2;...").
std::string style_value(const std::string& style, std::string_view key) {
  std::istringstream in(style);
  std::string item;
  while (std::getline(in, item, ';')) {
    const std::size_t colon = item.find(':');
    if (colon != std::string::npos && item.substr(0, colon) == key) return item.substr(colon + 1);
  }
  return {};
}

// x, y, width, height around the numbers of a path of straight lines.
std::array<double, 4> path_box(const std::string& d) {
  std::istringstream in(d);
  std::string word;
  std::vector<double> numbers;
  while (in >> word) {
    if (word.size() > 1 || std::isdigit(static_cast<unsigned char>(word[0])))
      numbers.push_back(std::stod(word));
  }
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
    x0 = std::min(x0, numbers[i]), x1 = std::max(x1, numbers[i]);
    y0 = std::min(y0, numbers[i + 1]), y1 = std::max(y1, numbers[i + 1]);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

ParsedSvg parse_svg(const std::string& text) {
  ParsedSvg svg;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &svg);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<ParsedSvg*>(data);
        const std::string_view element = name;
        if (element == "svg") {
          s.width = attribute(attributes, "width");
          s.height = attribute(attributes, "height");
          s.view_box = attribute(attributes, "viewBox");
        }
        if (element == "defs" || element == "symbol") ++s.depth_in_defs;
        if (element == "clipPath") ++s.depth_in_clip;
        if (element == "rect" && s.depth_in_clip > 0) {
          s.clip_rects.push_back({std::stod(attribute(attributes, "x")),
                                  std::stod(attribute(attributes, "y")),
                                  std::stod(attribute(attributes, "width")),
                                  std::stod(attribute(attributes, "height"))});
        } else if (element == "path" && s.depth_in_clip > 0) {
          s.clip_rects.push_back(path_box(attribute(attributes, "d")));
        } else if (element == "path" && s.depth_in_defs == 0) {
          const std::string style = attribute(attributes, "style");
          const std::string width = style_value(style, "stroke-width");
          if (style_value(style, "fill") == "none" && !width.empty()) {
            s.paths.push_back({width, move_line_pairs(attribute(attributes, "d"))});
          }
        }
      },
      [](void* data, const XML_Char* name) {
        auto& s = *static_cast<ParsedSvg*>(data);
        const std::string_view element = name;
        if (element == "defs" || element == "symbol") --s.depth_in_defs;
        if (element == "clipPath") --s.depth_in_clip;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<ParsedSvg*>(data);
    for (int i = 0; i < length; ++i) {
      if (!std::isspace(static_cast<unsigned char>(text[i]))) s.character_data += text[i];
    }
  });
  svg.well_formed =
      XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return svg;
}

std::vector<std::array<double, 4>> all_lines(const ParsedSvg& svg, std::string_view width) {
  std::vector<std::array<double, 4>> lines;
  for (const SvgPath& path : svg.paths) {
    if (path.stroke_width == width) lines.insert(lines.end(), path.lines.begin(), path.lines.end());
  }
  return lines;
}

void expect_line(const std::array<double, 4>& got, const std::array<double, 4>& want) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1.0 / 256) << i;
}

TEST(SvgViewWriter, PageAndLinesAtOneToOneHundred) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const VectorSegment segments[] = {{.start = {0, 0}, .end = {1000, 0}},
                                    {.start = {nan, 0}, .end = {5, 5}},
                                    {.start = {0, 1000}, .end = {-inf, 5}, .cut = true},
                                    {.start = {0, 500}, .end = {1000, 500}, .cut = true},
                                    {.start = {0, 250}, .end = {500, 250}}};
  const VectorDrawing drawing{.segments = segments};
  EXPECT_EQ(count_non_finite_items(drawing), 2u);
  const ParsedSvg svg = parse_svg(write_svg(drawing));
  ASSERT_TRUE(svg.well_formed);
  // Bounds (0, 0, 1000, 1000) without the infinite end: 30 × 30 mm.
  EXPECT_EQ(svg.width, "30mm");
  EXPECT_EQ(svg.height, "30mm");
  EXPECT_EQ(svg.view_box, "0 0 30 30");
  const auto projection = all_lines(svg, "0.18");
  const auto cut = all_lines(svg, "0.5");
  ASSERT_EQ(projection.size(), 2u);
  ASSERT_EQ(cut.size(), 1u);
  expect_line(projection[0], {10, 20, 20, 20});
  expect_line(cut[0], {10, 15, 20, 15});
  expect_line(projection[1], {10, 17.5, 15, 17.5});
  // The three runs keep the list order: projection, cut, projection.
  ASSERT_EQ(svg.paths.size(), 3u);
  EXPECT_EQ(svg.paths[1].stroke_width, "0.5");

  // The DXF leaves the same two out and writes no number it cannot parse.
  const std::string dxf = export_lines_dxf(segments);
  EXPECT_EQ(dxf.find("nan"), std::string::npos);
  EXPECT_EQ(dxf.find("NaN"), std::string::npos);
  EXPECT_EQ(dxf.find("inf"), std::string::npos);
  EXPECT_NE(dxf.find("$HANDSEED\n5\n103\n"), std::string::npos);
}

// A view of many thousand lines is written in blocks: every line comes out
// once, in list order, at three decimals, with the detail lines after them,
// and the file agrees with its DXF about which lines were left out.
TEST(SvgViewWriter, ManyLinesKeepTheirOrderAcrossBlocks) {
  std::vector<VectorSegment> segments;
  for (int i = 0; i < 10000; ++i) {
    const double x = i * 7.25, y = (i % 13) * 100.0;
    segments.push_back({.start = {x, y}, .end = {x + 500, y + 0.123456}, .cut = (i / 3) % 2 == 1});
  }
  segments[5000].end[0] = std::numeric_limits<double>::quiet_NaN();
  const DetailLine details[] = {DetailLine{.a = {0, 0}, .b = {100, 100}}};
  const VectorDrawing drawing{.segments = segments, .detail_lines = details};
  const SvgViewMapping mapping = svg_view_mapping(drawing);
  const ParsedSvg svg = parse_svg(write_svg(drawing));
  ASSERT_TRUE(svg.well_formed);
  std::vector<std::array<double, 4>> lines;
  std::vector<std::string> widths;
  for (const SvgPath& path : svg.paths) {
    for (const auto& line : path.lines) {
      lines.push_back(line);
      widths.push_back(path.stroke_width);
    }
  }
  ASSERT_EQ(lines.size(), segments.size());  // 9999 segments and the detail line
  std::size_t k = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i == 5000) continue;
    const DrawingPoint a = mapping.map(segments[i].start), b = mapping.map(segments[i].end);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(lines[k][c], (std::array{a[0], a[1], b[0], b[1]})[c], 0.0005 + 1e-9) << i;
    }
    EXPECT_EQ(widths[k], segments[i].cut ? "0.5" : "0.18") << i;
    ++k;
  }
  EXPECT_EQ(widths.back(), "0.25");
}

TEST(SvgViewWriter, AnEmptyDrawingIsThePageAlone) {
  const ParsedSvg svg = parse_svg(write_svg(VectorDrawing{}));
  ASSERT_TRUE(svg.well_formed);
  EXPECT_EQ(svg.width, "20.01mm");
  EXPECT_EQ(svg.view_box, "0 0 20.01 20.01");
  EXPECT_TRUE(svg.paths.empty());
}

// Every reserved XML and DXF character, control characters, line feeds and
// bytes that are not UTF-8 in every kind of text: the document stays well
// formed and holds no text at all, since cairo writes glyph outlines.
TEST(SvgViewWriter, HostileTextsKeepTheXmlWellFormed) {
  const std::string hostile = std::string("a<b>&c\"d'e]]>f\x01g\x1f\th\r\ni\x7f j\xff\xfe k;0\n") +
                              std::string(1, '\0') + "z";
  const TextNote notes[] = {TextNote{.at = {0, 0}, .text = hostile}};
  const GridLine grids[] = {GridLine{.a = {0, 0}, .b = {0, 5000}, .label = hostile}};
  DimensionFigure figure;
  figure.segments = {{0, 0, 1000, 0}};
  figure.label = hostile;
  figure.label_at = {500, 0};
  const DimensionFigure figures[] = {figure};
  const VectorDrawing drawing{.dimensions = figures, .text_notes = notes, .grids = grids};
  const ParsedSvg view = parse_svg(write_svg(drawing));
  EXPECT_TRUE(view.well_formed);
  EXPECT_EQ(view.character_data, "");

  Model model;
  model.name = hostile;
  DrawingSheetOptions options;
  options.sheet_label = hostile;
  options.subtitle = hostile;
  options.tags = {SheetTag{.a = {0, 0}, .b = {100, 100}, .text = hostile}};
  options.elevation_marks = {SheetElevationMark{.at = {0, 0}, .text = hostile}};
  options.schedule = SheetSchedule{.category = hostile, .rows = {{hostile, 3}}};
  const ParsedSvg sheet = parse_svg(write_sheet_svg(model, hostile, hostile, drawing, options));
  EXPECT_TRUE(sheet.well_formed);
  EXPECT_EQ(sheet.character_data, "");
}

TEST(SheetSvgWriter, FieldClipAndScale) {
  // One cut line of 10 m at 1:100 is 100 mm on paper, centred on the field.
  // A detail line far beyond the field makes the clip matter (cairo writes
  // a clip only where it cuts something).
  const VectorSegment segments[] = {{.start = {0, 0}, .end = {10000, 0}, .cut = true},
                                    {.start = {0, 0}, .end = {0, 1000}}};
  const DetailLine details[] = {DetailLine{.a = {5000, 500}, .b = {1e6, 500}},
                                DetailLine{.a = {5000, 500}, .b = {-1e6 + 10000, 500}}};
  const VectorDrawing drawing{.segments = segments, .detail_lines = details};
  Model model;
  model.name = "Дом";
  struct Case {
    std::array<double, 2> paper;
    bool schedule;
    std::string width, view_box;
    std::array<double, 4> field;
  } cases[] = {
      {{420, 297}, false, "420mm", "0 0 420 297", {24, 10, 386, 225}},
      {{420, 297}, true, "420mm", "0 0 420 297", {24, 10, 251, 225}},
      {{100, 100}, false, "150mm", "0 0 150 150", {24, 10, 116, 78}},
  };
  for (const Case& c : cases) {
    DrawingSheetOptions options;
    options.paper_mm = c.paper;
    if (c.schedule) options.schedule = SheetSchedule{.category = "Стены", .rows = {{"Тип", 2}}};
    const ParsedSvg svg = parse_svg(write_sheet_svg(model, "План", "1 : 100", drawing, options));
    ASSERT_TRUE(svg.well_formed);
    EXPECT_EQ(svg.width, c.width);
    EXPECT_EQ(svg.view_box, c.view_box);
    // cairo narrows the clip to where it cuts: the detail line's width
    // across the whole field.
    ASSERT_FALSE(svg.clip_rects.empty());
    const auto& clip = svg.clip_rects[0];
    EXPECT_NEAR(clip[0], c.field[0], 1e-9);
    EXPECT_NEAR(clip[2], c.field[2], 1e-9);
    EXPECT_GE(clip[1], c.field[1]);
    EXPECT_LE(clip[1] + clip[3], c.field[1] + c.field[3]);
    const auto cut = all_lines(svg, "0.45");
    ASSERT_EQ(cut.size(), 1u);
    const double cx = 24 + c.field[2] / 2, cy = 10 + c.field[3] / 2;
    // Bounds centre (5000, 500) on the field's centre: the cut line runs
    // 50 mm either side, 5 mm below.
    expect_line(cut[0], {cx - 50, cy + 5, cx + 50, cy + 5});
    const auto projection = all_lines(svg, "0.2");
    ASSERT_EQ(projection.size(), 1u);
    expect_line(projection[0], {cx - 50, cy + 5, cx - 50, cy - 5});
  }
}

TEST(SheetSvgWriter, ScaleTexts) {
  struct Case {
    const char* text;
    std::optional<double> denominator;
  } cases[] = {
      {"1 : 100", 100}, {"1:100", 100},  {"М 1:50", 50},    {"1 :\u00a0 25 ", 25},
      {"2:100", {}},    {":100", {}},    {"1:abc", {}},     {"100", {}},
      {"1 : -5", -5},   {"1 : +20", 20}, {"1 : 1e3", 1000}, {"1:", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_scale_denominator(c.text), c.denominator) << c.text;
  EXPECT_TRUE(std::isinf(*parse_scale_denominator("1 : inf")));
  // 1 : 0, 1 : -5 and 2 : 100 fall back to the fit scale: 0.9 × 386 / 10000.
  const VectorSegment segments[] = {{.start = {0, 0}, .end = {10000, 0}}};
  const VectorDrawing drawing{.segments = segments};
  for (const char* text : {"1 : 0", "1 : -5", "2:100", "1 : NaN"}) {
    EXPECT_NEAR(sheet_layout(drawing, text, {}).scale, 0.9 * 386 / 10000, 1e-12) << text;
  }
  EXPECT_DOUBLE_EQ(sheet_layout(drawing, "1 : 50", {}).scale, 0.02);
}

// Writes a view and a sheet with every kind of item to DORVEK_SVG_SAMPLES
// (when set), for a person to look at; checks nothing itself.
TEST(SvgViewWriter, SamplesForAPerson) {
  const char* folder = std::getenv("DORVEK_SVG_SAMPLES");
  if (!folder) GTEST_SKIP() << "DORVEK_SVG_SAMPLES is not set";
  const VectorSegment segments[] = {{.start = {0, 0}, .end = {6000, 0}, .cut = true},
                                    {.start = {6000, 0}, .end = {6000, 4000}, .cut = true},
                                    {.start = {0, 200}, .end = {5800, 200}}};
  const DetailLine details[] = {DetailLine{.a = {500, 2000}, .b = {3000, 3500}}};
  DimensionFigure linear;
  linear.segments = {{0, 0, 0, -900}, {6000, 0, 6000, -900}, {0, -800, 6000, -800}};
  linear.label = "6000";
  linear.label_at = {3000, -800};
  DimensionFigure angular;
  angular.arc = DimensionArc{.centre = {6000, 0},
                           .radius = 1500,
                           .start_angle = std::numbers::pi / 2,
                           .sweep = std::numbers::pi / 2};
  angular.label = "90°";
  angular.label_at = {5000, 1000};
  const DimensionFigure figures[] = {linear, angular};
  const TextNote notes[] = {TextNote{.at = {500, 3000}, .text = "Кухня\nline two"}};
  const GridLine grids[] = {GridLine{.a = {0, -2000}, .b = {0, 5000}, .label = "А"}};
  const VectorDrawing drawing{.segments = segments,
                              .detail_lines = details,
                              .dimensions = figures,
                              .text_notes = notes,
                              .grids = grids};
  std::ofstream(std::string(folder) + "/view.svg") << write_svg(drawing);
  Model model;
  model.name = "Дом";
  DrawingSheetOptions options;
  options.schedule =
      SheetSchedule{.category = "Стены", .rows = {{"Стена 200", 4}, {"Стена 300", 2}}};
  options.tags = {SheetTag{.a = {3000, 0}, .b = {3500, 1200}, .text = "Стены"}};
  std::ofstream(std::string(folder) + "/sheet.svg")
      << write_sheet_svg(model, "План 1 этажа", "1 : 50", drawing, options);
}

}  // namespace
}  // namespace dorvek
