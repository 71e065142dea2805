/*
 * Turns the bytes of an STL, OBJ, GLB or glTF file into a flat list of triangles, or into a
 * translated error text. read_mesh_file picks the reader by format name; STL and OBJ are parsed
 * here, while both glTF forms go to their own reader. Text formats are cut into lines and then
 * words, and binary STL is read at fixed offsets. STL and OBJ triangles pass through push_counted,
 * which tallies the dropped ones, and the mesh then leaves through finished_mesh, which refuses an
 * empty or oversized result. Their coordinates are kept as written, with no unit conversion.
 */
#include "src/model/mesh_import/mesh_file_reader.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "quelmar/base/endian.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/mesh_import/gltf_mesh_reader.hpp"

namespace dorvek {
namespace {

// The view borrows `bytes` and must not outlive them.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The carriage return counts as a space, so the last word of a CRLF line comes out without it.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The next word of `line` from `at` (spaces skipped), advancing `at` past it.
std::string_view next_word(std::string_view line, std::size_t& at) {
  while (at < line.size() && is_space(line[at])) ++at;
  const std::size_t start = at;
  while (at < line.size() && !is_space(line[at])) ++at;
  return line.substr(start, at - start);
}

// The whole word must be a number: "1.5mm" fails, and so does the empty word that next_word gives
// at the end of a line. from_chars accepts no leading plus, so it is stripped first. "inf" and
// "nan" do parse, which is why the ASCII STL reader also tests isfinite.
bool parse_double(std::string_view word, double& out) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
  return error == std::errc() && end == word.data() + word.size();
}

// Calls `line` for each line of the text (without its line feed).
template <typename F>
void for_each_line(std::string_view text, F&& line) {
  // A last line without a line feed is still delivered, and text ending in one gives no extra
  // empty line.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    line(text.substr(at, end - at));
    at = end + 1;
  }
}

// An unchanged size after the push means the triangle was dropped, and that is what gets counted.
void push_counted(ImportedMesh& mesh, const IfcVec3& a, const IfcVec3& b, const IfcVec3& c) {
  const std::size_t before = mesh.triangles_mm.size();
  push_nondegenerate_triangle(mesh.triangles_mm, a, b, c);
  if (mesh.triangles_mm.size() == before) ++mesh.skipped_faces;
}

float little_float(const std::uint8_t* p) { return std::bit_cast<float>(quelmar::load_u32le(p)); }

// Requires bytes.size() == 84 + 50 * count, which read_stl has checked; this bounds both the
// reserve and every read. The corners of facet 1, for example, start at 84 + 50 + 12 = 146.
std::expected<ImportedMesh, std::string> read_binary_stl(std::span<const std::uint8_t> bytes,
                                                         std::uint64_t count) {
  ImportedMesh mesh;
  mesh.triangles_mm.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t k = 0; k < count; ++k) {
    // 12 bytes of normal (recomputed from the winding), nine corners, two
    // bytes of attributes.
    const std::uint8_t* at = bytes.data() + 84 + 50 * k + 12;
    IfcVec3 p[3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) p[i][j] = little_float(at + 12 * i + 4 * j);
    push_counted(mesh, p[0], p[1], p[2]);
  }
  return finished_mesh(std::move(mesh));
}

std::expected<ImportedMesh, std::string> read_ascii_stl(std::string_view text) {
  ImportedMesh mesh;
  std::vector<IfcVec3> corners;  // of the facet being read
  bool bad = false;
  bool closed = false;  // an "endsolid" was met
  for_each_line(text, [&](std::string_view line) {
    std::size_t at = 0;
    const std::string_view word = next_word(line, at);
    if (word == "facet") {
      corners.clear();
      bad = false;
    } else if (word == "vertex") {
      IfcVec3 p{};
      for (double& c : p)
        if (!parse_double(next_word(line, at), c) || !std::isfinite(c)) bad = true;
      corners.push_back(p);
    } else if (word == "endfacet") {
      // An unreadable or non-finite coordinate, or a corner count other than three, costs this
      // facet alone; reading goes on.
      if (bad || corners.size() != 3)
        ++mesh.skipped_faces;
      else
        push_counted(mesh, corners[0], corners[1], corners[2]);
      corners.clear();
    } else if (word == "endsolid") {
      closed = true;
    }
  });
  // Text without "endsolid" is still accepted if it gave triangles. Closed text that gave none
  // goes on to finished_mesh and gets its message instead.
  if (!closed && mesh.triangles_mm.empty())
    return std::unexpected(std::string(tr("Файл STL обрывается: нет ни одной полной грани.")));
  return finished_mesh(std::move(mesh));
}

}  // namespace

