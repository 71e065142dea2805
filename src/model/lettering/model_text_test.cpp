// Model lines and 3D text as a user places them: the letters' volume is the
// depth times the glyph area another font reader (fontTools, with shapely
// for the holes) finds in the same font file, for Latin and Cyrillic; each
// refusal with its reason and nothing added.

#include "src/model/lettering/model_text.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/lettering/lettering.hpp"

namespace dorvek {
namespace {

// Millimetres per foot: mesh positions and element bounds are held in feet, so each is multiplied
// by this before it is compared with a size in millimetres. The upper level's 10.0 becomes 3048.
constexpr double kMm = 304.8;

// The placing functions take a level's index, not its id: index 1 is the level with id 2 at 10
// feet. The geometry has to be set here because mesh_of reads the meshes through that pointer.
Model two_levels() {
  Model m;
  m.name = "Проект";
  m.levels = {{1, "Level 1", 0.0}, {2, "Level 2", 10.0}};
  m.catalog.geometry = std::make_shared<quelmar::ModelGeometry>();
  return m;
}

// Looks at the element's first part only. An unknown id or an element without parts throws from
// at() and fails the test. The reference points into the model, so take it after the last
// placement and do not keep it beyond the model.
const quelmar::GeometryMesh& mesh_of(const Model& m, ElementId id) {
  return m.catalog.geometry->meshes.at(m.elements.at(id).parts.at(0).mesh_index);
}

// The enclosed volume by the divergence theorem (mm³).
double volume_mm3(const quelmar::GeometryMesh& mesh) {
  // Sums the signed volumes of the tetrahedra between the origin and each triangle. The parts
  // outside the body cancel only when the mesh is closed and wound one way, and the sum is
  // positive only when the triangles face outward, so a mesh turned inside out fails the volume
  // checks too.
  double v = 0;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    double p[3][3];
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) p[c][k] = mesh.positions[3 * mesh.indices[t + c] + k] * kMm;
    // The determinant is six times the tetrahedron's volume: corners (1,0,0), (0,1,0) and (0,0,1)
    // give 1, hence a volume of 1/6.
    v += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
          p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
          p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
         6;
  }
  return v;
}

// The text's glyph area (mm² at `size` per em) as fontTools draws the
// outlines, each curve cut into 256 pieces, and shapely joins the contours
// by the even-odd rule; none when python3 or a module is missing.
std::optional<double> reference_area(const std::string& text, double size) {
  // The script adds up glyph areas without laying the letters out, since area does not depend on
  // position. Between two neighbouring control points of a quadratic curve it inserts their
  // midpoint as the implied point on the curve. The symmetric difference turns an inner contour
  // into a hole. The sum is in square font units, so the scale size / upem is squared: at 1000 per
  // em and 2000 units per em the factor is 0.25.
  const std::string script = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import RecordingPen
from shapely.geometry import Polygon
path, text, size = sys.argv[1], sys.argv[2], float(sys.argv[3])
font = TTFont(path)
glyphs, cmap, upem = font.getGlyphSet(), font.getBestCmap(), font['head'].unitsPerEm
N = 256
def cubic(p0, p1, p2, p3):
    out = []
    for k in range(1, N + 1):
        t = k / N; u = 1 - t
        out.append(tuple(u*u*u*a + 3*u*u*t*b + 3*u*t*t*c + t*t*t*d for a, b, c, d in zip(p0, p1, p2, p3)))
    return out
def quad(p0, p1, p2):
    return [tuple((1-k/N)**2*a + 2*(1-k/N)*(k/N)*b + (k/N)**2*c for a, b, c in zip(p0, p1, p2)) for k in range(1, N + 1)]
total = 0.0
for ch in text:
    if ch.isspace():
        continue
    pen = RecordingPen()
    glyphs[cmap[ord(ch)]].draw(pen)
    contours, cur = [], []
    for op, args in pen.value:
        if op == 'moveTo':
            cur = [args[0]]
        elif op == 'lineTo':
            cur.append(args[0])
        elif op == 'curveTo':
            cur += cubic(cur[-1], *args)
        elif op == 'qCurveTo':
            points = list(args)
            for k in range(len(points) - 1):
                end = points[k + 1] if k == len(points) - 2 else tuple((a + b) / 2 for a, b in zip(points[k], points[k + 1]))
                cur += quad(cur[-1], points[k], end)
        elif op in ('closePath', 'endPath'):
            if len(cur) >= 3:
                contours.append(cur)
            cur = []
    shape = None
    for c in contours:
        poly = Polygon(c)
        if not poly.is_valid:
            poly = poly.buffer(0)
        shape = poly if shape is None else shape.symmetric_difference(poly)
    if shape is not None:
        total += shape.area
print(repr(total * (size / upem) ** 2))
)PY";
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's script.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("dorvek_glyph_area_" + std::to_string(::getpid()) + ".py");
  // A script that cannot be written needs no branch of its own: python then finds no file, exits
  // with an error, and the status check below returns none.
  if (FILE* out = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), out);
    std::fclose(out);
  }
  // The quotes keep a text with spaces in one shell argument, so a text passed here must contain
  // no single quote. Python's error output is dropped because a missing module is an expected case
  // that leads to a skip.
  const std::string command = "/usr/bin/python3 '" + file.string() + "' '" + kModelTextFontPath +
                              "' '" + text + "' " + std::to_string(size) + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  char buffer[128] = {};
  const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  // Closing waits for python to end, so it comes before the script is removed, and it yields the
  // exit status.
  const int status = ::pclose(pipe);
  std::filesystem::remove(file);
  // Both signs are needed: a line must have been printed, and python must have ended without an
  // error.
  if (!read || status != 0) return std::nullopt;
  return std::stod(buffer);
}

