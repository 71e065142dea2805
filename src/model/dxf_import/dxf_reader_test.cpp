#include "src/model/dxf_import/dxf_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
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
// text as a label. Skipped where python3-ezdxf is not installed.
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
  EXPECT_EQ(drawing->skipped_entities, 0u);
  ASSERT_EQ(drawing->labels.size(), 1u);
  EXPECT_EQ(drawing->labels[0].text, "A-101");
  const double expected = 1000 + 8000 + 32 * 2000 * std::sin(std::numbers::pi / 32) +
                          8 * 2000 * std::sin(std::numbers::pi / 32);
  EXPECT_NEAR(total_length(*drawing), expected, 1e-6);
}

// Runs a python3 script with ezdxf; false where ezdxf is not installed.
bool run_ezdxf(const std::filesystem::path& dir, const std::string& script,
               const std::string& arguments) {
  std::ofstream(dir / "write.py") << script;
  const std::string command =
      "/usr/bin/python3 '" + (dir / "write.py").string() + "' " + arguments + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Old-style polylines (one side bulged), blocks placed scaled, turned,
// mirrored, inside another block and as a stretched array, an attribute, a
// text and a formatted MTEXT, written by ezdxf; ezdxf itself takes the
// placements apart and flattens every curve, and our linework must come to
// the same length and extent, and our labels to its texts at its places.
// (A block inside a turned block that is stretched unevenly is sheared,
// which ezdxf's placements cannot express: not compared.)
TEST(DxfReader, BlocksPolylinesAndTextsAsEzdxfTakesThemApart) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dorvek_dxf_blocks_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const bool written =
      run_ezdxf(dir, R"(
import sys, math, ezdxf
from ezdxf import path as ezpath
doc = ezdxf.new('R2010')
doc.header['$INSUNITS'] = 6
msp = doc.modelspace()
pl = msp.add_polyline2d([(0, 0), (4, 0), (4, 2), (0, 2)], close=True)
pl.vertices[1].dxf.bulge = 1.0
inner = doc.blocks.new('INNER', base_point=(1, 1))
inner.add_arc((1, 1), 0.5, 0, 180)
inner.add_line((1, 1), (2, 1))
door = doc.blocks.new('DOOR', base_point=(0, 0))
door.add_line((0, 0), (1, 0))
door.add_circle((0.5, 0.5), 0.25)
door.add_lwpolyline([(0, 0), (0, 1), (1, 1)])
door.add_blockref('INNER', (0, 2), dxfattribs={'rotation': 90})
door.add_attdef('TAG', (0, -0.5))
ref = msp.add_blockref('DOOR', (10, 5), dxfattribs={'xscale': 2, 'yscale': 2, 'rotation': 30})
ref.add_attrib('TAG', 'Д-1', (10, 4))
msp.add_blockref('DOOR', (20, 0), dxfattribs={'xscale': -1})
arr = msp.add_blockref('INNER', (30, 0), dxfattribs={'xscale': 1.5})
arr.dxf.column_count = 3
arr.dxf.row_count = 2
arr.dxf.column_spacing = 5
arr.dxf.row_spacing = 4
msp.add_text('План 1-го этажа', dxfattribs={'insert': (0, -3)})
msp.add_mtext('Первая строка\\PВторая {\\fArial|b1;строка}', dxfattribs={'insert': (0, -5)})
doc.saveas(sys.argv[1])

def explode(entities):
    for e in entities:
        if e.dxftype() == 'INSERT':
            for cell in (e.multi_insert() if e.mcount > 1 else [e]):
                yield from explode(cell.virtual_entities())
            for a in e.attribs:
                yield a
        else:
            yield e
doc = ezdxf.readfile(sys.argv[1])
length, labels, xs, ys = 0.0, [], [], []
for e in explode(doc.modelspace()):
    t = e.dxftype()
    if t in ('LINE', 'LWPOLYLINE', 'POLYLINE', 'ARC', 'CIRCLE', 'ELLIPSE'):
        pts = list(ezpath.make_path(e).flattening(0.0001))
        for a, b in zip(pts, pts[1:]):
            length += math.hypot(b.x - a.x, b.y - a.y)
        xs += [p.x for p in pts]; ys += [p.y for p in pts]
    elif t in ('TEXT', 'ATTRIB'):
        labels.append((e.dxf.text, e.dxf.insert[0], e.dxf.insert[1]))
    elif t == 'MTEXT':
        labels.append((e.plain_text(), e.dxf.insert[0], e.dxf.insert[1]))
with open(sys.argv[2], 'w') as out:
    print(f'{length * 1000:.6f}', file=out)
    print(f'{min(xs)*1000:.6f} {min(ys)*1000:.6f} {max(xs)*1000:.6f} {max(ys)*1000:.6f}', file=out)
    for text, x, y in labels:
        print(f'{x*1000:.6f} {y*1000:.6f} {text.replace(chr(10), "|")}', file=out)
)",
                "'" + (dir / "plan.dxf").string() + "' '" + (dir / "expected.txt").string() + "'");
  if (!written) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  std::ifstream in(dir / "plan.dxf", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::ifstream expected_file(dir / "expected.txt");
  double length = 0, min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  expected_file >> length >> min_x >> min_y >> max_x >> max_y;
  std::vector<DxfLabel> labels;
  std::string line;
  std::getline(expected_file, line);
  while (std::getline(expected_file, line)) {
    std::istringstream fields(line);
    DxfLabel label;
    fields >> label.at_mm[0] >> label.at_mm[1];
    fields.get();
    std::getline(fields, label.text);
    std::ranges::replace(label.text, '|', '\n');
    labels.push_back(label);
  }
  std::filesystem::remove_all(dir);
  ASSERT_EQ(labels.size(), 3u);

  const auto drawing = read_dxf(bytes);
  ASSERT_TRUE(drawing) << drawing.error();
  // Chords of 1/32 of a turn are a little shorter than the curves.
  EXPECT_NEAR(total_length(*drawing), length, length * 0.002);
  double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
  for (const auto& s : drawing->segments_mm)
    for (const auto& p : s) {
      lo_x = std::min(lo_x, p[0]);
      lo_y = std::min(lo_y, p[1]);
      hi_x = std::max(hi_x, p[0]);
      hi_y = std::max(hi_y, p[1]);
    }
  EXPECT_NEAR(lo_x, min_x, 10);
  EXPECT_NEAR(lo_y, min_y, 10);
  EXPECT_NEAR(hi_x, max_x, 10);
  EXPECT_NEAR(hi_y, max_y, 10);
  ASSERT_EQ(drawing->labels.size(), labels.size());
  for (const DxfLabel& want : labels) {
    const auto got = std::ranges::find(drawing->labels, want.text, &DxfLabel::text);
    ASSERT_NE(got, drawing->labels.end()) << want.text;
    EXPECT_NEAR(got->at_mm[0], want.at_mm[0], 1e-6) << want.text;
    EXPECT_NEAR(got->at_mm[1], want.at_mm[1], 1e-6) << want.text;
  }
  // The block's attribute template is not drawn, nor counted.
  EXPECT_EQ(drawing->skipped_entities, 0u);
}

