/*
 * Feeds the mesh readers STL and OBJ bytes, most built in memory and some written by numpy-stl,
 * and compares triangle counts, skipped faces and enclosed volume with known values. The volume is
 * signed, so it checks corner order as well as positions. Bad input must come back as an error
 * whose text matches exactly, which is why the language is set before reading. One test carries a
 * mesh on through the summary text and the conversion into a model import, where millimetres
 * become feet.
 */
#include "src/model/mesh_import/mesh_file_reader.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/model/ifc_import/ifc_vec3.hpp"
#include "src/model/mesh_import/mesh_as_import.hpp"

namespace dorvek {
namespace {

using namespace ifc_vec;

// Text from a plain literal ends at its first zero byte, so this suits only samples that contain
// none.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Sums the signed tetrahedra between the origin and each triangle. This is the enclosed volume
// only for a closed mesh wound outwards; reversed winding gives the negative. For kTetra the three
// facets through the origin add 0 and the last adds 1/6.
double volume(const std::vector<IfcTriangle>& mesh) {
  double v = 0;
  for (const IfcTriangle& t : mesh) v += dot(t[0], cross(t[1], t[2])) / 6;
  return v;
}

// A binary STL of the given facets, written field by field as the format
// lays it out (little-endian floats, a 16-bit attribute after each).
std::vector<std::uint8_t> binary_stl(const std::vector<std::array<float, 9>>& facets,
                                     std::string_view header = "binary") {
  // The header is always 80 bytes, zero-filled past the text, because the facet count must start
  // at byte 80.
  std::vector<std::uint8_t> out(80, 0);
  std::memcpy(out.data(), header.data(), std::min<std::size_t>(header.size(), 80));
  // Appends the value's bytes as they lie in memory, so the output is little-endian only on a
  // little-endian machine.
  const auto put = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const auto count = static_cast<std::uint32_t>(facets.size());
  // Four facets give 80 + 4 + 4 * 50 = 284 bytes, the size a reader can check against this count.
  put(&count, 4);
  for (const auto& f : facets) {
    // With a zero normal, the corner order alone tells which way a facet faces.
    const float normal[3] = {0, 0, 0};
    put(normal, 12);
    put(f.data(), 36);
    const std::uint16_t attributes = 0;
    put(&attributes, 2);
  }
  return out;
}

// A unit tetrahedron (volume 1/6), wound outwards, in mm.
const std::vector<std::array<float, 9>> kTetra{{
    {0, 0, 0, 0, 1, 0, 1, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 1, 0, 1, 0},
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
}};

// Every kind of file the readers take, with the triangles, skipped faces
// and volume each must give.
TEST(MeshFileReader, StlAndObjFiles) {
  set_current_language(Language::Russian);
  std::string ascii = "solid t\n";
  for (const auto& f : kTetra) {
    ascii += "  facet normal 0 0 0\n    outer loop\n";
    // Vertex lines end in CR LF and all others in LF, so one file covers both endings.
    for (int k = 0; k < 3; ++k)
      ascii += "      vertex " + std::to_string(f[3 * k]) + " " + std::to_string(f[3 * k + 1]) +
               " " + std::to_string(f[3 * k + 2]) + "\r\n";
    ascii += "    endloop\n  endfacet\n";
  }
  ascii += "endsolid t\n";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* format;
    std::size_t triangles, skipped;
    // Signed, in cubic mm; 0 means the volume is not compared, as for the cases that keep a single
    // open triangle.
    double volume;
  };
  // In the cube, -8 -5 -6 -7 with eight vertices read so far mean corners 1 4 3 2, and six quads
  // split into 12 triangles. In the bad OBJ only "f 1 2 3" survives: 9 is past the four vertices,
  // "f 1 2" has two corners, vertex 4 has no numeric x, and index 0 is invalid because OBJ counts
  // from 1. That makes four skipped.
  const std::vector<Case> cases{
      {"binary STL", binary_stl(kTetra), "stl", 4, 0, 1.0 / 6},
      // Some writers begin a binary file with "solid" too: the size decides.
      {"binary STL whose header says solid", binary_stl(kTetra, "solid exported"), "stl", 4, 0,
       1.0 / 6},
      {"ASCII STL", bytes_of(ascii), "stl", 4, 0, 1.0 / 6},
      {"ASCII STL with a broken facet",
       bytes_of("solid x\nfacet\nvertex 0 0 0\nvertex 1 0 nan\n"
                "vertex 0 1 0\nendfacet\nfacet\nvertex 0 0 0\n"
                "vertex 1 0 0\nvertex 0 1 0\nendfacet\nendsolid\n"),
       "stl", 1, 1, 0},
      // A cube of quads, corners counted from the end, with texture and
      // normal indices that are not read.
      {"OBJ with quads and negative indices",
       bytes_of("# cube\nmtllib a.mtl\no cube\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nvt 0 0\nvn 0 0 1\n"
                "f -8/1/1 -5/1/1 -6/1/1 -7/1/1\nf 5//1 6//1 7//1 8//1\nf 1 2 6 5\n"
                "f 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"),
       "obj", 12, 0, 1},
      {"OBJ with bad faces",
       bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nv x 0 0\nf 1 2 3\nf 1 2 9\nf 1 2\nf 1 2 4\nf 0 1 2\n"),
       "obj", 1, 4, 0},
  };
  for (const Case& c : cases) {
    const auto mesh = read_mesh_file(c.bytes, c.format);
    ASSERT_TRUE(mesh) << c.what << ": " << mesh.error();
    EXPECT_EQ(mesh->triangles_mm.size(), c.triangles) << c.what;
    EXPECT_EQ(mesh->skipped_faces, c.skipped) << c.what;
    if (c.volume > 0) {
      EXPECT_NEAR(volume(mesh->triangles_mm), c.volume, 1e-6) << c.what;
    }
  }
}

// What is no mesh file, or a damaged one, is refused with its reason.
TEST(MeshFileReader, BadFilesAreRefusedWithTheReason) {
  set_current_language(Language::Russian);
  auto cut = binary_stl(kTetra);
  // The header still promises four facets, 284 bytes, but 277 remain.
  cut.resize(cut.size() - 7);
  // A solid that stops inside its first facet and one properly closed without facets get different
  // reasons. The "dae" row is refused for its format, though its bytes would be a valid OBJ
  // vertex.
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* format;
    std::string reason;
  } cases[] = {
      {{}, "stl", "Файл не похож на STL."},
      {bytes_of("PK\x03\x04 a zip"), "stl", "Файл не похож на STL."},
      {cut, "stl", "Файл STL повреждён: его размер не совпадает с числом граней в заголовке."},
      {bytes_of("solid x\nfacet normal 0 0 1\n outer loop\n vertex 0 0 0\n"), "stl",
       "Файл STL обрывается: нет ни одной полной грани."},
      {bytes_of("solid x\nendsolid x\n"), "stl", "В файле нет ни одного треугольника."},
      {bytes_of("\x89PNG\r\n\x1a\n"), "obj", "Файл не похож на OBJ."},
      {bytes_of("v 0 0 0\nv 1 0 0\n"), "obj", "В файле нет ни одного треугольника."},
      {bytes_of("v 0 0 0"), "dae", "Неподдерживаемый 3D-формат: .dae"},
  };
  for (const auto& c : cases) {
    const auto mesh = read_mesh_file(c.bytes, c.format);
    ASSERT_FALSE(mesh) << c.reason;
    EXPECT_EQ(mesh.error(), c.reason);
  }
}