std::expected<ImportedMesh, std::string> finished_mesh(ImportedMesh mesh) {
  if (mesh.triangles_mm.empty())
    return std::unexpected(std::string(tr("В файле нет ни одного треугольника.")));
  // A mesh of exactly the limit passes.
  if (mesh.triangles_mm.size() > kMaxImportedMeshTriangles)
    return std::unexpected(std::string(tr("В файле слишком много треугольников для импорта.")));
  return mesh;
}

std::expected<ImportedMesh, std::string> read_stl(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 84) {
    // Held in 64 bits so that the size below cannot wrap: a count of 100'000'000 asks for
    // 5'000'000'084 bytes, more than 32 bits hold.
    const std::uint64_t count = quelmar::load_u32le(bytes.data() + 80);
    // A binary file is exactly its header, its count and 50 bytes a facet;
    // some writers begin even those with "solid", so the size decides.
    if (bytes.size() == 84 + 50 * count) return read_binary_stl(bytes, count);
  }
  const std::string_view text = text_of(bytes);
  std::size_t at = 0;
  // The cut at 256 bytes keeps the word search short on data that has no spaces.
  if (next_word(text.substr(0, std::min<std::size_t>(text.size(), 256)), at) == "solid")
    return read_ascii_stl(text);
  if (bytes.size() >= 84)
    return std::unexpected(std::string(
        tr("Файл STL повреждён: его размер не совпадает с числом граней в заголовке.")));
  return std::unexpected(std::string(tr("Файл не похож на STL.")));
}

std::expected<ImportedMesh, std::string> read_obj(std::span<const std::uint8_t> bytes) {
  ImportedMesh mesh;
  std::vector<IfcVec3> vertices;
  std::vector<IfcVec3> polygon;
  bool any_statement = false;
  for_each_line(text_of(bytes), [&](std::string_view line) {
    // Past the limit the remaining lines are passed over, which bounds memory; finished_mesh then
    // refuses the mesh.
    if (mesh.triangles_mm.size() > kMaxImportedMeshTriangles) return;
    std::size_t at = 0;
    const std::string_view word = next_word(line, at);
    if (word == "v") {
      any_statement = true;
      IfcVec3 p{};
      // A vertex that does not read keeps its place (later indices count
      // it) as a corner no face can use.
      bool good = true;
      for (double& c : p) good = parse_double(next_word(line, at), c) && good;
      if (!good) p = {NAN, NAN, NAN};
      vertices.push_back(p);
    } else if (word == "f") {
      any_statement = true;
      polygon.clear();
      bool good = true;
      for (std::string_view corner = next_word(line, at); !corner.empty();
           corner = next_word(line, at)) {
        // "v", "v/vt", "v//vn" or "v/vt/vn": only the vertex counts.
        const std::string_view index = corner.substr(0, corner.find('/'));
        std::int64_t k = 0;
        const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), k);
        // Indices count from 1, or back from the newest vertex when negative, and are checked
        // against the vertices read so far. With n = 5, index 1 takes slot 0, -1 slot 4 and -5
        // slot 0, while 0, 6 and -6 are rejected.
        const auto n = static_cast<std::int64_t>(vertices.size());
        if (error != std::errc() || end != index.data() + index.size() || k == 0 || k > n ||
            k < -n) {
          good = false;
          break;
        }
        polygon.push_back(vertices[static_cast<std::size_t>(k > 0 ? k - 1 : n + k)]);
      }
      // A bad index drops the whole face and counts it once. In the fan below each triangle is
      // counted by itself: a quad gives corners 0, 1, 2 and 0, 2, 3.
      if (!good || polygon.size() < 3) {
        ++mesh.skipped_faces;
        return;
      }
      // A fan: OBJ faces are planar and convex as the format asks.
      for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
        push_counted(mesh, polygon[0], polygon[i], polygon[i + 1]);
    } else if (word == "vn" || word == "vt" || word == "vp" || word == "o" || word == "g" ||
               word == "s" || word == "usemtl" || word == "mtllib") {
      // These add nothing to the mesh but mark the text as OBJ, so a file without faces is
      // reported as having no triangles, not as being another format.
      any_statement = true;
    }
  });
  if (!any_statement) return std::unexpected(std::string(tr("Файл не похож на OBJ.")));
  return finished_mesh(std::move(mesh));
}

// `format` is matched exactly, in lower case and without a dot. `folder` matters only to the glTF
// readers, whose buffers may be separate files.
std::expected<ImportedMesh, std::string> read_mesh_file(std::span<const std::uint8_t> bytes,
                                                        std::string_view format,
                                                        const std::filesystem::path& folder) {
  if (format == "stl") return read_stl(bytes);
  if (format == "obj") return read_obj(bytes);
  if (format == "glb") return read_glb(bytes, folder);
  if (format == "gltf") return read_gltf_text(bytes, folder);
  return std::unexpected(tr_format("Неподдерживаемый 3D-формат: .{0}", format));
}

}  // namespace dorvek
