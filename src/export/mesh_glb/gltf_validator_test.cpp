// The GLB and the text glTF of small models pass the Khronos glTF validator (a
// tool nobody here wrote, pinned in tests/gltf_peer) without errors or
// warnings: bounds that equal the float data, both primitives, a mirrored
// placement, left-out corners, and a model without geometry. Skipped without
// Node.js or the validator (npm ci --prefix tests/gltf_peer).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/export/mesh_glb/glb_writer.hpp"
#include "src/export/mesh_glb/gltf_embedded.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

// A wall that places one mesh twice, the second time mirrored, and a window that places a copy of
// that mesh with another material.
Model awkward_model() {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  quelmar::GeometryMesh concrete;
  // Coordinates no five-decimal text holds exactly.
  concrete.positions = {1.0f / 3,    2.0f / 7, -1.0f / 9, 123.456789f, 0.1f, 7.77777f,
                        -45.678901f, 3.3333f,  1e-6f,     nan,         0,    0};
  // With four vertices, only the first triangle is usable: the second uses vertex 3, whose x is
  // NaN, and the third names vertex 17.
  concrete.indices = {0, 1, 2, 0, 3, 1, 2, 1, 17};
  concrete.material_runs = {{.first_vertex = 0, .material_id = 11}};
  quelmar::GeometryMesh glass = concrete;
  glass.material_runs = {{.first_vertex = 0, .material_id = 12}};
  geometry->meshes = {concrete, glass};
  // The keys must match the material_id values in the runs above.
  geometry->names = {{11, "Бетон"}, {12, "Стекло"}};
  model.catalog.geometry = geometry;
  // The second transform has determinant -1, which reverses the winding, and then shifts by (10.5,
  // 0, 3): a vertex at x = 1/3 lands at about 10.167.
  Element wall(
      1, {MeshPlacement{.mesh_index = 0},
          MeshPlacement{.mesh_index = 0, .transform = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 10.5, 0, 3}}});
  wall.ifc = "IFCWALL";
  Element window(2, {MeshPlacement{.mesh_index = 1}});
  window.ifc = "IFCWINDOW";
  model.elements.emplace(wall.id, wall);
  model.elements.emplace(window.id, window);
  return model;
}

TEST(GltfValidator, GlbAndTextGltfPassTheKhronosValidator) {
  const std::filesystem::path peer = test_paths::source_dir() / "tests/gltf_peer";
  // Checked before anything is written, so a skipped run leaves no directory behind.
  if (!std::filesystem::exists(peer / "node_modules" / "gltf-validator" / "package.json"))
    GTEST_SKIP() << "gltf-validator is not installed (npm ci --prefix tests/gltf_peer)";
  // The process id keeps test processes running at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_glb_validator_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Writes one file and returns its path in single quotes, ready for the shell command. The stream
  // is a temporary, so the file is flushed and closed at the end of that statement, before the
  // validator opens it.
  auto save = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return "'" + (dir / name).string() + "'";
  };
  const Model model = awkward_model();
  std::string command = "node '" + (peer / "validate.mjs").string() + "'";
  command += " " + save("model.glb", write_glb(model).value());
  command += " " + save("model.gltf", glb_to_gltf_embedded(model).value());
  command += " " + save("empty.glb", write_glb(Model{}).value());
  command += " " + save("empty.gltf", glb_to_gltf_embedded(Model{}).value());
  // Joins stderr to the captured output, so a message from node or the shell shows up in the
  // failure text.
  command += " 2>&1";
  std::string printed;
  // If the pipe cannot be opened, `printed` stays empty and the four expectations below fail.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  // The expectations need only the captured text, so the files can go first.
  std::filesystem::remove_all(dir);
  for (const char* name : {"model.glb", "model.gltf", "empty.glb", "empty.gltf"}) {
    // The match starts at the file name, so the directory before it does not matter. For the first
    // file it looks for model.glb","errors":0,"warnings":0 with no spaces, which ties this test to
    // the exact layout validate.mjs prints.
    EXPECT_NE(printed.find(std::string(name) + "\",\"errors\":0,\"warnings\":0"), std::string::npos)
        << name << "\n"
        << printed;
  }
}

}  // namespace
}  // namespace dorvek
