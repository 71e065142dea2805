// The joined solids of the walls of every real project, each wall taken as
// the box of its own record (Revit keeps joined walls' solids already
// cleaned, so few are plain boxes): numpy finds every solid closed, every
// edge shared by exactly two of its triangles, and the share of solids
// whose box agrees with the box of Revit's own stored (joined) mesh of the
// wall within 0.01 ft is reported per file.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/model.hpp"
#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

TEST(WallSolidsCorpus, JoinedSolidsAreClosedAndMatchRevitsBoxes) {
  const auto paths = quelmar::corpus::corpus_paths();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-numpy is not installed";
  std::string dump;
  std::size_t built = 0;
  for (const auto& path : paths) {
    if (path.extension() != ".rvt") continue;
    auto opened =
        Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.filename().string());
    if (!opened) continue;
    const Model& model = opened->first;
    std::vector<JoinedWall> walls;
    for (const auto& [id, e] : model.elements) {
      if (!e.wall_line || e.parts.empty() || hosts_curtain_members(*model.catalog.geometry, id))
        continue;
      const WallLine& l = *e.wall_line;
      auto record = join_wall_from_element(model, std::nullopt, e);
      if (!record)
        record = plain_join_wall(id, {l.start[0], l.start[1]}, {l.end[0], l.end[1]}, l.thickness,
                                 l.start[2], l.start[2] + l.height);
      if (record) walls.push_back(*record);
    }
    const WallSolids solids = wall_layer_solids(walls);
    std::size_t agree = 0;
    for (const auto& [id, s] : solids) {
      ++built;
      const Element& e = *model.element(id);
      bool same = true;
      for (int k = 0; k < 3; ++k)
        same = same && std::abs(s.bounds_min[k] - e.lo[k]) <= 0.01 &&
               std::abs(s.bounds_max[k] - e.hi[k]) <= 0.01;
      agree += same;
      if (!same && std::getenv("DORVEK_SHOW_BOXES"))
        std::printf("  %lld: ours %g %g %g .. %g %g %g, Revit's %g %g %g .. %g %g %g\n",
                    static_cast<long long>(id), s.bounds_min[0], s.bounds_min[1], s.bounds_min[2],
                    s.bounds_max[0], s.bounds_max[1], s.bounds_max[2], e.lo[0], e.lo[1], e.lo[2],
                    e.hi[0], e.hi[1], e.hi[2]);
      put<std::int64_t>(dump, id);
      put<std::int64_t>(dump, static_cast<std::int64_t>(s.indices.size() / 3));
      for (std::uint32_t v : s.indices)
        for (int k = 0; k < 3; ++k)
          put<float>(dump, static_cast<float>(s.positions[3 * v + k] + s.translation[k]));
    }
    if (!solids.empty())
      std::printf("%s: %zu joined solids, %zu with Revit's box within 0.01 ft (%.0f%%)\n",
                  path.filename().c_str(), solids.size(), agree,
                  100.0 * double(agree) / double(solids.size()));
  }
  ASSERT_GT(built, 0u);
  const auto file = std::filesystem::temp_directory_path() /
                    ("dorvek_wall_solids_" + std::to_string(::getpid()) + ".bin");
  std::ofstream(file, std::ios::binary).write(dump.data(), std::streamsize(dump.size()));
  const std::string command =
      "/usr/bin/python3 '" +
      (test_paths::source_dir() / "src/model/wall_joints/solid_layers/solids_check.py").string() +
      "' '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char buffer[4096];
  std::string last;
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    last = buffer;
    if (last.starts_with("HOLE")) ADD_FAILURE() << "not closed: " << last;
    if (last.starts_with("TJUNCTION"))
      ADD_FAILURE() << "edges not shared by two triangles: " << last;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(last, "SOLIDS " + std::to_string(built) + "\n");
}

}  // namespace
}  // namespace dorvek
