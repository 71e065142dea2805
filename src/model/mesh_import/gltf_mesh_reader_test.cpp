#include "src/model/mesh_import/gltf_mesh_reader.hpp"

#include <algorithm>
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
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

using namespace ifc_vec;

double volume(const std::vector<IfcTriangle>& mesh) {
  double v = 0;
  for (const IfcTriangle& t : mesh) v += dot(t[0], cross(t[1], t[2])) / 6;
  return v;
}

// A unit tetrahedron in metres: four float corners and twelve 16-bit
// indices (padded to four bytes), wound outwards.
std::vector<std::uint8_t> tetra_buffer() {
  const float corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::uint16_t indices[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  std::vector<std::uint8_t> out(sizeof corners + sizeof indices);
  std::memcpy(out.data(), corners, sizeof corners);
  std::memcpy(out.data() + sizeof corners, indices, sizeof indices);
  return out;
}

std::string document(std::string_view buffer, std::string_view nodes, std::string_view mode = "4",
                     std::uint64_t index_count = 12) {
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":" +
         std::string(nodes) + ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}," +
         "\"indices\":1,\"mode\":" + std::string(mode) +
         "}]}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":"
         "\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,1]},{\"bufferView\":1,\"componentType\":5123,"
         "\"count\":" +
         std::to_string(index_count) +
         ",\"type\":\"SCALAR\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":48,"
         "\"target\":34962},{\"buffer\":0,\"byteOffset\":48,\"byteLength\":24,\"target\":34963}],"
         "\"buffers\":[" +
         std::string(buffer) + "]}";
}

std::vector<std::uint8_t> glb(std::string json, const std::vector<std::uint8_t>& bin) {
  while (json.size() % 4) json += ' ';
  std::vector<std::uint8_t> out;
  const auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  u32(0x46546C67);
  u32(2);
  u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  u32(static_cast<std::uint32_t>(json.size()));
  u32(0x4E4F534A);
  out.insert(out.end(), json.begin(), json.end());
  u32(static_cast<std::uint32_t>(bin.size()));
  u32(0x004E4942);
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t k = 0; k < bytes.size(); k += 3) {
    const std::uint32_t v = std::uint32_t{bytes[k]} << 16 |
                            (k + 1 < bytes.size() ? std::uint32_t{bytes[k + 1]} << 8 : 0) |
                            (k + 2 < bytes.size() ? bytes[k + 2] : 0);
    const std::size_t held = std::min<std::size_t>(3, bytes.size() - k);
    for (std::size_t j = 0; j < 4; ++j) out += j <= held ? kDigits[v >> (18 - 6 * j) & 63] : '=';
  }
  return out;
}

