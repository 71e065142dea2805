#include "src/model/dxf_import/dxf_reader.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

double total_length(const DxfDrawing& d) {
  double sum = 0;
  for (const auto& s : d.segments_mm) sum += std::hypot(s[1][0] - s[0][0], s[1][1] - s[0][1]);
  return sum;
}

// A drawing written by ezdxf (a library nobody here wrote) in metres: a
// line, a closed square polyline, a circle, a quarter arc and a text. The
// linework comes back in millimetres, arcs as chords of 1/32 of a turn, the
// text counted as left out. Skipped where python3-ezdxf is not installed.
TEST(DxfReader, ADrawingWrittenByEzdxf) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dorvek_dxf_peer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "write.py") << R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
doc.header['$INSUNITS'] = 6
msp = doc.modelspace()
msp.add_line((0, 0), (1, 0))
msp.add_lwpolyline([(0, 0), (2, 0), (2, 2), (0, 2)], close=True)
msp.add_circle((5, 5), 1)
msp.add_arc((10, 0), 1, 0, 90)
msp.add_text('A-101')
doc.saveas(sys.argv[1])
)";
  const std::string command = "/usr/bin/python3 '" + (dir / "write.py").string() + "' '" +
                              (dir / "plan.dxf").string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  std::ifstream in(dir / "plan.dxf", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove_all(dir);
  const auto drawing = read_dxf(bytes);
  ASSERT_TRUE(drawing) << drawing.error();
  EXPECT_EQ(drawing->segments_mm.size(), 1u + 4 + 32 + 8);
  EXPECT_EQ(drawing->skipped_entities, 1u);
  const double expected = 1000 + 8000 + 32 * 2000 * std::sin(std::numbers::pi / 32) +
                          8 * 2000 * std::sin(std::numbers::pi / 32);
  EXPECT_NEAR(total_length(*drawing), expected, 1e-6);
}

// What is not an ASCII DXF with linework is refused with the reason.
TEST(DxfReader, BadFilesAreRefusedWithTheReason) {
  set_current_language(Language::Russian);
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"", "Файл не похож на DXF (ASCII)."},
      {"AutoCAD Binary DXF\r\n\x1a", "Двоичный DXF не читается: сохраните чертёж как DXF ASCII."},
      {"<svg></svg>\n", "Файл не похож на DXF (ASCII)."},
      {"  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  1\nA\n  0\nENDSEC\n  0\nEOF\n",
       "В чертеже DXF нет линий, дуг или полилиний."},
      // A line whose coordinates do not read draws nothing.
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nx\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n",
       "В чертеже DXF нет линий, дуг или полилиний."},
  };
  for (const auto& c : cases) {
    const auto drawing = read_dxf(bytes_of(c.text));
    ASSERT_FALSE(drawing) << c.reason;
    EXPECT_EQ(drawing.error(), c.reason);
  }
  // Without $INSUNITS the numbers are millimetres; CRLF line ends read.
  const auto plain = read_dxf(
      bytes_of("0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\n0\r\n20\r\n0\r\n11\r\n3\r\n"
               "21\r\n4\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n"));
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_EQ(plain->segments_mm.size(), 1u);
  EXPECT_NEAR(total_length(*plain), 5, 1e-12);
}

}  // namespace
}  // namespace dorvek
