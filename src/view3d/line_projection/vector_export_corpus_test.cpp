// Every floor plan and a 3D view of every corpus project written as DXF and
// SVG, read back by readers nobody here wrote (tests/dxf_peer): ezdxf and
// dxf-parser find each layer's lines with their coordinates, the SVG's
// stroked paths are the same lines at 1:100, xmllint accepts every SVG and
// rsvg-convert renders it. A file the editor refuses to open is skipped
// with its reason.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/export/vector/dxf_writer.hpp"
#include "src/export/vector/svg_writer.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/view3d/line_projection/view_lines.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

void write_drawing(const std::filesystem::path& base, const std::vector<VectorSegment>& segments) {
  std::ofstream lines(base.string() + ".lines");
  char row[200];
  for (const VectorSegment& s : segments) {
    if (!finite_point(s.start) || !finite_point(s.end)) continue;
    std::snprintf(row, sizeof row, "%s %.17g %.17g %.17g %.17g\n", s.cut ? "CUT" : "PROJECTION",
                  s.start[0], s.start[1], s.end[0], s.end[1]);
    lines << row;
  }
  std::ofstream(base.string() + ".dxf", std::ios::binary) << export_lines_dxf(segments);
  std::ofstream(base.string() + ".svg", std::ios::binary) << export_lines_svg(segments);
}

// The default 3D view, orthographic, aimed at the middle of the building.
View3d building_view(const Model& model) {
  View3d view;
  view.orthographic = true;
  const auto box = model.building_bounds();
  view.target = {static_cast<float>((box.min[0] + box.max[0]) / 2),
                 static_cast<float>((box.min[1] + box.max[1]) / 2),
                 static_cast<float>((box.min[2] + box.max[2]) / 2)};
  return view;
}

// A file name of its own for each project, whatever folder it came from.
std::string stem(const std::string& name, std::size_t n) {
  std::string out = std::to_string(n) + "_" + std::filesystem::path(name).stem().string();
  for (char& c : out) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return out;
}

TEST(VectorExportCorpus, DxfAndSvgOfEveryPlanAndThe3dViewReadBack) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0 ||
      std::system("command -v xmllint >/dev/null && command -v rsvg-convert >/dev/null") != 0)
    GTEST_SKIP() << "python3-ezdxf, xmllint or rsvg-convert is not installed";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_vector_corpus_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mutex printing;
  std::size_t drawings = 0;
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t n) {
    const std::string& name = names[n];
    if (!name.ends_with(".rvt")) return;
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
    if (!loaded) {
      const std::lock_guard lock(printing);
      std::printf("%s: not opened: %s\n", name.c_str(), loaded.error().c_str());
      return;
    }
    const Model& model = loaded->model;
    const std::shared_ptr<const PlanEdgeCache> edges = plan_edges_of(model);
    std::size_t written = 0;
    for (std::size_t level = 0; level < model.levels.size(); ++level) {
      std::vector<VectorSegment> segments;
      for (const PlanSegment& s : collect_floor_plan_elements(
               model, *edges, model.levels[level].elevation, ElementIdSet{})) {
        segments.push_back({s.a, s.b, s.element, s.cut == kCutLine});
      }
      write_drawing(dir / (stem(name, n) + "_plan" + std::to_string(level)), segments);
      ++written;
    }
    const View3d view = building_view(model);
    const std::unordered_set<std::int64_t> hidden;
    const std::map<std::int64_t, WallLayerSolid> solids;
    write_drawing(dir / (stem(name, n) + "_3d"),
                  project_view3d_lines({model, {0, 0, 0}, *edges, view, hidden, solids}));
    ++written;
    const std::lock_guard lock(printing);
    drawings += written;
  });
  const std::string command =
      "/usr/bin/python3 '" +
      (test_paths::source_dir() / "tests/dxf_peer/check_vector_files.py").string() + "' '" +
      dir.string() + "' 2>&1";
  std::string printed;
  int status = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    status = ::pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  std::printf("%zu drawings\n%s", drawings, printed.c_str());
  EXPECT_GT(drawings, 0u);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find(std::to_string(drawings) + " passed, 0 failed"), std::string::npos)
      << printed;
}

}  // namespace
}  // namespace dorvek