// A DXF file of the given group code and value lines.
std::vector<std::uint8_t> dxf_of(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view l : lines) (text += l) += '\n';
  return bytes_of(text);
}

// Hand-written drawings for what ezdxf would not write: old-style
// polylines read vertex by vertex, placements of missing blocks, blocks
// that place themselves, paper space, text codes and old code pages.
TEST(DxfReader, OldStylePolylinesNestingAndTextsHandWritten) {
  set_current_language(Language::Russian);
  {
    // Three vertices, open, then a line after the SEQEND.
    const auto d = read_dxf(
        dxf_of({"0",  "SECTION", "2",      "ENTITIES", "0",    "POLYLINE", "66", "1",  "70",
                "0",  "0",       "VERTEX", "10",       "0",    "20",       "0",  "0",  "VERTEX",
                "10", "10",      "20",     "0",        "0",    "VERTEX",   "10", "10", "20",
                "5",  "0",       "SEQEND", "0",        "LINE", "10",       "0",  "20", "9",
                "11", "1",       "21",     "9",        "0",    "ENDSEC",   "0",  "EOF"}));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->segments_mm.size(), 3u);
    EXPECT_EQ(d->skipped_entities, 0u);
    EXPECT_NEAR(total_length(*d), 16, 1e-12);
  }
  {
    // A block placing itself ends at the nesting limit; a placement of a
    // block nobody defined is counted; a paper-space line is counted.
    const auto d = read_dxf(
        dxf_of({"0",  "SECTION", "2",  "BLOCKS", "0",  "BLOCK",  "2",  "LOOP",    "70", "0",
                "10", "0",       "20", "0",      "0",  "LINE",   "10", "0",       "20", "0",
                "11", "1",       "21", "0",      "0",  "INSERT", "2",  "loop",    "10", "0",
                "20", "1",       "0",  "ENDBLK", "0",  "ENDSEC", "0",  "SECTION", "2",  "ENTITIES",
                "0",  "INSERT",  "2",  "LOOP",   "10", "0",      "20", "0",       "0",  "INSERT",
                "2",  "NOWHERE", "10", "0",      "20", "0",      "0",  "LINE",    "67", "1",
                "10", "0",       "20", "0",      "11", "5",      "21", "0",       "0",  "ENDSEC",
                "0",  "EOF"}));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->segments_mm.size(), static_cast<std::size_t>(kMaxDxfBlockDepth));
    EXPECT_EQ(d->skipped_entities, 3u);
  }
  {
    // Arrays of arrays: 1000 x 1000 x 1000 placements stop at the budget,
    // quickly, with the rest counted.
    const auto d = read_dxf(
        dxf_of({"0",  "SECTION", "2",  "BLOCKS",   "0",  "BLOCK",  "2",  "A",      "0",  "LINE",
                "10", "0",       "20", "0",        "11", "1",      "21", "0",      "0",  "ENDBLK",
                "0",  "BLOCK",   "2",  "B",        "0",  "INSERT", "2",  "A",      "70", "1000",
                "44", "1",       "0",  "ENDBLK",   "0",  "BLOCK",  "2",  "C",      "0",  "INSERT",
                "2",  "B",       "71", "1000",     "45", "1",      "0",  "ENDBLK", "0",  "ENDSEC",
                "0",  "SECTION", "2",  "ENTITIES", "0",  "INSERT", "2",  "C",      "70", "1000",
                "44", "2000",    "0",  "ENDSEC",   "0",  "EOF"}));
    ASSERT_TRUE(d) << d.error();
    EXPECT_LE(d->segments_mm.size(), kMaxDxfSegments);
    EXPECT_GT(d->segments_mm.size(), 0u);
    EXPECT_GT(d->skipped_entities, 0u);
  }
  {
    // TEXT codes and \U+ escapes; an MTEXT of blanks is counted; bytes
    // in the drawing's code page (windows-1251 here) become UTF-8.
    const auto d = read_dxf(dxf_of({"0",  "SECTION",
                                    "2",  "HEADER",
                                    "9",  "$DWGCODEPAGE",
                                    "3",  "ANSI_1251",
                                    "0",  "ENDSEC",
                                    "0",  "SECTION",
                                    "2",  "ENTITIES",
                                    "0",  "TEXT",
                                    "10", "1",
                                    "20", "2",
                                    "1",  "\\U+0423\\U+0433\\U+043e\\U+043b 90%%d",
                                    "0",  "MTEXT",
                                    "10", "0",
                                    "20", "0",
                                    "1",  " \\P ",
                                    "0",  "TEXT",
                                    "10", "3",
                                    "20", "4",
                                    "1",  "\xcf\xeb\xe0\xed",
                                    "0",  "ENDSEC",
                                    "0",  "EOF"}));
    ASSERT_TRUE(d) << d.error();
    ASSERT_EQ(d->labels.size(), 2u);
    EXPECT_EQ(d->labels[0].text, "Угол 90°");
    EXPECT_EQ(d->labels[0].at_mm, (std::array<double, 2>{1, 2}));
    EXPECT_EQ(d->labels[1].text, "План");
    EXPECT_EQ(d->skipped_entities, 1u);
  }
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
       "В чертеже DXF нет линий, дуг, полилиний или текстов."},
      // A line whose coordinates do not read draws nothing.
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nx\n20\n0\n11\n1\n21\n0\n0\nENDSEC\n",
       "В чертеже DXF нет линий, дуг, полилиний или текстов."},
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
