// The DXF text line by line for the fixed parts (header, handles, entity
// layout), and as ezdxf (a reader nobody here wrote) reads it: entities per
// layer, coordinates, one TEXT line per text line whatever control
// characters a text holds.

#include "src/export/vector/dxf_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

// Compared whole, so any change to the fixed framing shows here. No entity takes a handle, so
// $HANDSEED stays at the first one, 100, and ENTITIES is still opened and closed.
TEST(DxfWriter, AnEmptyDrawing) {
  EXPECT_EQ(write_dxf(VectorDrawing{}),
            "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n9\n$INSUNITS\n70\n4\n"
            "9\n$MEASUREMENT\n70\n1\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n"
            "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

TEST(DxfWriter, EntitiesHandlesAndNumbers) {
  const VectorSegment segments[] = {{.start = {1234.5, -0.25}, .end = {0, 1}, .cut = true},
                                    {.start = {0, 0}, .end = {1, 1}}};
  std::string text = export_lines_dxf(segments);
  // Two lines take handles 100 and 101; the seed is the next free one.
  EXPECT_NE(text.find("$HANDSEED\n5\n102\n"), std::string::npos);
  // After group code 5, the first 100 is the handle and the second is the group code that
  // announces AcDbEntity. The second line's handle follows directly, which fixes the order too.
  EXPECT_NE(text.find("0\nLINE\n5\n100\n100\nAcDbEntity\n8\nCUT\n100\nAcDbLine\n"
                      "10\n1234.500\n20\n-0.250\n30\n0\n11\n0.000\n21\n1.000\n31\n0\n"
                      "0\nLINE\n5\n101\n100\nAcDbEntity\n8\nPROJECTION\n"),
            std::string::npos)
      << text;

  DimensionFigure figure;
  // The arc runs from -90° through a sweep of 90° to 0°. The start is expected as 270, its
  // equivalent from 0 up to 360, and the end as 0.
  figure.arc = DimensionArc{.centre = {0, 0},
                          .radius = 500,
                          .start_angle = -std::numbers::pi / 2,
                          .sweep = std::numbers::pi / 2};
  // The tab must come out as one space, and the degree sign must pass through as UTF-8.
  figure.label = "90\t°";
  const DimensionFigure figures[] = {figure};
  const GridLine grids[] = {GridLine{.a = {0, 0}, .b = {0, 5000}, .label = "A"}};
  text = write_dxf(VectorDrawing{.dimensions = figures, .grids = grids});
  EXPECT_NE(text.find("100\nAcDbArc\n50\n270.000000\n51\n0.000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1\n90 °\n"), std::string::npos);
  // A centred grid label: both alignment points at the bubble's centre.
  EXPECT_NE(
      text.find("40\n150.0\n1\nA\n72\n1\n11\n0.000\n21\n5000.000\n31\n0\n100\nAcDbText\n73\n2\n"),
      std::string::npos)
      << text;
  // ARC, label TEXT, then the grid's LINE and two CIRCLE + TEXT pairs.
  EXPECT_NE(text.find("$HANDSEED\n5\n107\n"), std::string::npos);
}

// The fast three-decimal path writes what to_chars writes, halves and signs
// included, for values that are hard to round and many random ones; the
// segments are split across threads and keep their order and handles.
TEST(DxfWriter, CoordinatesAsCorrectlyRoundedAsToChars) {
  // Values near a rounding boundary, a negative zero, a negative that rounds to zero but keeps its
  // sign, and magnitudes from 1e-300 to 1e300. The last entry is the next double above 0.0005.
  std::vector<double> values = {0.0005, -0.0004,     1234.5,     2.0005, 1e13, -0.0,  0.0015,
                                1e-300, 123456.7895, -6091.2375, 0.1235, 9e15, 1e300, 5e-4 + 1e-19};
  // A fixed seed, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1e7, 1e7);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(spread(random));
    // An odd integer over 2000 lies on half a thousandth: 3 gives 0.0015, which binary can only
    // approximate, while 125 gives 0.0625, a true tie.
    values.push_back(std::round(spread(random)) / 2000);  // exact halves of a thousandth, nearly
  }
  std::vector<VectorSegment> segments;
  // Four values make one segment. The 14 listed and 40000 random ones give 10003 segments, and the
  // last two values go unused.
  for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
    segments.push_back(
        {.start = {values[i], values[i + 1]}, .end = {values[i + 2], values[i + 3]}});
  }
  const std::string text = export_lines_dxf(segments);
  // Starts past the header, and `at` only moves forward from here, so an entity out of order is
  // not found or shows the wrong numbers.
  std::size_t at = text.find("ENTITIES\n");
  std::size_t handle = 0x100;
  for (const VectorSegment& s : segments) {
    char hex[32];
    // Handles are upper-case hex without padding: the eleventh line, 0x100 + 10, is 10A.
    std::snprintf(hex, sizeof hex, "5\n%zX\n", handle++);
    at = text.find(hex, at);
    ASSERT_NE(at, std::string::npos) << hex;
    for (const auto& [code, value] : {std::pair{"\n10\n", s.start[0]},
                                      {"\n20\n", s.start[1]},
                                      {"\n11\n", s.end[0]},
                                      {"\n21\n", s.end[1]}}) {
      // Each pattern is four characters long with its line feeds, so + 4 lands on the value. If
      // the code is missing, npos + 4 wraps round to 3 and the comparison below fails on header
      // text.
      at = text.find(code, at) + 4;
      // 1e300 in fixed notation takes 301 digits, a point and three decimals, 305 characters.
      char expected[400];
      const auto [end, error] =
          std::to_chars(expected, expected + sizeof expected, value, std::chars_format::fixed, 3);
      const std::string want(expected, end);
      // The line feed is compared as well, so extra digits after a correct beginning fail.
      ASSERT_EQ(text.substr(at, want.size() + 1), want + "\n") << value;
    }
  }
}

