// Arc walls in real projects, as an agent makes them: the corpus holds no
// arc walls of the editor's kind, so in every project with a level
// dorvek_create_arc_wall draws one, which is then moved, turned and copied.
// At every place numpy (not our code) puts a circle through the three
// points where the wall should now stand, worked out here from the inputs,
// and finds every vertex of the wall's mesh within 0.5 mm of the wall's
// inner or outer face circle; dorvek_get_element reports those points. One
// undo per step takes the wall back.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/model_tools/arc_wall_tool.hpp"
#include "src/mcp/model_tools/element_query.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/edits/arc_wall_store.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/load_job.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek::mcp {
namespace {

constexpr double kMm = 304.8;
constexpr double kWidthMm = 200;

using Points = std::array<PlanPoint, 3>;  // start, through, end; mm

// One wall at one place, for numpy to measure.
struct Placed {
  std::string what;
  Points points;
  std::vector<std::array<float, 3>> positions;  // feet
};

// numpy's largest distance (mm) of each wall's vertices from the nearer of
// its two face circles, one line per wall.
std::vector<double> numpy_deviations(const std::vector<Placed>& walls) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("dorvek_arc_walls_" + std::to_string(::getpid()) + ".bin");
  {
    std::ofstream out(file, std::ios::binary);
    const std::uint64_t count = walls.size();
    out.write(reinterpret_cast<const char*>(&count), 8);
    for (const Placed& wall : walls) {
      for (const PlanPoint& p : wall.points) out.write(reinterpret_cast<const char*>(p.data()), 16);
      const std::uint64_t n = wall.positions.size();
      out.write(reinterpret_cast<const char*>(&n), 8);
      out.write(reinterpret_cast<const char*>(wall.positions.data()),
                static_cast<std::streamsize>(n * 12));
    }
  }
  const std::string command =
      "/usr/bin/python3 -c \"\n"
      "import sys, numpy as np\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "count = int(np.frombuffer(raw[:8], dtype='<u8')[0]); at = 8\n"
      "for _ in range(count):\n"
      "    a, b, c = np.frombuffer(raw[at:at + 48], dtype='<f8').reshape(3, 2); at += 48\n"
      "    n = int(np.frombuffer(raw[at:at + 8], dtype='<u8')[0]); at += 8\n"
      "    v = np.frombuffer(raw[at:at + 12 * n], dtype='<f4').reshape(-1, 3)"
      ".astype(np.float64) * 304.8; at += 12 * n\n"
      "    m = 2 * np.array([b - a, c - a])\n"
      "    centre = np.linalg.solve(m, np.array([b @ b - a @ a, c @ c - a @ a]))\n"
      "    r = np.linalg.norm(a - centre)\n"
      "    d = np.linalg.norm(v[:, :2] - centre, axis=1)\n"
      "    w = " +
      std::to_string(kWidthMm) +
      " / 2\n"
      "    print(repr(float(np.minimum(abs(d - (r - w)), abs(d - (r + w))).max())))\" " +
      file.string() + " 2>&1";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  std::vector<double> out;
  std::istringstream lines(text);
  for (double v; lines >> v;) out.push_back(v);
  EXPECT_EQ(out.size(), walls.size()) << text;
  return out;
}

Points moved(const Points& points, double dx_ft, double dy_ft) {
  Points out = points;
  for (PlanPoint& p : out) {
    p[0] += dx_ft * kMm;
    p[1] += dy_ft * kMm;
  }
  return out;
}

Points turned(const Points& points, const PlanPoint& centre, double angle) {
  Points out;
  for (std::size_t k = 0; k < 3; ++k) {
    const double x = points[k][0] - centre[0], y = points[k][1] - centre[1];
    out[k] = {centre[0] + x * std::cos(angle) - y * std::sin(angle),
              centre[1] + x * std::sin(angle) + y * std::cos(angle)};
  }
  return out;
}

