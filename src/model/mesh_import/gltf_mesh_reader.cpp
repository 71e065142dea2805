/*
 * Turns a glTF 2.0 document into one flat list of triangles in millimetres, Z up. A GLB container
 * is first split into its JSON and binary chunks, while a .gltf text is taken as JSON directly;
 * both then go through `read_document`. That parses the JSON, finds bytes for each buffer in
 * document order, and has `Reader` walk the chosen scene, multiplying node matrices on the way
 * down and appending triangles at each mesh. A broken container, JSON or buffer ends the import
 * with a message, whereas a primitive or triangle that cannot be used is counted in
 * `skipped_faces` and the rest goes on.
 */
#include "src/model/mesh_import/gltf_mesh_reader.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/file_bytes.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"
#include "src/model/mesh_import/gltf_accessor.hpp"

namespace dorvek {
namespace {

using json::JsonArray;
using json::JsonValue;
using Matrix = std::array<double, 16>;  // column-major, as glTF writes it

constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A missing member, or one that is not an array, reads as a shared empty array, so callers loop
// over the result or test its size without a null check. The reference otherwise points into the
// document and lives as long as it does.
const JsonArray& array_member(const JsonValue& object, std::string_view key) {
  static const JsonArray kNone;
  const JsonValue* member = object.find(key);
  const JsonArray* array = member ? member->as_array() : nullptr;
  return array ? *array : kNone;
}

// Takes a null pointer as well, so that the result of `find` can be passed straight in.
std::optional<std::uint64_t> whole(const JsonValue* v) {
  const std::uint64_t* n = v ? v->as_u64() : nullptr;
  return n ? std::optional(*n) : std::nullopt;
}

// Element (row r, column c) sits at c * 4 + r. The product applies `b` to a point first and `a`
// second, so a parent's matrix goes on the left.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
  return out;
}

// A node's own transform: its matrix, or its translation, rotation
// (a unit quaternion x, y, z, w) and scale; numbers that do not read leave
// the identity's.
Matrix node_matrix(const JsonValue& node) {
  // `fallback` is a copy that the numbers overwrite in place. An array of another length than `n`
  // is not read at all and gives the fallback whole.
  const auto numbers = [&](std::string_view key, std::size_t n, std::array<double, 16> fallback) {
    const JsonArray& a = array_member(node, key);
    if (a.size() != n) return fallback;
    for (std::size_t k = 0; k < n; ++k)
      if (!a[k].to_double(fallback[k]) || !std::isfinite(fallback[k])) return fallback;
    return fallback;
  };
  // A `matrix` member wins over the three separate parts, even when it does not have 16 elements:
  // the node then gets the identity.
  if (node.find("matrix")) return numbers("matrix", 16, kIdentity);
  const auto t = numbers("translation", 3, {0, 0, 0});
  const auto q = numbers("rotation", 4, {0, 0, 0, 1});
  const auto s = numbers("scale", 3, {1, 1, 1});
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // The rotation written out column by column, with the translation as the fourth. For a quarter
  // turn about Z, q = (0, 0, 0.7071, 0.7071), the first column becomes (0, 1, 0): X turns to Y.
  Matrix m{1 - 2 * (y * y + z * z),
           2 * (x * y + z * w),
           2 * (x * z - y * w),
           0,
           2 * (x * y - z * w),
           1 - 2 * (x * x + z * z),
           2 * (y * z + x * w),
           0,
           2 * (x * z + y * w),
           2 * (y * z - x * w),
           1 - 2 * (x * x + y * y),
           0,
           t[0],
           t[1],
           t[2],
           1};
  // Scaling the columns rather than the rows makes the scale act before the rotation. The
  // translation column is left out, so a node's scale does not move its own origin.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[c * 4 + r] *= s[c];
  return m;
}

// State of one walk over a document. `buffers` has one entry per buffer of the document, in the
// same order, because accessors reach them by index; the entries are borrowed, so their bytes must
// outlive the walk. `visits` is never reset between root nodes.
struct Reader {
  const JsonValue& document;
  std::vector<std::span<const std::uint8_t>> buffers;
  ImportedMesh mesh;
  std::uint64_t visits = 0;