// ezdxf reads every entity back on its layer with its coordinates, and
// every note line is one TEXT however many control characters it held.
TEST(DxfWriter, EzdxfReadsTheDrawing) {
  // A non-zero status means that Python or the module is missing; the test is then skipped, not
  // failed.
  if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  // The script prints four decimals, so 0.0004 read back as 0.0000 shows that the file holds only
  // three.
  const VectorSegment segments[] = {{.start = {0.0004, 1}, .end = {2, 3}, .cut = true},
                                    {.start = {-5, -6}, .end = {7, 8}}};
  const DetailLine details[] = {DetailLine{.a = {1, 1}, .b = {2, 2}}};
  // Five control characters and the space before "line" read back as six spaces. The empty middle
  // line writes no TEXT but keeps its place: "third" sits at 20 - 2 × 216 = -412. The byte 0xff is
  // not UTF-8 and is expected as U+FFFD.
  const TextNote notes[] = {
      TextNote{.at = {10, 20}, .text = "first \"<&>\" ;\x01\x0b\x0c\x1f\t line\r\n\r\nthird\xff"}};
  DimensionFigure figure;
  figure.segments = {{0, 0, 0, 100}, {1000, 0, 1000, 100}, {0, 80, 1000, 80}};
  figure.label = "1000";
  figure.label_at = {500, 80};
  const DimensionFigure figures[] = {figure};
  const GridLine grids[] = {GridLine{.a = {0, 0}, .b = {0, 5000}, .label = "Б<1>"}};
  const std::string text = write_dxf(VectorDrawing{.segments = segments,
                                                   .detail_lines = details,
                                                   .dimensions = figures,
                                                   .text_notes = notes,
                                                   .grids = grids});
  // The process id keeps test processes running at the same time off each other's files.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("dorvek_dxf_" + std::to_string(::getpid()) + ".dxf");
  EXPECT_TRUE(is_valid_utf8(text));
  // The temporary stream closes at the end of the statement, so the file is complete before Python
  // opens it.
  std::ofstream(file, std::ios::binary) << text;
  // repr makes stray control characters and outer spaces in a text visible in the output.
  const std::string script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "print(doc.dxfversion)\n"
      "for e in doc.modelspace():\n"
      "    d = e.dxf\n"
      "    if e.dxftype() == 'LINE': print(d.layer, 'LINE', '%.4f %.4f %.4f %.4f' % "
      "(d.start.x, d.start.y, d.end.x, d.end.y))\n"
      "    elif e.dxftype() == 'TEXT': print(d.layer, 'TEXT', repr(d.text), '%.1f %.1f' % "
      "(d.insert.x, d.insert.y))\n"
      "    else: print(d.layer, e.dxftype())\n";
  const std::filesystem::path script_file = file.string() + ".py";
  std::ofstream(script_file) << script;
  // Standard error joins the output, so a Python traceback appears in the failed comparison.
  const std::string command =
      "/usr/bin/python3 '" + script_file.string() + "' '" + file.string() + "' 2>&1";
  std::string printed;
  // If the pipe cannot be opened, `printed` stays empty and the comparison fails.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  std::filesystem::remove(script_file);
  EXPECT_EQ(printed,
            "AC1021\n"
            "CUT LINE 0.0000 1.0000 2.0000 3.0000\n"
            "PROJECTION LINE -5.0000 -6.0000 7.0000 8.0000\n"
            "DETAIL LINE 1.0000 1.0000 2.0000 2.0000\n"
            "DIMENSION LINE 0.0000 0.0000 0.0000 100.0000\n"
            "DIMENSION LINE 1000.0000 0.0000 1000.0000 100.0000\n"
            "DIMENSION LINE 0.0000 80.0000 1000.0000 80.0000\n"
            "DIMENSION TEXT '1000' 500.0 80.0\n"
            "TEXT TEXT 'first \"<&>\" ;      line' 10.0 20.0\n"
            "TEXT TEXT 'third\xef\xbf\xbd' 10.0 -412.0\n"
            "GRID LINE 0.0000 0.0000 0.0000 5000.0000\n"
            "GRID CIRCLE\n"
            "GRID TEXT 'Б<1>' 0.0 0.0\n"
            "GRID CIRCLE\n"
            "GRID TEXT 'Б<1>' 0.0 5000.0\n");
}

}  // namespace
}  // namespace dorvek
