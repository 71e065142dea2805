// Drafted openings in real projects, as an agent makes them: in every
// project with a template wall, a wall drawn with dorvek_create_wall takes a
// door, a window and an empty opening. numpy (not our code) finds the wall's
// mesh closed, every edge used exactly twice, and its volume by the
// divergence theorem equal to L·t·H less each opening's w·h·t, worked out
// from the inputs. The wall then moves sideways with its leaves, which move
// by exactly the offset, and one undo puts everything back; moved and copied
// with its leaves, and offset as a copy, every vertex of the wall and of each
// leaf goes by exactly the offset and one undo restores everything. A native
// wall of the file is refused.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/model_tools/wall_tool.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/wall_offset.hpp"
#include "src/model/load_job.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek::mcp {
namespace {

constexpr double kMm = 304.8;

struct Cut {
  double centre_m, width_mm, height_mm, sill_mm;
  enum Kind { Door, Window, Empty } kind;
};
constexpr Cut kCuts[] = {
    {1.2, 900, 2100, 0, Cut::Door},
    {3.2, 1200, 1400, 900, Cut::Window},
    {5.0, 600, 500, 1800, Cut::Empty},
};
constexpr double kLengthM = 6, kHeightM = 3;

// numpy's reading of a triangle soup: "closed <0|1> <volume>".
std::string numpy_check(const NativeMesh& mesh) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("dorvek_drafted_" + std::to_string(::getpid()) + ".bin");
  {
    std::ofstream out(file, std::ios::binary);
    const std::uint64_t v = mesh.positions.size(), t = mesh.triangles.size();
    out.write(reinterpret_cast<const char*>(&v), 8);
    out.write(reinterpret_cast<const char*>(&t), 8);
    out.write(reinterpret_cast<const char*>(mesh.positions.data()),
              static_cast<std::streamsize>(v * 12));
    out.write(reinterpret_cast<const char*>(mesh.triangles.data()),
              static_cast<std::streamsize>(t * 12));
  }
  const std::string command =
      "/usr/bin/python3 -c \"\n"
      "import sys, numpy as np\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "v, t = (int(n) for n in np.frombuffer(raw[:16], dtype='<u8'))\n"
      "p = np.frombuffer(raw[16:16 + 12 * v], dtype='<f4').reshape(-1, 3).astype(np.float64)\n"
      "tri = np.frombuffer(raw[16 + 12 * v:], dtype='<u4').reshape(-1, 3)\n"
      "_, key = np.unique(p, axis=0, return_inverse=True)\n"
      "key = key.reshape(-1)[tri]\n"
      "e = np.concatenate([key[:, [0, 1]], key[:, [1, 2]], key[:, [2, 0]]])\n"
      "_, n = np.unique(np.sort(e, axis=1), axis=0, return_counts=True)\n"
      "_, d = np.unique(e, axis=0, return_counts=True)\n"
      "closed = bool(np.all(n == 2) and np.all(d == 1))\n"
      "q = p - p[0]\n"
      "a, b, c = q[tri[:, 0]], q[tri[:, 1]], q[tri[:, 2]]\n"
      "vol = np.einsum('ij,ij->i', a, np.cross(b, c)).sum() / 6\n"
      "print(int(closed), repr(float(vol)))\" " +
      file.string() + " 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  return out;
}

// Each element's mesh is `before`'s moved by (dx, dy) ft in plan, the
// heights kept; an exact match when there is no offset.
void expect_shifted(const Model& model, const std::vector<ElementId>& ids,
                    const std::vector<NativeMesh>& before, double dx, double dy) {
  ASSERT_EQ(ids.size(), before.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(ids[k]);
    ASSERT_TRUE(model.elements.contains(ids[k]));
    const auto now = native_mesh_for_element(model, model.elements.at(ids[k]));
    ASSERT_TRUE(now) << now.error();
    if (dx == 0 && dy == 0) {
      EXPECT_EQ(now->positions, before[k].positions);
      continue;
    }
    ASSERT_EQ(now->positions.size(), before[k].positions.size());
    for (std::size_t v = 0; v < now->positions.size(); ++v) {
      EXPECT_NEAR(now->positions[v][0] - before[k].positions[v][0], dx, 1e-5);
      EXPECT_NEAR(now->positions[v][1] - before[k].positions[v][1], dy, 1e-5);
      EXPECT_EQ(now->positions[v][2], before[k].positions[v][2]);
    }
  }
}

