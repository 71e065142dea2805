// The dimensions a real project keeps on its floor plans leave with the
// plan's DXF and SVG: ezdxf and Python's XML reader (neither written here)
// find every dimension's strokes and its text, as the plan writes it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/export/vector/dxf_writer.hpp"
#include "src/export/vector/svg_writer.hpp"
#include "src/export/vector/vector_drawing.hpp"
#include "src/model/dimension_figures.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

std::string run(const std::string& command) {
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  return printed;
}

// Prints, for the DXF, the number of LINE entities on the DIMENSION layer
// and each of its TEXT values on a line; for the SVG, the number of drawn
// path elements.
constexpr const char* kReader = R"(import sys, ezdxf
import xml.etree.ElementTree as ET
doc = ezdxf.readfile(sys.argv[1])
lines = [e for e in doc.modelspace() if e.dxftype() == 'LINE' and e.dxf.layer == 'DIMENSION']
texts = [e.dxf.text for e in doc.modelspace() if e.dxftype() == 'TEXT' and e.dxf.layer == 'DIMENSION']
print(len(lines))
for t in texts: print(t)
for name in sys.argv[2:]:
    print(sum(1 for e in ET.parse(name).getroot().iter() if e.tag.endswith('path')))
)";

// The projects whose floor plans own dimensions (the model's corpus suite
// checks that every other file has none it fails to draw).
struct Case {
  const char* file;
  std::size_t dimensions;
  const char* text;  // in the project's own length format
};
constexpr Case kCases[] = {
    {"2019_LittleHouse.rvt", 1, "15000 mm"},
    {"2021_LittleHouse.rvt", 1, "15000"},
};

TEST(PlanDimensionExportCorpus, TheDimensionsOfAPlanLeaveWithItsDxfAndSvg) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dorvek_plan_dims_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "read.py";
  std::ofstream(script) << kReader;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    LoadProgress progress;
    auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(c.file), c.file);
    ASSERT_TRUE(loaded) << loaded.error();
    const Model& model = loaded->model;
    std::size_t drawn = 0;
    for (std::size_t level = 0; level < model.levels.size(); ++level) {
      const std::vector<DimensionFigure> figures = model.plan_dimensions(level, false, 0);
      if (figures.empty()) continue;
      drawn += figures.size();
      const std::filesystem::path dxf = dir / "plan.dxf", svg = dir / "plan.svg",
                                  bare = dir / "bare.svg";
      std::ofstream(dxf, std::ios::binary) << write_dxf(VectorDrawing{.dimensions = figures});
      std::ofstream(svg, std::ios::binary) << write_svg(VectorDrawing{.dimensions = figures});
      const DetailLine nothing[] = {DetailLine{.a = figures[0].label_at, .b = figures[0].label_at}};
      std::ofstream(bare, std::ios::binary) << write_svg(VectorDrawing{.detail_lines = nothing});
      std::string want = std::to_string(5 * figures.size()) + "\n";
      for (std::size_t k = 0; k < figures.size(); ++k) want += std::string(c.text) + "\n";
      const std::string printed =
          run("/usr/bin/python3 '" + script.string() + "' '" + dxf.string() + "' '" + svg.string() +
              "' '" + bare.string() + "' 2>&1");
      ASSERT_TRUE(printed.starts_with(want)) << printed;
      // The SVG draws the strokes and the text's glyphs beyond what a
      // drawing of one point would.
      int with = 0, without = 0;
      ASSERT_EQ(std::sscanf(printed.c_str() + want.size(), "%d %d", &with, &without), 2) << printed;
      EXPECT_GT(with, without) << printed;
    }
    EXPECT_EQ(drawn, c.dimensions);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