// The tetrahedron placed by a node tree, in a GLB and as glTF text with a
// data URI: metres to millimetres, Y up to Z up, scales and translations
// through parent and child, the volume turned as little as the axes are.
TEST(GltfMeshReader, PlacedTrianglesFromGlbAndText) {
  const auto bin = tetra_buffer();
  const std::string nodes =
      R"([{"children":[1],"translation":[5,0,0]},{"mesh":0,"scale":[2,2,2]}])";
  const auto from_glb = read_glb(glb(document(R"({"byteLength":72})", nodes), bin));
  ASSERT_TRUE(from_glb) << from_glb.error();
  EXPECT_EQ(from_glb->triangles_mm.size(), 4u);
  EXPECT_EQ(from_glb->skipped_faces, 0u);
  EXPECT_NEAR(volume(from_glb->triangles_mm), 8.0 / 6 * 1e9, 1e-3);
  double lo_x = INFINITY, hi_z = -INFINITY;
  for (const IfcTriangle& t : from_glb->triangles_mm)
    for (const IfcVec3& p : t) {
      lo_x = std::min(lo_x, p[0]);
      hi_z = std::max(hi_z, p[2]);
    }
  EXPECT_NEAR(lo_x, 5000, 1e-6);  // the parent's translation
  EXPECT_NEAR(hi_z, 2000, 1e-6);  // glTF's Y (scaled by 2) is up

  const std::string uri =
      R"({"byteLength":72,"uri":"data:application/octet-stream;base64,)" + base64(bin) + "\"}";
  const std::string text = document(uri, R"([{"mesh":0,"rotation":[0,0,0.7071068,0.7071068]}])");
  const auto from_text =
      read_gltf_text({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  ASSERT_TRUE(from_text) << from_text.error();
  EXPECT_NEAR(volume(from_text->triangles_mm), 1e9 / 6, 1e3);
}

// Broken files are refused with their reason; primitives that cannot be
// read are skipped and counted (and a file of nothing else holds no
// triangle).
TEST(GltfMeshReader, BrokenFilesAndPrimitives) {
  set_current_language(Language::Russian);
  const auto bin = tetra_buffer();
  const std::string nodes = R"([{"mesh":0}])";
  auto good = glb(document(R"({"byteLength":72})", nodes), bin);
  auto version_one = good;
  version_one[4] = 1;
  auto cut = good;
  cut.resize(cut.size() - 10);
  const std::string external = document(R"({"byteLength":72,"uri":"model.bin"})", nodes);
  const struct {
    std::vector<std::uint8_t> bytes;
    bool binary;
    std::string reason;
  } refused[] = {
      {{'g', 'l', 'T'}, true, "Файл не похож на GLB."},
      {version_one, true, "Файл GLB другой версии: читается только glTF 2.0."},
      {cut, true, "Файл GLB обрывается или повреждён."},
      {glb("[1, 2]", bin), true, "Описание glTF повреждено: это не объект JSON."},
      {{external.begin(), external.end()},
       false,
       "Буферы glTF лежат в отдельных файлах: выберите файл GLB, где они внутри."},
      // Points, and indices past their buffer: nothing to import.
      {glb(document(R"({"byteLength":72})", nodes, "0"), bin), true,
       "В файле нет ни одного треугольника."},
      {glb(document(R"({"byteLength":72})", nodes, "4", 1000), bin), true,
       "В файле нет ни одного треугольника."},
      // A node that is its own child ends at the depth bound; one that is
      // its own child twice over, at the bound on visits (not after 2^64).
      {glb(document(R"({"byteLength":72})", R"([{"children":[0]}])"), bin), true,
       "В файле нет ни одного треугольника."},
      {glb(document(R"({"byteLength":72})", R"([{"children":[0,0]}])"), bin), true,
       "В файле нет ни одного треугольника."},
  };
  for (const auto& c : refused) {
    const auto mesh = c.binary ? read_glb(c.bytes) : read_gltf_text(c.bytes);
    ASSERT_FALSE(mesh) << c.reason;
    EXPECT_EQ(mesh.error(), c.reason);
  }
  // A node placed through itself as a child: the mesh comes once per visit
  // up to the depth bound, not without end.
  const auto looped =
      read_glb(glb(document(R"({"byteLength":72})", R"([{"mesh":0,"children":[0]}])"), bin));
  ASSERT_TRUE(looped);
  EXPECT_EQ(looped->triangles_mm.size(), 4u * (kMaxGltfNodeDepth + 1));
}

// A scratch folder of the test's own, removed at the end.
struct ScratchFolder {
  explicit ScratchFolder(std::string_view name)
      : path(std::filesystem::temp_directory_path() /
             (std::string(name) + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
  void write(const std::filesystem::path& name, std::span<const std::uint8_t> bytes) const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path path;
};

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Buffers in files beside the document: read by a relative URI (percent
// escapes decoded, in a subfolder), from glTF text and from a GLB alike.
// URIs that leave the document's folder (by "..", an absolute path, a
// scheme, or a link that points out), missing and short files are refused
// with the reason, and a document read without its folder says to pick a
// GLB.
TEST(GltfMeshReader, BufferFilesBesideTheDocument) {
  set_current_language(Language::Russian);
  const ScratchFolder outside("dorvek_gltf_outside");
  const ScratchFolder dir("dorvek_gltf_files");
  const auto bin = tetra_buffer();
  dir.write("buffers/tetra data.bin", bin);
  outside.write("secret.bin", bin);
  std::filesystem::create_symlink(outside.path / "secret.bin", dir.path / "link.bin");
  dir.write("short.bin", std::span(bin).first(40));
  const std::string nodes = R"([{"mesh":0}])";
  const std::string text = document(R"({"byteLength":72,"uri":"buffers/tetra%20data.bin"})", nodes);
  const auto from_text = read_gltf_text(bytes_of(text), dir.path);
  ASSERT_TRUE(from_text) << from_text.error();
  EXPECT_EQ(from_text->triangles_mm.size(), 4u);
  EXPECT_NEAR(volume(from_text->triangles_mm), 1e9 / 6, 1e-3);
  const auto from_glb = read_mesh_file(
      glb(document(R"({"byteLength":72,"uri":"buffers/tetra%20data.bin"})", nodes), {}), "glb",
      dir.path);
  ASSERT_TRUE(from_glb) << from_glb.error();
  EXPECT_NEAR(volume(from_glb->triangles_mm), 1e9 / 6, 1e-3);

  const std::string escape = "../" + outside.path.filename().string() + "/secret.bin";
  const struct {
    std::string uri;
    std::string reason;
  } refused[] = {
      {escape, "Буфер glTF «" + escape + "» лежит вне папки файла: такие ссылки не читаются."},
      {"link.bin", "Буфер glTF «link.bin» лежит вне папки файла: такие ссылки не читаются."},
      {(outside.path / "secret.bin").string(),
       "Буфер glTF «" + (outside.path / "secret.bin").string() +
           "» задан не путём рядом с файлом: такие ссылки не читаются."},
      {"https://example.com/tetra.bin",
       "Буфер glTF «https://example.com/tetra.bin» задан не путём рядом с файлом: такие ссылки не "
       "читаются."},
      {"file:secret.bin",
       "Буфер glTF «file:secret.bin» задан не путём рядом с файлом: такие ссылки не читаются."},
      {"gone.bin", "Буфер glTF «gone.bin» не найден рядом с файлом."},
      {"buffers", "Буфер glTF «buffers» не найден рядом с файлом."},
      {"short.bin", "Буфер glTF «short.bin» короче, чем сказано в описании."},
      {"bad%zz.bin",
       "Буфер glTF «bad%zz.bin» задан не путём рядом с файлом: такие ссылки не читаются."},
  };
  for (const auto& c : refused) {
    const std::string doc = document(R"({"byteLength":72,"uri":")" + c.uri + "\"}", nodes);
    const auto mesh = read_gltf_text(bytes_of(doc), dir.path);
    ASSERT_FALSE(mesh) << c.uri;
    EXPECT_EQ(mesh.error(), c.reason) << c.uri;
  }
  const auto without_folder = read_gltf_text(bytes_of(text));
  ASSERT_FALSE(without_folder);
  EXPECT_EQ(without_folder.error(),
            "Буферы glTF лежат в отдельных файлах: выберите файл GLB, где они внутри.");
}

// The test's own GLB and glTF text pass the Khronos glTF validator (a tool
// nobody here wrote, pinned in tests/gltf_peer), so the reader is checked
// against files as the format defines them. Skipped without Node.js or the
// validator (npm ci --prefix tests/gltf_peer).
TEST(GltfMeshReader, TheFixturesPassTheKhronosValidator) {
  const std::filesystem::path peer = test_paths::source_dir() / "tests/gltf_peer";
  if (!std::filesystem::exists(peer / "node_modules" / "gltf-validator" / "package.json"))
    GTEST_SKIP() << "gltf-validator is not installed (npm ci --prefix tests/gltf_peer)";
  const auto bin = tetra_buffer();
  const std::string text = document(
      R"({"byteLength":72,"uri":"data:application/octet-stream;base64,)" + base64(bin) + "\"}",
      R"([{"mesh":0,"translation":[1,2,3]}])");
  const auto binary = glb(document(R"({"byteLength":72})", R"([{"mesh":0}])"), bin);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dorvek_gltf_peer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "tetra.gltf", std::ios::binary) << text;
  // And one whose buffer is a file in a subfolder, its name escaped.
  const std::string beside =
      document(R"({"byteLength":72,"uri":"buffers/tetra%20data.bin"})", R"([{"mesh":0}])");
  std::ofstream(dir / "beside.gltf", std::ios::binary) << beside;
  std::filesystem::create_directories(dir / "buffers");
  std::ofstream(dir / "buffers" / "tetra data.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
  std::ofstream(dir / "tetra.glb", std::ios::binary)
      .write(reinterpret_cast<const char*>(binary.data()),
             static_cast<std::streamsize>(binary.size()));
  const std::string command = "node '" + (peer / "validate.mjs").string() + "' '" +
                              (dir / "tetra.glb").string() + "' '" + (dir / "tetra.gltf").string() +
                              "' '" + (dir / "beside.gltf").string() + "' 2>&1";
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  const auto from_beside =
      read_gltf_text({reinterpret_cast<const std::uint8_t*>(beside.data()), beside.size()}, dir);
  std::filesystem::remove_all(dir);
  EXPECT_NE(printed.find("beside.gltf\",\"errors\":0,\"warnings\":0"), std::string::npos)
      << printed;
  ASSERT_TRUE(from_beside) << from_beside.error();
  EXPECT_NEAR(volume(from_beside->triangles_mm), 1e9 / 6, 1e-3);
  EXPECT_NE(printed.find("tetra.glb\",\"errors\":0,\"warnings\":0"), std::string::npos) << printed;
  EXPECT_NE(printed.find("tetra.gltf\",\"errors\":0,\"warnings\":0"), std::string::npos) << printed;
  const auto from_glb = read_glb(binary);
  ASSERT_TRUE(from_glb);
  EXPECT_NEAR(volume(from_glb->triangles_mm), 1e9 / 6, 1e-3);
}

}  // namespace
}  // namespace dorvek
