// The joined solids of the walls of every real project, each wall taken as
// the box of its own record (Revit keeps joined walls' solids already
// cleaned, so few are plain boxes): numpy finds every solid closed, every
// edge shared by exactly two of its triangles. Against Revit's own stored
// (joined) meshes, per file: every cluster of walls that touch has the same
// union box within 0.01 ft, and every wall the same heights. A wall's own
// box need not agree, since an L-corner is mitred here where Revit's walls
// butt one into the other (the union is the same either way); the share of
// walls whose box agrees all the same is reported.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

struct Box {
  std::array<double, 3> lo{}, hi{};
  void add(const Box& b) {
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], b.lo[k]), hi[k] = std::max(hi[k], b.hi[k]);
  }
  bool touches(const Box& b, double slack) const {
    for (int k = 0; k < 3; ++k)
      if (lo[k] > b.hi[k] + slack || b.lo[k] > hi[k] + slack) return false;
    return true;
  }
  bool same(const Box& b, double slack) const {
    for (int k = 0; k < 3; ++k)
      if (std::abs(lo[k] - b.lo[k]) > slack || std::abs(hi[k] - b.hi[k]) > slack) return false;
    return true;
  }
};

struct ClusterAgreement {
  std::size_t same = 0, total = 0;
  std::vector<std::string> differing;
};

// Walls whose solids or stored meshes touch form one cluster; each
// cluster's union box, ours against Revit's.
ClusterAgreement compare_clusters(const Model& model, const WallSolids& solids) {
  std::vector<ElementId> ids;
  std::vector<Box> ours, theirs;
  for (const auto& [id, s] : solids) {
    const Element& e = *model.element(id);
    ids.push_back(id);
    ours.push_back({{s.bounds_min[0], s.bounds_min[1], s.bounds_min[2]},
                    {s.bounds_max[0], s.bounds_max[1], s.bounds_max[2]}});
    theirs.push_back({{e.lo[0], e.lo[1], e.lo[2]}, {e.hi[0], e.hi[1], e.hi[2]}});
  }
  std::vector<std::size_t> root(ids.size());
  for (std::size_t i = 0; i < root.size(); ++i) root[i] = i;
  const auto find = [&](std::size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (std::size_t j = i + 1; j < ids.size(); ++j)
      if (ours[i].touches(ours[j], 0.01) || theirs[i].touches(theirs[j], 0.01))
        root[find(i)] = find(j);
  std::map<std::size_t, std::pair<Box, Box>> unions;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto [it, fresh] = unions.try_emplace(find(i), ours[i], theirs[i]);
    if (!fresh) it->second.first.add(ours[i]), it->second.second.add(theirs[i]);
  }
  ClusterAgreement out;
  for (const auto& [r, boxes] : unions) {
    ++out.total;
    if (boxes.first.same(boxes.second, 0.01)) {
      ++out.same;
      continue;
    }
    const Box& a = boxes.first;
    const Box& b = boxes.second;
    char text[320];
    std::snprintf(text, sizeof text,
                  "cluster of %lld: ours %g %g %g .. %g %g %g, Revit's %g %g %g .. %g %g %g",
                  static_cast<long long>(ids[r]), a.lo[0], a.lo[1], a.lo[2], a.hi[0], a.hi[1],
                  a.hi[2], b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]);
    out.differing.push_back(text);
  }
  return out;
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
      // A join trims or extends a wall in plan only.
      EXPECT_TRUE(std::abs(s.bounds_min[2] - e.lo[2]) <= 0.01 &&
                  std::abs(s.bounds_max[2] - e.hi[2]) <= 0.01)
          << path.filename() << " wall " << id << ": ours " << s.bounds_min[2] << " .. "
          << s.bounds_max[2] << " ft, Revit's " << e.lo[2] << " .. " << e.hi[2];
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
    if (!solids.empty()) {
      const ClusterAgreement clusters = compare_clusters(model, solids);
      std::printf(
          "%s: %zu joined solids, %zu with Revit's box within 0.01 ft (%.0f%%); %zu of %zu "
          "clusters with Revit's union box\n",
          path.filename().c_str(), solids.size(), agree,
          100.0 * double(agree) / double(solids.size()), clusters.same, clusters.total);
      for (const std::string& d : clusters.differing) ADD_FAILURE() << path.filename() << ": " << d;
    }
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