  // The accessor's elements as numbers, or nothing when it is not of the
  // `components`-wide type asked for or does not fit its buffer.
  std::optional<std::vector<double>> read_accessor(std::uint64_t index, std::size_t components,
                                                   bool indices) const {
    const JsonArray& accessors = array_member(document, "accessors");
    const auto view =
        gltf_accessor_view(accessors, array_member(document, "bufferViews"), buffers, index);
    if (!view) return std::nullopt;
    // Indexing is in range here because `gltf_accessor_view` gives nothing for an index past the
    // array.
    const JsonValue* type = accessors[index].find("type");
    const std::string* type_name = type ? type->as_string() : nullptr;
    if (!type_name || *type_name != (components == 3 ? "VEC3" : "SCALAR")) return std::nullopt;
    // A size left at 0 means a component type that does not suit the use: positions must be
    // floats, indices one of the three unsigned types.
    std::size_t size = 0;
    if (!indices && view->component_type == 5126) size = 4;  // float
    if (indices && view->component_type == 5121) size = 1;   // unsigned byte
    if (indices && view->component_type == 5123) size = 2;   // unsigned short
    if (indices && view->component_type == 5125) size = 4;   // unsigned int
    if (size == 0 || view->count > kMaxImportedMeshTriangles * 3) return std::nullopt;
    const std::uint64_t element = size * components;
    // Without a stride the elements are packed: 12 bytes apart for three floats, 2 for a short
    // index.
    const std::uint64_t stride = view->byte_stride.value_or(element);
    // A stride below the element's size would make neighbours overlap. A count of 0 must be turned
    // away before `count - 1` is computed, since that would wrap around.
    if (stride < element || view->count == 0) return std::nullopt;
    if ((view->count - 1) * stride + element > view->bytes.size()) return std::nullopt;
    // Doubles hold every 32-bit unsigned integer exactly, so indices and coordinates can share
    // this one return type.
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(view->count) * components);
    for (std::uint64_t k = 0; k < view->count; ++k)
      for (std::size_t c = 0; c < components; ++c) {
        const std::uint8_t* p = view->bytes.data() + k * stride + c * size;
        if (size == 1) {
          out.push_back(p[0]);
        } else if (size == 2) {
          out.push_back(quelmar::load_u16le(p));
        } else if (indices) {
          out.push_back(quelmar::load_u32le(p));
        } else {
          out.push_back(std::bit_cast<float>(quelmar::load_u32le(p)));
        }
      }
    return out;
  }

  void primitive(const JsonValue& p, const Matrix& m) {
    const auto mode = whole(p.find("mode")).value_or(4);
    const JsonValue* attributes = p.find("attributes");
    const auto position = whole(attributes ? attributes->find("POSITION") : nullptr);
    const auto points = position ? read_accessor(*position, 3, false) : std::nullopt;
    // A missing mode means 4, triangles. Strips, fans, lines and points are not converted: the
    // whole primitive counts as one skipped face, however many triangles it would have given.
    if (mode != 4 || !points) {
      ++mesh.skipped_faces;
      return;
    }
    const std::size_t n = points->size() / 3;
    std::vector<double> order;
    if (const auto index = whole(p.find("indices"))) {
      auto read = read_accessor(*index, 1, true);
      if (!read) {
        ++mesh.skipped_faces;
        return;
      }
      order = std::move(*read);
    } else {
      // Without indices the vertices are taken in stored order, three to a triangle.
      for (std::size_t k = 0; k < n; ++k) order.push_back(static_cast<double>(k));
    }
    // Applies the node's matrix, then changes axes and units: the world point (1, 2, 3) in metres
    // becomes (1000, -3000, 2000). It does not check `k`, so the caller must compare it with `n`
    // first.
    const auto corner = [&](double k) {
      const std::size_t i = static_cast<std::size_t>(k);
      const double x = (*points)[3 * i], y = (*points)[3 * i + 1], z = (*points)[3 * i + 2];
      const double wx = m[0] * x + m[4] * y + m[8] * z + m[12];
      const double wy = m[1] * x + m[5] * y + m[9] * z + m[13];
      const double wz = m[2] * x + m[6] * y + m[10] * z + m[14];
      return IfcVec3{wx * 1000, -wz * 1000, wy * 1000};  // Y up in metres to Z up in mm
    };
    // One or two indices left over at the end are dropped without being counted: 7 indices give
    // two triangles. Writing the test as `k + 2 < size` keeps it right for an empty list, where
    // `size - 2` would wrap.
    for (std::size_t k = 0; k + 2 < order.size(); k += 3) {
      if (order[k] >= n || order[k + 1] >= n || order[k + 2] >= n) {
        ++mesh.skipped_faces;
        continue;
      }
      // The test is `>`, so the list can pass the cap by what one push adds before it stops
      // growing. Triangles left out from here on do not count as skipped.
      if (mesh.triangles_mm.size() > kMaxImportedMeshTriangles) return;
      // The helper may add nothing for a degenerate triangle; comparing the sizes is how that is
      // noticed and counted.
      const std::size_t before = mesh.triangles_mm.size();
      push_nondegenerate_triangle(mesh.triangles_mm, corner(order[k]), corner(order[k + 1]),
                                  corner(order[k + 2]));
      if (mesh.triangles_mm.size() == before) ++mesh.skipped_faces;
    }
  }

