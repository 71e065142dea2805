// Every placed building object on every level of every corpus project: a
// closed outward body of the volume its own dimensions give, standing on
// that level's elevation, whatever the level lies at. numpy, which nobody
// here wrote, checks the same bodies again from their triangles alone
// (placed_meshes_check.py).

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/tests/building_object_cases.hpp"
#include "src/model/edits/tests/mesh_checks.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// One mesh for the numpy check: its case, its triangles in world feet as
// stored, and the volume it should enclose with its tolerance.
void dump_mesh(std::string& out, std::size_t case_index, const quelmar::GeometryMesh& mesh,
               double volume_mm3, double tolerance_mm3) {
  put<std::int64_t>(out, static_cast<std::int64_t>(case_index));
  put<std::int64_t>(out, static_cast<std::int64_t>(mesh.indices.size() / 3));
  put<double>(out, volume_mm3);
  put<double>(out, tolerance_mm3);
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) put<float>(out, mesh.positions[3 * mesh.indices[t + c] + k]);
}

TEST(BuildingObjectsCorpus, ClosedBodiesOfTheirDimensionsOnEveryLevel) {
  set_current_language(Language::Russian);
  std::size_t placed = 0;
  std::string dump;
  const auto cases = test::building_object_cases(0.3);
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    auto opened = Model::from_rvt_bytes(
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
    if (!opened) continue;  // the readers' own sweeps cover files that do not open
    Model& m = opened->first;
    for (std::size_t level = 0; level < m.levels.size(); ++level) {
      const double elevation = m.levels[level].elevation * kMm;
      for (std::size_t k = 0; k < cases.size(); ++k) {
        const test::BuildingObjectCase& c = cases[k];
        const auto id = c.place(m, level);
        // A level the file cannot take an authored element on is refused.
        if (!id) continue;
        ++placed;
        const Element& e = m.elements.at(*id);
        const quelmar::GeometryMesh& mesh = test::mesh_of(m, *id);
        const double tolerance = test::volume_tolerance(e, c.volume_mm3);
        const double volume = test::closed_parts_volume(mesh) * kMm * kMm * kMm;
        EXPECT_NEAR(volume, c.volume_mm3, tolerance)
            << name << " level " << level << ": " << c.what;
        EXPECT_NEAR(e.lo[2] * kMm, elevation + c.bottom_above_level_mm,
                    1e-3 + 1e-6 * std::abs(elevation))
            << name << " level " << level << ": " << c.what;
        dump_mesh(dump, k, mesh, c.volume_mm3, tolerance);
      }
    }
  }
  ASSERT_GT(placed, 0u);

  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-numpy is not installed";
  const auto file = std::filesystem::temp_directory_path() /
                    ("dorvek_placed_meshes_" + std::to_string(::getpid()) + ".bin");
  std::ofstream(file, std::ios::binary).write(dump.data(), std::streamsize(dump.size()));
  const std::string command =
      "/usr/bin/python3 '" +
      (test_paths::source_dir() / "src/model/edits/tests/placed_meshes_check.py").string() + "' '" +
      file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char buffer[4096];
  std::string last;
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    last = buffer;
    if (last.starts_with("OPEN") || last.starts_with("INWARD") || last.starts_with("VOLUME")) {
      const std::size_t k = std::stoul(last.substr(last.find(' ') + 1));
      ADD_FAILURE() << "numpy: " << last << "  (" << (k < cases.size() ? cases[k].what : "?")
                    << ")";
    }
    if (last.starts_with("PLAIN") || last.starts_with("MESHES") || last.starts_with("Traceback") || last.starts_with("  "))
      std::printf("numpy: %s", last.c_str());
  }
  std::filesystem::remove(file);
  EXPECT_EQ(last, "MESHES " + std::to_string(placed) + "\n");
}

}  // namespace
}  // namespace dorvek