TEST(ModelText, VolumeIsDepthTimesTheGlyphAreaOfAnotherFontReader) {
  set_current_language(Language::Russian);
  if (!std::filesystem::exists(kModelTextFontPath))
    GTEST_SKIP() << "no font " << kModelTextFontPath;
  for (const std::string text : {"Hello, World", "Привет, Дом Ёж"}) {
    SCOPED_TRACE(text);
    // The reference is taken at the same 1000 mm per em as the placement below; the two areas can
    // be compared only at equal size.
    const auto area = reference_area(text, 1000);
    if (!area) GTEST_SKIP() << "python3 with fontTools and shapely is needed";
    Model m = two_levels();
    // The blanks and the line break around the text must be trimmed, which the name check below
    // shows. Level index 1 puts the text at 3048 mm.
    const auto id = place_model_text(m, 1, {2000, -500}, "  " + text + "\n", 1000, 50);
    ASSERT_TRUE(id) << id.error();
    const Element& e = m.elements.at(*id);
    EXPECT_EQ(e.name, text);
    EXPECT_EQ(e.ifc, "IFCANNOTATION");
    // One percent is left for the two readers cutting curves into different numbers of pieces.
    EXPECT_NEAR(volume_mm3(mesh_of(m, *id)), 50 * *area, 0.01 * 50 * *area);
    // Flat on the upper level, up by the depth, starting at the point.
    EXPECT_NEAR(e.lo[2] * kMm, 3048, 1e-3);
    EXPECT_NEAR(e.hi[2] * kMm, 3048 + 50, 1e-3);
    // The first letter's outline need not begin exactly at the point, so 150 mm, 15% of the em, is
    // allowed.
    EXPECT_NEAR(e.lo[0] * kMm, 2000, 150);
  }
}

