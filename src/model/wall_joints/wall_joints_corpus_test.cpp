// The joins of every wall of every level of the real projects, checked with
// shapely: no area of the raw wall boxes is lost, no two cleaned walls
// overlap, and what the plan draws of the walls it cuts (cleaned outlines,
// and the stored meshes of walls that are no plain boxes) is set against
// Revit's own stored (already joined) meshes sliced at the cut.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/model.hpp"
#include "src/model/wall_joints/join_resolution.hpp"
#include "src/model/wall_joints/wall_join_map.hpp"
#include "src/model/wall_joints/wall_outline.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

std::string num(double v) {
  if (!std::isfinite(v)) return "0";
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

std::string point(const JoinPoint& p) { return "[" + num(p[0]) + "," + num(p[1]) + "]"; }

std::string quad(const std::array<JoinPoint, 4>& q) {
  return "[" + point(q[0]) + "," + point(q[1]) + "," + point(q[2]) + "," + point(q[3]) + "]";
}

// The element's stored triangles cut by the plane z = h, as (x1, y1, x2, y2).
std::string mesh_slice(const Model& model, const Element& e, double h) {
  std::string out = "[";
  bool first = true;
  for (const MeshPlacement& part : e.parts) {
    const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
    if (mesh == nullptr) continue;
    const auto t = quelmar::Transform::from_array(part.transform);
    const auto& pos = mesh->positions;
    const std::uint32_t n = mesh->vertex_count();
    for (std::size_t k = 0; k + 2 < mesh->indices.size(); k += 3) {
      std::array<std::array<double, 3>, 3> p{};
      bool inside = true;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t i = mesh->indices[k + c];
        if (i >= n) inside = false;
        if (inside)
          p[c] =
              t.apply_point({double(pos[3 * i]), double(pos[3 * i + 1]), double(pos[3 * i + 2])});
      }
      if (!inside) continue;
      std::vector<JoinPoint> cut;
      for (int c = 0; c < 3; ++c) {
        const auto& a = p[c];
        const auto& b = p[(c + 1) % 3];
        const double da = a[2] - h, db = b[2] - h;
        if ((da < 0) == (db < 0)) continue;
        const double s = da / (da - db);
        cut.push_back({a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s});
      }
      if (cut.size() != 2) continue;
      out += (first ? "" : ",") + std::string("[") + num(cut[0][0]) + "," + num(cut[0][1]) + "," +
             num(cut[1][0]) + "," + num(cut[1][1]) + "]";
      first = false;
    }
  }
  return out + "]";
}

TEST(WallJointsCorpus, JoinsLoseNoAreaOverlapNothingAndMatchRevitsOwnWalls) {
  const auto paths = quelmar::corpus::corpus_paths();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  if (std::system("/usr/bin/python3 -c 'import shapely' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-shapely is not installed";
  std::ostringstream dump;
  dump << "[";
  std::size_t projects = 0, walls = 0, joined = 0;
  for (const auto& path : paths) {
    if (path.extension() != ".rvt" && path.extension() != ".rfa") continue;
    auto built =
        Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.filename().string());
    if (!built) continue;  // the model's own sweep judges refusals
    const Model& model = built->first;
    dump << (projects++ ? "," : "") << "{\"file\":\"" << path.filename().string()
         << "\",\"levels\":[";
    for (std::size_t l = 0; l < model.levels.size(); ++l) {
      const WallSectionRange range = floor_plan_section(model.levels[l].elevation);
      // Revit keeps the solids of joined walls already cleaned, so few of
      // them are the plain boxes the plan joins: every straight wall enters
      // here as the box of its own record, and curtain and stacked walls,
      // whose records place nothing, drop out with an empty slice.
      std::vector<JoinedWall> raw;
      std::vector<const Element*> sources;
      // What the plan itself draws: walls of a join record from their
      // outline (cleaned where the plan's own joins, among those walls only,
      // changed it), every other wall from its stored mesh.
      std::vector<bool> drawn_from_mesh;
      const WallJoinMap plan_joins = compute_wall_join_map(model, {}, range);
      for (const auto& [id, element] : model.elements) {
        if (!reaches_section(element, range) || !element.wall_line || element.parts.empty() ||
            hosts_curtain_members(*model.catalog.geometry, id))
          continue;
        auto record = join_wall_from_element(model, std::pair{range.low, range.high}, element);
        drawn_from_mesh.push_back(!record);
        if (!record) {
          const WallLine& line = *element.wall_line;
          record = plain_join_wall(id, {line.start[0], line.start[1]}, {line.end[0], line.end[1]},
                                   line.thickness, line.start[2], line.start[2] + line.height);
        }
        if (!record) {
          drawn_from_mesh.pop_back();
          continue;
        }
        raw.push_back(*record);
        sources.push_back(&element);
      }
      const WallJoinMap map = join_wall_records(raw, range.high);
      dump << (l ? "," : "") << "{\"name\":\"" << l << "\",\"walls\":[";
      for (std::size_t k = 0; k < raw.size(); ++k) {
        const JoinedWall& plain = raw[k];
        ++walls;
        const auto found = map.find(plain.id);
        const JoinedWall& cleaned = found == map.end() ? plain : found->second;
        joined += found != map.end();
        const bool cut = plain.base < range.high && range.high <= plain.top;
        dump << (k ? "," : "") << "{\"id\":" << plain.id << ",\"cut\":" << (cut ? "true" : "false")
             << ",\"top\":" << num(std::min(plain.top, range.high)) << ",\"raw\":"
             << quad({plain.corners[0], plain.corners[2], plain.corners[3], plain.corners[1]})
             << ",\"pieces\":[";
        const auto pieces = wall_footprint_pieces(cleaned);
        for (std::size_t q = 0; q < pieces.size(); ++q) dump << (q ? "," : "") << quad(pieces[q]);
        dump << "],\"drawn_from_mesh\":" << (drawn_from_mesh[k] ? "true" : "false")
             << ",\"plan\":[";
        if (!drawn_from_mesh[k]) {
          const auto in_plan = plan_joins.find(plain.id);
          const auto drawn =
              wall_footprint_pieces(in_plan == plan_joins.end() ? plain : in_plan->second);
          for (std::size_t q = 0; q < drawn.size(); ++q) dump << (q ? "," : "") << quad(drawn[q]);
        }
        dump << "],\"revit\":" << (cut ? mesh_slice(model, *sources[k], range.high) : "[]") << "}";
      }
      dump << "]}";
    }
    dump << "]}";
  }
  dump << "]";
  ASSERT_GT(projects, 0u);
  const auto dir =
      std::filesystem::temp_directory_path() / ("dorvek_wall_joins_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto json = dir / "walls.json";
  std::ofstream(json) << dump.str();
  const std::string command =
      "/usr/bin/python3 '" +
      (test_paths::source_dir() / "src/model/wall_joints/wall_joins_check.py").string() + "' '" +
      json.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string line;
  char buffer[4096];
  std::size_t files = 0;
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    line = buffer;
    if (line.starts_with("FAULT")) ADD_FAILURE() << line;
    if (line.starts_with("FILE")) ++files;
    std::printf("%s", line.c_str());
  }
  // DORVEK_KEEP_DUMP keeps the dump to look at a fault with shapely by hand.
  if (std::getenv("DORVEK_KEEP_DUMP") == nullptr) std::filesystem::remove_all(dir);
  std::printf("wall joins corpus: %zu projects, %zu walls on their levels, %zu joined\n", projects,
              walls, joined);
  EXPECT_EQ(files, projects);
}

}  // namespace
}  // namespace dorvek