  // Runs once for each placement, so a mesh used by three nodes adds its triangles three times,
  // each under its own matrix. An index past the array is passed over without counting.
  void place_mesh(std::uint64_t index, const Matrix& m) {
    const JsonArray& meshes = array_member(document, "meshes");
    if (index >= meshes.size()) return;
    for (const JsonValue& p : array_member(meshes[index], "primitives")) primitive(p, m);
  }

  // A node may be met again through several parents (or itself), which
  // can double the visits at every level: they are bounded by the depth and
  // their total as well as by the triangle cap that `primitive` keeps.
  void node(std::uint64_t index, const Matrix& parent, unsigned depth) {
    const JsonArray& nodes = array_member(document, "nodes");
    // The order matters: the index is checked before `nodes[index]` is used, and `visits` goes up
    // only for a node that exists and is within the depth. Roots have depth 0, and a node at
    // exactly `kMaxGltfNodeDepth` is still read.
    if (index >= nodes.size() || depth > kMaxGltfNodeDepth || ++visits > kMaxGltfNodeVisits ||
        mesh.triangles_mm.size() > kMaxImportedMeshTriangles)
      return;
    const Matrix m = multiply(parent, node_matrix(nodes[index]));
    if (const auto mesh_index = whole(nodes[index].find("mesh"))) place_mesh(*mesh_index, m);
    for (const JsonValue& child : array_member(nodes[index], "children"))
      if (const auto c = whole(&child)) node(*c, m, depth + 1);
  }

  void scene() {
    const JsonArray& scenes = array_member(document, "scenes");
    const std::uint64_t chosen = whole(document.find("scene")).value_or(0);
    // With no such scene there is no root to start from, so each mesh is placed once as stored and
    // the node transforms are not used.
    if (chosen >= scenes.size()) {
      const JsonArray& meshes = array_member(document, "meshes");
      for (std::uint64_t k = 0; k < meshes.size(); ++k) place_mesh(k, kIdentity);
      return;
    }
    for (const JsonValue& n : array_member(scenes[chosen], "nodes"))
      if (const auto k = whole(&n)) node(*k, kIdentity, 0);
  }
};

// Decodes a base64 data URI; nothing when the header before the comma lacks the scheme or
// `;base64`, or when a character outside the alphabet, such as a space or '%', turns up.
std::optional<std::vector<std::uint8_t>> base64_data(std::string_view uri) {
  const std::size_t comma = uri.find(',');
  if (!uri.starts_with("data:") || comma == std::string_view::npos ||
      uri.substr(0, comma).find(";base64") == std::string_view::npos)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : uri.substr(comma + 1)) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (c == '=') break;
    if (v < 0) return std::nullopt;
    // Each character adds 6 bits, and a byte leaves once 8 are held. For "TWFu", T is 19 and W is
    // 22: bits = 19 * 64 + 22 = 1238 with 12 held, and 1238 >> 4 = 77, the letter M, leaving 4
    // bits. At most 12 held bits matter, so older ones shifted out of the top do no harm.
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held & 0xFF));
    }
  }
  // Fewer than 8 bits left over are padding and are dropped.
  return out;
}