TEST(ModelText, RefusalsKeepTheModelAsItWas) {
  set_current_language(Language::Russian);
  if (!std::filesystem::exists(kModelTextFontPath))
    GTEST_SKIP() << "no font " << kModelTextFontPath;
  const std::string size_text = "Недопустимый размер или глубина текста.";
  const std::string missing = "В шрифте нет введённого символа.";
  // Comparisons with NaN are false, so a check for "below the minimum or above the maximum" would
  // let it pass; two of the cases below guard against that.
  const double nan = std::nan("");
  // The limits themselves are accepted and the values just outside are refused. White space is
  // trimmed at the ends only, so an inner tab counts as a character the font has to map.
  const struct {
    const char* what;
    std::string text;
    double size, depth;
    PlanPoint at;
    std::string refusal;  // empty: placed
  } cases[] = {
      {"smallest size and depth", "A", 10, 1, {0, 0}, ""},
      {"largest size and depth", "A", 10000, 1000, {0, 0}, ""},
      {"size below 10", "A", 9.99, 10, {0, 0}, size_text},
      {"size above 10000", "A", 10000.01, 10, {0, 0}, size_text},
      {"depth below 1", "A", 100, 0.99, {0, 0}, size_text},
      {"depth above 1000", "A", 100, 1000.01, {0, 0}, size_text},
      {"size that is no number", "A", nan, 10, {0, 0}, size_text},
      {"point that is no number", "A", 100, 10, {nan, 0}, size_text},
      {"no text", "", 100, 10, {0, 0}, "Введите текст модели."},
      {"only white space", " \t ", 100, 10, {0, 0}, "Введите текст модели."},
      {"an ideograph the font lacks", "漢", 100, 10, {0, 0}, missing},
      {"one missing character refuses the whole text", "Дом 漢", 100, 10, {0, 0}, missing},
      {"an inner tab the font does not map", "A\tB", 100, 10, {0, 0}, missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each case, so that an element from an earlier placement cannot upset the
    // check for an empty model.
    Model m = two_levels();
    const auto steps = m.history->undo.size();
    const auto placed = place_model_text(m, 0, c.at, c.text, c.size, c.depth);
    if (c.refusal.empty()) {
      ASSERT_TRUE(placed) << placed.error();
      // A successful placement is exactly one undo step, however many parts of the model it
      // touches.
      EXPECT_EQ(m.history->undo.size(), steps + 1);
      continue;
    }
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), c.refusal);
    EXPECT_TRUE(m.elements.empty());
    EXPECT_EQ(m.history->undo.size(), steps);
  }
}

// Ten thousand characters: the mesh grows by the same triangles per letter,
// nothing more.
TEST(ModelText, ALongTextGrowsLinearly) {
  set_current_language(Language::Russian);
  if (!std::filesystem::exists(kModelTextFontPath))
    GTEST_SKIP() << "no font " << kModelTextFontPath;
  Model m = two_levels();
  const auto one = place_model_text(m, 0, {0, 0}, "-", 100, 10);
  const auto many = place_model_text(m, 0, {0, 0}, std::string(10000, '-'), 100, 10);
  ASSERT_TRUE(one && many);
  // The counts must agree exactly: a dropped letter or an extra triangle anywhere in the long text
  // breaks the equality.
  EXPECT_EQ(mesh_of(m, *many).indices.size(), 10000 * mesh_of(m, *one).indices.size());
}

TEST(ModelLine, AOneMillimetreBarOnTheLevelOrNothing) {
  set_current_language(Language::Russian);
  Model m = two_levels();
  // Half of the 1e-6 mm limit is refused, while a line of exactly 1e-6 mm is accepted further
  // down.
  EXPECT_FALSE(place_model_line(m, 0, {0, 0}, {0, 0.0000005}));
  EXPECT_FALSE(place_model_line(m, 0, {std::nan(""), 0}, {1000, 0}));
  EXPECT_TRUE(m.elements.empty());
  ASSERT_TRUE(place_model_line(m, 0, {0, 0}, {0, 0.000001}));
  // A 3-4-5 triangle: the length is exactly 5000 mm, and the slanted direction shows that the
  // bar's width is measured across the line and not along an axis.
  const auto id = place_model_line(m, 1, {0, 0}, {3000, 4000});
  ASSERT_TRUE(id);
  const Element& e = m.elements.at(*id);
  EXPECT_EQ(e.name, "Линия модели");
  EXPECT_EQ(e.ifc, "IFCANNOTATION");
  EXPECT_EQ(m.custom_elements.back().colour, (std::array<std::uint8_t, 4>{50, 60, 67, 255}));
  // 1 mm in 32-bit feet three metres up is good to about 1e-4.
  EXPECT_NEAR(volume_mm3(mesh_of(m, *id)), 5000 * 1 * 1, 1);
  // The bar's underside lies on the level; a bar centred on it would start half a millimetre
  // lower.
  EXPECT_NEAR(e.lo[2] * kMm, 3048, 1e-3);
}

}  // namespace
}  // namespace dorvek