// The wall where `points` say it stands: dorvek_get_element reports them,
// and its mesh goes to numpy.
void expect_at(const Model& model, ElementId id, const Points& points, const std::string& what,
               std::vector<Placed>& walls) {
  SCOPED_TRACE(what);
  const auto inspected = mcp_tool_get_element(model, id);
  ASSERT_TRUE(inspected) << inspected.error();
  const json::JsonValue* arc = inspected->find("arc_wall");
  ASSERT_NE(arc, nullptr);
  const char* keys[] = {"start_m", "through_m", "end_m"};
  for (std::size_t k = 0; k < 3; ++k) {
    const json::JsonArray* point = arc->find(keys[k])->as_array();
    ASSERT_NE(point, nullptr);
    for (std::size_t c = 0; c < 2; ++c) {
      double v = 0;
      ASSERT_TRUE((*point)[c].to_double(v));
      EXPECT_NEAR(v, points[k][c] / 1000, 1e-9) << keys[k];
    }
  }
  const auto mesh = native_mesh_for_element(model, model.elements.at(id));
  ASSERT_TRUE(mesh) << mesh.error();
  ASSERT_FALSE(mesh->positions.empty());
  walls.push_back({what, points, mesh->positions});
}

// `checked` counts the projects that take the wall.
void check_project(const std::filesystem::path& path, std::size_t& checked,
                   std::vector<Placed>& walls) {
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, load_display_name(path));
  if (!loaded) return;  // the readers' sweeps own unreadable files
  Model& model = loaded->model;
  if (model.levels.empty()) return;
  const std::string name = path.filename().string();
  SCOPED_TRACE(name);

  const Points drawn{PlanPoint{0, 0}, PlanPoint{4000, 2000}, PlanPoint{8000, 0}};
  const auto made = parse_arc_wall_request(
      model, json::parse_json_text(
                 R"({"start_m":[0,0],"through_m":[4,2],"end_m":[8,0],"height_m":3,"width_m":0.2})")
                 .value());
  // A file the save cannot add elements to refuses the wall when drawn,
  // saying why: the tool's refusal, not this check's.
  if (!made) {
    EXPECT_FALSE(made.error().empty());
    return;
  }
  ++checked;
  const ElementId wall = *(*made->find("created_ids")->as_array())[0].as_i64();
  expect_at(model, wall, drawn, name + " drawn", walls);

  std::size_t steps = model.history->undo.size();
  ASSERT_TRUE(move_custom_element(model, {wall}, 2.5, -1.5, false));
  EXPECT_EQ(model.history->undo.size(), steps + 1);
  const Points shifted = moved(drawn, 2.5, -1.5);
  expect_at(model, wall, shifted, name + " moved", walls);

  const auto& insert = model.elements.at(wall).insert;
  ASSERT_TRUE(insert);
  const PlanPoint centre{(*insert)[0] * kMm, (*insert)[1] * kMm};
  ASSERT_TRUE(model.apply_edit(edit::Rotate{wall, 0.6}));
  const Points rotated = turned(shifted, centre, 0.6);
  expect_at(model, wall, rotated, name + " turned", walls);

  const auto copies = move_custom_element(model, {wall}, 0, 20, true);
  ASSERT_TRUE(copies) << copies.error();
  const ElementId copy = copies->front();
  expect_at(model, copy, moved(rotated, 0, 20), name + " copy", walls);
  expect_at(model, wall, rotated, name + " copied", walls);
  ASSERT_TRUE(arc_wall_arc(model, copy));
  EXPECT_NE(arc_wall_arc(model, copy)->ifc_key, arc_wall_arc(model, wall)->ifc_key);

  model.undo();
  EXPECT_FALSE(model.elements.contains(copy));
  model.undo();
  expect_at(model, wall, shifted, name + " turned back", walls);
  model.undo();
  expect_at(model, wall, drawn, name + " moved back", walls);
}

TEST(ArcWallsCorpus, DrawnMovedTurnedAndCopiedArcWallsStayOnTheirCircle) {
  set_current_language(Language::Russian);
  const auto paths = quelmar::corpus::corpus_paths();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::size_t checked = 0;
  std::vector<Placed> walls;
  for (const auto& path : paths)
    if (path.extension() == ".rvt") check_project(path, checked, walls);
  EXPECT_GT(checked, 0u);
  const std::vector<double> deviations = numpy_deviations(walls);
  for (std::size_t k = 0; k < deviations.size() && k < walls.size(); ++k)
    EXPECT_LE(deviations[k], 0.5) << walls[k].what;
  std::printf("arc walls checked in %zu projects, %zu placements\n", checked, walls.size());
}

}  // namespace
}  // namespace dorvek::mcp