// A URI's percent escapes decoded; none when one is broken or gives a NUL.
std::optional<std::string> percent_decoded(std::string_view uri) {
  std::string out;
  for (std::size_t k = 0; k < uri.size(); ++k) {
    if (uri[k] != '%') {
      out += uri[k];
      continue;
    }
    unsigned value = 0;
    // Both digits must be there and be hexadecimal: "a%2" is too short, and "%2g" stops the parse
    // after one digit. A NUL would cut the name short wherever it is used as a C string.
    if (k + 2 >= uri.size() ||
        std::from_chars(uri.data() + k + 1, uri.data() + k + 3, value, 16).ptr !=
            uri.data() + k + 3 ||
        value == 0)
      return std::nullopt;
    out += static_cast<char>(value);
    k += 2;
  }
  return out;
}

// `inner` is `outer` or lies below it (both canonical).
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Compares whole path components, not text, so "/a/bc/x" is not taken to lie within "/a/b"
  // although the strings begin alike.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

// The buffer file a relative URI names in the document's folder, whole up
// to the length the document gives it; or why it cannot be read.
std::expected<std::vector<std::uint8_t>, std::string> buffer_file(
    const std::filesystem::path& folder, std::string_view uri, std::uint64_t length,
    std::uint64_t& files_bytes) {
  const auto refused = [](std::string text) { return std::unexpected(std::move(text)); };
  const std::optional<std::string> decoded = percent_decoded(uri);
  // A scheme ("http:", "file:") or a drive ("C:") comes before any slash.
  const std::size_t colon = decoded ? decoded->find(':') : std::string::npos;
  if (!decoded || decoded->empty() || decoded->front() == '/' || decoded->front() == '\\' ||
      (colon != std::string::npos && colon < decoded->find_first_of("/\\")))
    return refused(tr_format(
        "Буфер glTF «{0}» задан не путём рядом с файлом: такие ссылки не читаются.", uri));
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return refused(tr_format("Буфер glTF «{0}» не найден рядом с файлом.", uri));
  // `canonical` resolves ".." and symbolic links and fails for a missing file. Both paths must be
  // resolved before they are compared, or a link inside the folder could lead out of it unnoticed.
  const std::filesystem::path file =
      std::filesystem::canonical(root / std::filesystem::path(*decoded), error);
  if (error) return refused(tr_format("Буфер glTF «{0}» не найден рядом с файлом.", uri));
  if (!lies_within(file, root))
    return refused(
        tr_format("Буфер glTF «{0}» лежит вне папки файла: такие ссылки не читаются.", uri));
  const std::uint64_t size = std::filesystem::file_size(file, error);
  if (error) return refused(tr_format("Буфер glTF «{0}» не найден рядом с файлом.", uri));
  // Checked before reading, so an oversized file costs no memory. `files_bytes` is the caller's
  // running total for the document; a file named by two buffers is read and counted twice.
  if (size > kMaxGltfBufferFileBytes || files_bytes + size > kMaxGltfBufferFilesBytes)
    return refused(tr_format(
        "Буфер glTF «{0}» больше, чем читается за один раз (1 ГБ на файл, 2 ГБ на все файлы).",
        uri));
  // A longer file is accepted and kept whole. A buffer without a `byteLength` arrives here with 0,
  // which no file falls short of.
  if (size < length)
    return refused(tr_format("Буфер glTF «{0}» короче, чем сказано в описании.", uri));
  const auto on_demand = quelmar::read_file_on_demand(file.string(), kMaxGltfBufferFileBytes);
  auto bytes =
      on_demand ? on_demand->copy()
                : quelmar::RvtResult<std::vector<std::uint8_t>>(std::unexpected(on_demand.error()));
  if (!bytes) return std::unexpected(tr_format("Буфер glTF «{0}»: {1}", uri, bytes.error().text()));
  files_bytes += size;
  return std::move(*bytes);
}

