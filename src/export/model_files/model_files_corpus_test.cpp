// Every corpus project exported as GLB, text glTF, STL, OBJ and metadata
// JSON: the Khronos validator (pinned in tests/gltf_peer) reports no error in
// the GLB and the glTF, the GLB's triangles are the STL's and the OBJ's
// faces, the four mesh files name the same triangles left out, and the
// metadata's categories add up to its element count. A file the editor
// refuses to open is skipped with its reason.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/export/model_files/model_files.hpp"
#include "src/json/document.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

// Little-endian, built from the highest byte down: 2C 01 00 00 reads as 300. The caller sees to it
// that `at + 3` is inside the buffer.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// A GLB starts with a 12-byte header, then the JSON chunk's length at 12, its type at 16 and its
// text from 20. Unreadable JSON gives the largest 64-bit value, which no 32-bit STL count can
// equal, so the comparison fails; a document without meshes counts as 0.
std::uint64_t glb_triangles(const std::vector<std::uint8_t>& glb) {
  const std::uint32_t json_length = u32_at(glb, 12);
  auto parsed = json::parse_json_text(
      std::string_view(reinterpret_cast<const char*>(glb.data() + 20), json_length));
  if (!parsed) return ~std::uint64_t{0};
  const json::JsonValue* meshes = parsed->find("meshes");
  if (!meshes) return 0;
  std::uint64_t triangles = 0;
  const json::JsonArray& accessors = *parsed->find("accessors")->as_array();
  // Only the first mesh is read, so the sum is the file's total as long as the writer puts all
  // primitives there.
  for (const json::JsonValue& primitive :
       *(*meshes->as_array())[0].find("primitives")->as_array()) {
    const std::uint64_t index = *primitive.find("indices")->as_u64();
    // The accessor counts indices, three to a triangle: 36 indices are 12 triangles.
    triangles += *accessors[index].find("count")->as_u64() / 3;
  }
  return triangles;
}

// A face is a line that begins with "f "; the flag keeps an "f " in the middle of a line, such as
// inside a name, from counting. Writing the bound as `i + 1 < size` leaves room for the pair and
// also holds for an empty buffer, where `size - 1` would wrap around.
std::uint64_t obj_faces(const std::vector<std::uint8_t>& obj) {
  std::uint64_t faces = 0;
  bool line_start = true;
  for (std::size_t i = 0; i + 1 < obj.size(); ++i) {
    if (line_start && obj[i] == 'f' && obj[i + 1] == ' ') ++faces;
    line_start = obj[i] == '\n';
  }
  return faces;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before the
// validator opens it.
void save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Compares the formats with each other in memory, project by project, and saves the GLB and glTF
// files as it goes. The validator then runs once over the whole directory, and only where its node
// package is installed.
TEST(ModelFilesCorpus, MeshFilesAgreeAndPassTheKhronosValidator) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  const std::filesystem::path peer = test_paths::source_dir() / "tests/gltf_peer";
  const bool validator =
      std::filesystem::exists(peer / "node_modules" / "gltf-validator" / "package.json");
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_export_corpus_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> written;
  std::uint64_t all_triangles = 0;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    if (!name.ends_with(".rvt")) continue;
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
    if (!loaded) {
      std::printf("%s: not opened: %s\n", name.c_str(), loaded.error().c_str());
      continue;
    }
    const Model& model = loaded->model;
    auto glb_file = write_model_file_checked(model, ExportFormat::Glb);
    auto gltf_file = write_model_file_checked(model, ExportFormat::Gltf);
    auto stl_file = write_model_file_checked(model, ExportFormat::Stl);
    auto obj_file = write_model_file_checked(model, ExportFormat::Obj);
    auto metadata = write_model_file(model, ExportFormat::Json);
    ASSERT_TRUE(glb_file && gltf_file && stl_file && obj_file && metadata) << name;
    const std::string& notice = glb_file->left_out_notice;
    EXPECT_EQ(gltf_file->left_out_notice, notice) << name;
    EXPECT_EQ(stl_file->left_out_notice, notice) << name;
    EXPECT_EQ(obj_file->left_out_notice, notice) << name;
    if (!notice.empty()) std::printf("%s: %s\n", name.c_str(), notice.c_str());
    const std::vector<std::uint8_t>* glb = &glb_file->bytes;
    const std::vector<std::uint8_t>* gltf = &gltf_file->bytes;
    const std::vector<std::uint8_t>* stl = &stl_file->bytes;
    const std::vector<std::uint8_t>* obj = &obj_file->bytes;
    const std::uint64_t triangles = glb_triangles(*glb);
    // A binary STL has an 80-byte header followed by its 32-bit triangle count.
    EXPECT_EQ(triangles, u32_at(*stl, 80)) << name;
    EXPECT_EQ(triangles, obj_faces(*obj)) << name;
    all_triangles += triangles;
    auto document = json::parse_json_text(
        std::string_view(reinterpret_cast<const char*>(metadata->data()), metadata->size()));
    ASSERT_TRUE(document) << name;
    // Each element is counted under one category, so 2 walls and 3 doors must stand beside an
    // element count of 5.
    std::uint64_t counted = 0;
    for (const auto& member : *document->find("categories")->as_object()) {
      counted += *member.value.as_u64();
    }
    EXPECT_EQ(counted, *document->find("element_count")->as_u64()) << name;
    // The index among all corpus names is unique even though skipped files leave gaps, and it
    // keeps the characters of project names out of the file names the shell expands.
    const std::string stem = std::to_string(n);
    save(dir / (stem + ".glb"), *glb);
    save(dir / (stem + ".gltf"), *gltf);
    written.push_back(name);
  }
  std::printf("%zu projects exported, %llu triangles\n", written.size(),
              static_cast<unsigned long long>(all_triangles));
  if (validator && !written.empty()) {
    // Changing into the directory first lets the patterns match there. Error output is merged in,
    // so it is read along with the reports.
    const std::string command = "cd '" + dir.string() + "' && node '" +
                                (peer / "validate.mjs").string() + "' *.glb *.gltf 2>&1";
    std::string printed;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[8192];
      while (std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        printed += line;
        // Applies to every line read, so a message from node itself fails the test just as a
        // reported error does.
        EXPECT_NE(line.find("\"errors\":0,"), std::string::npos) << line;
      }
      ::pclose(pipe);
    }
    // The check above passes when nothing is printed at all, so the reports are counted too: a GLB
    // and a glTF per project, 6 reports for 3 projects.
    std::size_t reports = 0;
    for (std::size_t at = printed.find("\"errors\""); at != std::string::npos;
         at = printed.find("\"errors\"", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, 2 * written.size()) << printed;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