// The wall with its leaves moved, copied and offset as a copy: each one
// undo step that restores everything.
void check_moves_and_copies(Model& model, ElementId wall, const std::vector<ElementId>& leaves) {
  std::vector<ElementId> group{wall};
  group.insert(group.end(), leaves.begin(), leaves.end());
  std::vector<NativeMesh> placed;
  for (ElementId id : group)
    placed.push_back(*native_mesh_for_element(model, model.elements.at(id)));
  const WallLayoutRecord layout = model.wall_bases.at(wall);
  constexpr double kDx = 1.25, kDy = -0.75;

  std::size_t height = model.history->undo.size();
  const auto moved = move_custom_element(model, group, kDx, kDy, false);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(model.history->undo.size(), height + 1);
  expect_shifted(model, group, placed, kDx, kDy);
  // The layout went along: a rebuild from it puts the wall where it stands.
  model.regenerate_wall_geometry();
  expect_shifted(model, group, placed, kDx, kDy);
  model.undo();
  expect_shifted(model, group, placed, 0, 0);
  EXPECT_EQ(model.wall_bases.at(wall), layout);

  const auto copies = move_custom_element(model, group, kDx, kDy, true);
  ASSERT_TRUE(copies) << copies.error();
  EXPECT_EQ(model.history->undo.size(), height + 1);
  expect_shifted(model, *copies, placed, kDx, kDy);
  expect_shifted(model, group, placed, 0, 0);
  model.undo();
  for (ElementId copy : *copies) EXPECT_FALSE(model.elements.contains(copy));
  expect_shifted(model, group, placed, 0, 0);

  height = model.history->undo.size();
  const auto offset = offset_wall(model, wall, 0, 0.5, true);
  ASSERT_TRUE(offset) << offset.error();
  EXPECT_EQ(model.history->undo.size(), height + 1);
  expect_shifted(model, {*offset}, {placed.front()}, 0, 0.5);
  expect_shifted(model, group, placed, 0, 0);
  model.undo();
  EXPECT_FALSE(model.elements.contains(*offset));
  expect_shifted(model, group, placed, 0, 0);
  EXPECT_EQ(model.wall_bases.at(wall), layout);
}

ElementId wall_holding(const Model& model, ElementId leaf) {
  for (const auto& [id, entry] : model.wall_bases)
    for (const WallOpening& o : entry.layout.openings)
      if (o.leaf == leaf) return id;
  return 0;
}