// The import the model takes: one proxy element in feet named by the file.
TEST(MeshFileReader, AsAnImport) {
  set_current_language(Language::Russian);
  auto mesh = read_mesh_file(binary_stl(kTetra), "stl");
  ASSERT_TRUE(mesh);
  // The tetrahedron itself skips nothing; the count is set by hand so that the summary includes
  // its skipped part.
  mesh->skipped_faces = 2;
  // Must come before the conversion below, which moves the mesh away.
  EXPECT_EQ(mesh_import_summary_text(*mesh, "part.stl"),
            "Импорт 3D-модели «part.stl»: треугольников 4 · пропущено граней: 2");
  const IfcImportResult result = mesh_as_import(std::move(*mesh), "part.stl");
  ASSERT_EQ(result.elements.size(), 1u);
  EXPECT_EQ(result.elements[0].name, "part.stl");
  // A foot is 304.8 mm, so the volume shrinks by 304.8 cubed, from 1/6 to about 5.9e-9; the
  // tolerance has to be far smaller than that.
  EXPECT_NEAR(volume(result.elements[0].triangles), 1.0 / 6 / std::pow(304.8, 3), 1e-15);
}

// STL files written by numpy-stl (a library nobody here wrote), binary and
// ASCII, read to the volume numpy-stl itself computes. Skipped where
// python3-stl is not installed.
TEST(MeshFileReader, FilesWrittenByNumpyStl) {
  // The process id keeps test processes running at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dorvek_stl_peer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Off the origin, every face adds a non-zero term to the volume, so a flipped face anywhere
  // would change the sum.
  const std::string script = R"(
import sys, numpy as np
from stl import mesh, Mode
# A 2 x 3 x 4 mm box moved off the origin, as twelve outward triangles.
lo, hi = np.array([10., 20., 30.]), np.array([12., 23., 34.])
c = lambda x, y, z: [hi[0] if x else lo[0], hi[1] if y else lo[1], hi[2] if z else lo[2]]
quads = [((0,0,0),(0,1,0),(1,1,0),(1,0,0)), ((0,0,1),(1,0,1),(1,1,1),(0,1,1)),
         ((0,0,0),(1,0,0),(1,0,1),(0,0,1)), ((0,1,0),(0,1,1),(1,1,1),(1,1,0)),
         ((0,0,0),(0,0,1),(0,1,1),(0,1,0)), ((1,0,0),(1,1,0),(1,1,1),(1,0,1))]
m = mesh.Mesh(np.zeros(12, dtype=mesh.Mesh.dtype))
for k, q in enumerate(quads):
    m.vectors[2 * k] = [c(*q[0]), c(*q[1]), c(*q[2])]
    m.vectors[2 * k + 1] = [c(*q[0]), c(*q[2]), c(*q[3])]
m.save(sys.argv[1] + '/box_binary.stl', mode=Mode.BINARY)
m.save(sys.argv[1] + '/box_ascii.stl', mode=Mode.ASCII)
print(m.get_mass_properties()[0])
)";
  // The temporary stream closes at the end of this statement, so the script is fully on disk
  // before Python opens it.
  std::ofstream(dir / "write.py") << script;
  const std::string command =
      "/usr/bin/python3 '" + (dir / "write.py").string() + "' '" + dir.string() + "' 2>/dev/null";
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    // Waits for the script to end, so both STL files are complete before they are read. A failed
    // run leaves the text empty, which leads to the skip below.
    if (::pclose(pipe) != 0) printed.clear();
  }
  if (printed.empty()) {
    // The skip returns from the test at once, so the folder has to go first.
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3-stl (numpy-stl) is not installed";
  }
  const double theirs = std::stod(printed);
  // Checks the script's own box, 2 * 3 * 4 = 24, before its volume serves as the reference.
  EXPECT_NEAR(theirs, 24, 1e-6);
  for (const char* name : {"box_binary.stl", "box_ascii.stl"}) {
    std::ifstream in(dir / name, std::ios::binary);
    // Stream buffer iterators pass whitespace bytes through unchanged, which binary data needs.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto mesh = read_stl(bytes);
    ASSERT_TRUE(mesh) << name << ": " << mesh.error();
    EXPECT_EQ(mesh->triangles_mm.size(), 12u) << name;
    EXPECT_NEAR(volume(mesh->triangles_mm), theirs, 1e-4) << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