std::expected<ImportedMesh, std::string> read_document(std::span<const std::uint8_t> json_bytes,
                                                       std::span<const std::uint8_t> binary,
                                                       const std::filesystem::path& folder) {
  const auto document = json::parse_json_bytes(json_bytes);
  if (!document || !document->as_object())
    return std::unexpected(std::string(tr("Описание glTF повреждено: это не объект JSON.")));
  // `reader` refers to `document`, and its spans to `binary` and `decoded`, so these must stay
  // alive until `scene` returns.
  Reader reader{*document, {}, {}, 0};
  // Data URIs and buffer files, kept while read.
  std::vector<std::vector<std::uint8_t>> decoded;
  std::uint64_t files_bytes = 0;
  const JsonArray& buffers = array_member(*document, "buffers");
  decoded.reserve(buffers.size());
  // Each pass adds exactly one span or ends the import, which keeps buffer indices matching the
  // document. A buffer that cannot be loaded therefore fails the import even if no accessor uses
  // it.
  for (const JsonValue& b : buffers) {
    const JsonValue* uri = b.find("uri");
    const std::string* text = uri ? uri->as_string() : nullptr;
    if (!text) {
      // In a .gltf text `binary` is empty, so primitives that rely on such a buffer end up
      // skipped.
      reader.buffers.push_back(binary);  // the GLB's own chunk
      continue;
    }
    if (text->starts_with("data:")) {
      auto data = base64_data(*text);
      if (!data)
        return std::unexpected(
            std::string(tr("Буфер glTF в виде data: URI повреждён или не в base64.")));
      decoded.push_back(std::move(*data));
      // The span is taken from the stored vector, as `data` has been moved from. It stays valid
      // while `decoded` grows, because moving a vector keeps its heap storage.
      reader.buffers.push_back(decoded.back());
      continue;
    }
    // An empty folder means there is no place to look up relative names.
    if (folder.empty())
      return std::unexpected(std::string(
          tr("Буферы glTF лежат в отдельных файлах: выберите файл GLB, где они внутри.")));
    auto file = buffer_file(folder, *text, whole(b.find("byteLength")).value_or(0), files_bytes);
    if (!file) return std::unexpected(std::move(file.error()));
    decoded.push_back(std::move(*file));
    reader.buffers.push_back(decoded.back());
  }
  reader.scene();
  return finished_mesh(std::move(reader.mesh));
}

}  // namespace

std::expected<ImportedMesh, std::string> read_glb(std::span<const std::uint8_t> bytes,
                                                  const std::filesystem::path& folder) {
  if (bytes.size() < 12 || quelmar::load_u32le(bytes.data()) != 0x46546C67)
    return std::unexpected(std::string(tr("Файл не похож на GLB.")));
  if (quelmar::load_u32le(bytes.data() + 4) != 2)
    return std::unexpected(std::string(tr("Файл GLB другой версии: читается только glTF 2.0.")));
  const std::uint64_t length = quelmar::load_u32le(bytes.data() + 8);
  // 20 bytes are the 12-byte header plus one 8-byte chunk header. Bytes past the declared length
  // are ignored.
  if (length > bytes.size() || length < 20)
    return std::unexpected(std::string(tr("Файл GLB обрывается или повреждён.")));
  std::span<const std::uint8_t> json_chunk, binary_chunk;
  for (std::uint64_t at = 12; at + 8 <= length;) {
    const std::uint64_t size = quelmar::load_u32le(bytes.data() + at);
    const std::uint32_t type = quelmar::load_u32le(bytes.data() + at + 4);
    // The loop condition guarantees `at + 8 <= length`, so the subtraction cannot wrap.
    if (size > length - at - 8)
      return std::unexpected(std::string(tr("Файл GLB обрывается или повреждён.")));
    const auto chunk = bytes.subspan(at + 8, size);
    // The first non-empty chunk of each type is used, and other types are stepped over. A JSON
    // chunk of 100 bytes at 12 puts the next chunk header at 12 + 8 + 100 = 120.
    if (type == 0x4E4F534A && json_chunk.empty()) json_chunk = chunk;
    if (type == 0x004E4942 && binary_chunk.empty()) binary_chunk = chunk;
    at += 8 + size;
  }
  // A missing binary chunk is no error here, since the buffers may lie in data URIs or separate
  // files.
  if (json_chunk.empty())
    return std::unexpected(std::string(tr("Файл GLB обрывается или повреждён.")));
  return read_document(json_chunk, binary_chunk, folder);
}

std::expected<ImportedMesh, std::string> read_gltf_text(std::span<const std::uint8_t> bytes,
                                                        const std::filesystem::path& folder) {
  return read_document(bytes, {}, folder);
}

}  // namespace dorvek