// `checked` counts the projects that take part: they read, have a template
// wall and a level, and the wall tool draws with their template.
void check_project(const std::filesystem::path& path, std::size_t& checked) {
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, load_display_name(path));
  if (!loaded) return;  // the readers' sweeps own unreadable files
  Model& model = loaded->model;
  if (!model.wall_template || model.levels.empty()) return;
  SCOPED_TRACE(path.filename().string());

  // A native wall of the document without a record is not ours to cut.
  for (const auto& [id, element] : model.elements)
    if (id >= 0 && element.ifc.starts_with("IFCWALL") && element.wall_line &&
        !model.wall_bases.contains(id)) {
      const auto refused = cut_drafted_opening(model, id, {0, 0}, 0, {600, 600, 0});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(),
                "Геометрический вырез доступен для новой прямой стены или доступной стены с "
                "проёмами DORVEK.");
      break;
    }

  const auto made = mcp_tool_create_wall(
      model, json::parse_json_text(R"({"start_m":[1,1],"end_m":[7,1],"height_m":3})").value());
  // A template the wall tool refuses (one a family or group owns) is the
  // tool's to refuse.
  if (!made) return;
  ++checked;
  ElementId wall = *(*made->find("created_ids")->as_array())[0].as_i64();
  const double level = model.levels[0].elevation;
  const auto frame = wall_frame(model, wall);
  ASSERT_TRUE(frame);
  const double thickness = frame->thickness;
  ASSERT_NEAR(model.elements.at(wall).wall_line->height, kHeightM * 1000 / kMm, 1e-9);
  std::set<ElementId> others;
  for (const auto& [id, element] : model.elements)
    if (id != wall) others.insert(id);

  const std::size_t steps = model.history->undo.size();
  std::vector<ElementId> leaves;
  for (const Cut& cut : kCuts) {
    const PlanPoint at{(1 + cut.centre_m) * 1000, 1000};
    const OpeningSize size{cut.width_mm, cut.height_mm, cut.sill_mm};
    if (cut.kind == Cut::Empty) {
      const auto cut_wall = cut_drafted_opening(model, wall, at, level, size);
      ASSERT_TRUE(cut_wall) << cut_wall.error();
      wall = *cut_wall;
      continue;
    }
    const auto span = locate_opening_span(model, 0, at, 50, size, others);
    ASSERT_TRUE(span) << span.error();
    ASSERT_TRUE(*span);
    const auto leaf = apply_drafted_openings(model, 0, **span, size, cut.kind == Cut::Door, false);
    ASSERT_TRUE(leaf) << leaf.error();
    leaves.push_back(*leaf);
    wall = wall_holding(model, *leaf);
    others.insert(*leaf);
  }
  // One undo step per opening.
  EXPECT_EQ(model.history->undo.size(), steps + 3);

  const auto mesh = native_mesh_for_element(model, model.elements.at(wall));
  ASSERT_TRUE(mesh) << mesh.error();
  double expected = kLengthM * kHeightM * 1e6 / (kMm * kMm) * thickness;
  for (const Cut& cut : kCuts) expected -= cut.width_mm * cut.height_mm / (kMm * kMm) * thickness;
  const std::string reading = numpy_check(*mesh);
  int closed = 0;
  double volume = 0;
  ASSERT_EQ(std::sscanf(reading.c_str(), "%d %lf", &closed, &volume), 2) << reading;
  EXPECT_EQ(closed, 1);
  EXPECT_NEAR(volume, expected, 1e-6 * expected);

  // Sideways with its leaves: every leaf vertex moves by the offset.
  std::vector<NativeMesh> before;
  for (ElementId leaf : leaves)
    before.push_back(*native_mesh_for_element(model, model.elements.at(leaf)));
  const std::size_t height = model.history->undo.size();
  const auto moved = offset_wall(model, wall, 0, 0.5, false);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(model.history->undo.size(), height + 1);
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    const auto after = native_mesh_for_element(model, model.elements.at(leaves[k]));
    ASSERT_TRUE(after);
    ASSERT_EQ(after->positions.size(), before[k].positions.size());
    for (std::size_t v = 0; v < after->positions.size(); ++v) {
      EXPECT_NEAR(after->positions[v][0], before[k].positions[v][0], 1e-5);
      EXPECT_NEAR(after->positions[v][1] - before[k].positions[v][1], 0.5, 1e-5);
    }
  }
  model.undo();
  for (std::size_t k = 0; k < leaves.size(); ++k)
    EXPECT_EQ(native_mesh_for_element(model, model.elements.at(leaves[k]))->positions,
              before[k].positions);

  check_moves_and_copies(model, wall, leaves);
}

TEST(DraftedOpeningsCorpus, OpeningsCutIntoADrawnWallLeaveAClosedWallOfTheRightVolume) {
  set_current_language(Language::Russian);
  const auto paths = quelmar::corpus::corpus_paths();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::size_t checked = 0;
  for (const auto& path : paths)
    if (path.extension() == ".rvt") check_project(path, checked);
  EXPECT_GT(checked, 0u);
  std::printf("drafted openings checked in %zu projects\n", checked);
}

}  // namespace
}  // namespace dorvek::mcp
