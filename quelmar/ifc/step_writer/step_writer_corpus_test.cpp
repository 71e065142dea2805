// Every real project converts into a building model and writes as an IFC4
// file that web-ifc (pinned in tests/ifc_peer, which nobody here wrote)
// opens with one storey per level of the project, every line with IFC4's
// attribute count by web-ifc's own IFC4 classes, the element classes we
// wrote, and GlobalIds that are unique and the same in a second export.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/step_writer/step_lines_test_support.hpp"
#include "quelmar/ifc/step_writer/step_storeys.hpp"
#include "quelmar/ifc/step_writer/step_writer.hpp"
#include "tests/support/test_paths.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kCounted = {
    "IFCWALL", "IFCCURTAINWALL", "IFCSLAB", "IFCROOF", "IFCDOOR", "IFCWINDOW", "IFCBUILDINGSTOREY"};

// What the whole corpus holds, counted from its records. Walls: 250 wall
// records are not family types or a family's own; 4 of them the element
// tables no longer list (stale copies), the other 246 are written: 236
// plain and curtain walls, 7 stacked walls, 1 arc wall as IFCWALL, and 2
// curtain panels that are wall records as IFCCURTAINWALL; 2 wall family
// instances are IFCWALL too. Doors: 19 door-category instances, of which 5
// are nested in door families (swing symbols, handles) and 1 is a stale
// copy. Roofs: 13 roof records and one roof family instance.
const std::map<std::string, std::size_t> kCorpusTotals = {
    {"IFCWALL", 246}, {"IFCCURTAINWALL", 867}, {"IFCSLAB", 22},           {"IFCROOF", 14},
    {"IFCDOOR", 13},  {"IFCWINDOW", 2},        {"IFCBUILDINGSTOREY", 145}};

struct Written {
  std::string name;
  std::string fault;
  std::size_t levels = 0;
  std::map<std::string, std::size_t> classes;  // in our file
  fs::path path;
};

std::vector<std::string> guids_of(const std::string& text) {
  return step_test::global_ids(step_test::data_lines(text));
}

// web-ifc's lines, by file path: ok-or-error, storeys, arity faults, first
// fault, class counts, meshed products.
std::map<std::string, std::vector<std::string>> peer_check(const std::vector<fs::path>& files) {
  const fs::path dir = dorvek::test_paths::source_dir() / "tests/ifc_peer";
  if (!fs::exists(dir / "node_modules" / "web-ifc" / "package.json")) return {};
  std::string command = "node '" + (dir / "ifc_export_check.mjs").string() + "'";
  for (const fs::path& p : files) command += " '" + p.string() + "'";
  command += " 2>/dev/null";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    ::pclose(pipe);
  }
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      fields.push_back(line.substr(at, tab - at));
    fields.push_back(line.substr(at));
    if (fields.size() == 7) out[fields[0]] = std::vector(fields.begin() + 1, fields.end());
  }
  return out;
}

TEST(StepWriterCorpus, EveryProjectWritesAFileWebIfcReadsWithItsLevels) {
  std::vector<fs::path> projects;
  for (const fs::path& p : corpus::corpus_paths())
    if (p.extension() == ".rvt") projects.push_back(p);
  ASSERT_FALSE(projects.empty());
  const fs::path dir = fs::temp_directory_path() / ("step_writer_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::vector<Written> written(projects.size());
  tbb::parallel_for(std::size_t{0}, projects.size(), [&](std::size_t i) {
    Written& w = written[i];
    w.name = projects[i].filename().string();
    auto file = RvtFile::open_path(projects[i].string());
    if (!file) return;
    auto built = build_ifc_model(*file);
    if (!built) return;
    const IfcModel& model = built->model;
    for (const IfcEntity& e : model.entities)
      if (const auto* b = std::get_if<BuildingElement>(&e))
        if (upper_class(b->ifc_type) == "IFCBUILDINGSTOREY") ++w.levels;
    const std::uint64_t key = std::hash<std::string>{}(w.name);
    const StepFileText first =
        write_ifc_step(model, {.document_key = key, .created_seconds = 1, .grid_axes = {}});
    const StepFileText second =
        write_ifc_step(model, {.document_key = key, .created_seconds = 2, .grid_axes = {}});
    if (guids_of(first.text) != guids_of(second.text))
      w.fault += " GlobalIds differ between two exports;";
    std::map<std::string, std::string> seen;  // GlobalId -> the line that has it
    for (const step_test::Line& l : step_test::data_lines(first.text)) {
      const std::string& a = l.attributes.front();
      if (step_test::has_global_id(l.cls)) {
        const auto [at, fresh] = seen.emplace(a, l.text.substr(0, 100));
        if (!fresh)
          w.fault += " GlobalId twice: " + at->second + " and " + l.text.substr(0, 100) + ";";
      }
      ++w.classes[l.cls];
      for (const std::uint64_t r : l.references)
        if (r >= l.id) w.fault += fmt::format(" #{} refers forward;", l.id);
    }
    if (w.classes["IFCBUILDINGSTOREY"] != std::max<std::size_t>(w.levels, 1))
      w.fault +=
          fmt::format(" {} storeys for {} levels;", w.classes["IFCBUILDINGSTOREY"], w.levels);
    w.path = dir / (std::to_string(i) + ".ifc");
    std::ofstream(w.path, std::ios::binary) << first.text;
  });

  std::vector<fs::path> files;
  for (const Written& w : written)
    if (!w.path.empty()) files.push_back(w.path);
  const auto peer = peer_check(files);
  std::size_t levels = 0, storeys_read = 0;
  std::map<std::string, std::size_t> totals;
  for (const Written& w : written) {
    SCOPED_TRACE(w.name);
    EXPECT_TRUE(w.fault.empty()) << w.fault;
    if (w.path.empty()) continue;  // a file that does not convert has its own suite
    levels += w.levels;
    for (const std::string& cls : kCounted)
      totals[cls] += w.classes.count(cls) ? w.classes.at(cls) : 0;
    if (peer.empty()) continue;
    const auto found = peer.find(w.path.string());
    ASSERT_NE(found, peer.end());
    const auto& f = found->second;
    EXPECT_EQ(f[0], "ok");
    EXPECT_EQ(std::stoull(f[1]), std::max<std::size_t>(w.levels, 1));
    storeys_read += std::stoull(f[1]);
    EXPECT_EQ(f[2], "0") << f[3];
    for (const std::string& cls : kCounted) {
      const std::string want =
          cls + "=" + std::to_string(w.classes.count(cls) ? w.classes.at(cls) : 0);
      EXPECT_NE((";" + f[4] + ";").find(";" + want + ";"), std::string::npos)
          << want << " " << f[4];
    }
  }
  fs::remove_all(dir);
  std::printf("%zu projects, %zu levels, %zu storeys read by web-ifc%s\n", projects.size(), levels,
              storeys_read, peer.empty() ? " (web-ifc not installed)" : "");
  for (const auto& [cls, n] : totals) std::printf("  %-20s %zu\n", cls.c_str(), n);
  EXPECT_EQ(totals, kCorpusTotals);
}

}  // namespace
}  // namespace quelmar
