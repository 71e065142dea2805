// Every real project, exported unchanged and again after one edit, as the
// window and the MCP tool export it: web-ifc (pinned in tests/ifc_peer,
// which nobody here wrote) opens both files with one storey per level of
// the project, IFC4's attribute count on every line and the element classes
// we wrote; both roads give the same elements the same GlobalIds; web-ifc's
// boxes of the elements agree with the editor's within 0.002 ft; and our own
// IFC reader reads each file back with its storeys.

#include <cmath>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "quelmar/base/limits.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/ifc/step_writer/ifc_guid.hpp"
#include "quelmar/ifc/step_writer/step_lines_test_support.hpp"
#include "src/export/ifc/export_model_ifc.hpp"
#include "src/export/ifc/ifc_export_identity.hpp"
#include "src/export/ifc/model_ifc_file.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/load_job.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using quelmar::step_test::data_lines;
using quelmar::step_test::Line;

const std::vector<std::string> kCounted = {"IFCWALL", "IFCCURTAINWALL", "IFCSLAB",
                                           "IFCROOF", "IFCDOOR",        "IFCWINDOW"};

// The corpus's totals as the building model writes them (the library's
// corpus suite says how they stand to the records): the editor's road,
// whose own elements hold fewer walls, writes the rest from the building
// model and reaches the same.
const std::map<std::string, std::size_t> kCorpusTotals = {{"IFCWALL", 246}, {"IFCCURTAINWALL", 867},
                                                          {"IFCSLAB", 22},  {"IFCROOF", 14},
                                                          {"IFCDOOR", 13},  {"IFCWINDOW", 2}};

struct Road {
  fs::path path;
  std::map<std::string, std::size_t> classes;
  std::set<std::string> product_guids;
  std::map<std::uint64_t, std::string> guid_of_line;
};

struct Project {
  std::string name;
  std::string fault;
  std::size_t levels = 0;
  bool edited = false;
  bool old_release = false;  // before the first release the editor writes
  std::string refusal;       // of the last edit tried, when none was taken
  Road unchanged, after_edit;
  // Editor element boxes (feet) by GlobalId.
  std::map<std::string, std::pair<Point3d, Point3d>> boxes;
};

// The box of the element's placed mesh corners that triangles use (feet),
// as web-ifc's is of its triangles.
std::optional<std::pair<Point3d, Point3d>> placed_box(const Model& model, const Element& e) {
  Point3d lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  for (const MeshPlacement& part : e.parts) {
    const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
    if (!mesh) continue;
    const auto& m = part.transform;
    for (const std::uint32_t k : mesh->indices) {
      if (3 * std::size_t{k} + 2 >= mesh->positions.size()) continue;
      const double x = mesh->positions[3 * k], y = mesh->positions[3 * k + 1],
                   z = mesh->positions[3 * k + 2];
      for (int a = 0; a < 3; ++a) {
        const double v = m[a] * x + m[3 + a] * y + m[6 + a] * z + m[9 + a];
        lo[a] = std::min(lo[a], v);
        hi[a] = std::max(hi[a], v);
      }
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return std::pair{lo, hi};
}

constexpr std::int64_t kCommentsParameter = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS

// The first edit of a project the editor takes, in this order: a number
// parameter of an element raised by one, an element's comment, a text of
// the project information, a level's name. What was edited, or the last
// refusal; an empty text when the project offers nothing to edit.
std::expected<std::string, std::string> one_edit(Model& model) {
  std::string refusal;
  const auto take = [&](const EditCommand& command) {
    const auto done = model.apply_edit(command);
    if (!done) refusal = done.error();
    return done.has_value();
  };
  for (const auto& [id, e] : model.elements)
    for (const auto& [param, value] : e.params) {
      const auto* number = std::get_if<quelmar::ParamValue::Double>(&value.value);
      if (number && std::isfinite(number->value) &&
          take(edit::SetParam{id, param, number->value + 1}))
        return fmt::format("parameter {} of {}", param, id);
    }
  for (const auto& [id, e] : model.elements)
    if (take(edit::SetParam{id, kCommentsParameter, std::string("edited")}))
      return fmt::format("comment of {}", id);
  if (model.project_info)
    for (const auto& [param, value] : model.project_info->parameters) {
      const auto* text = std::get_if<quelmar::ParamValue::Text>(&value.value);
      if (text && take(edit::SetParam{model.project_info->element_id, param, text->value + " 2"}))
        return fmt::format("project parameter {}", param);
    }
  for (const Level& level : model.levels)
    if (take(edit::Rename{level.id, level.name + " 2"})) return fmt::format("level {}", level.id);
  if (refusal.empty()) return std::string();
  return std::unexpected(refusal);
}

Road road_of(const std::string& text, const fs::path& path, std::string& fault) {
  Road road;
  road.path = path;
  std::set<std::string> seen;
  for (const Line& l : data_lines(text)) {
    ++road.classes[l.cls];
    if (!quelmar::step_test::has_global_id(l.cls)) continue;
    if (!seen.insert(l.attributes[0]).second)
      fault += " GlobalId twice: " + l.text.substr(0, 80) + ";";
    road.guid_of_line[l.id] = l.attributes[0];
    if (quelmar::ifc4_product_class(l.cls)) road.product_guids.insert(l.attributes[0]);
  }
  std::ofstream(path, std::ios::binary) << text;
  return road;
}

void read_back(const std::string& text, std::size_t levels, const char* road, std::string& fault) {
  const auto read =
      read_ifc_step(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!read) {
    // A file without one element that has geometry is refused as empty.
    if (text.find("IFCTRIANGULATEDFACESET") != std::string::npos)
      fault += std::string(" our reader refuses the ") + road + " file: " + read.error() + ";";
    return;
  }
  // Every element written with a body reads back as an element of its class.
  std::map<std::string, std::size_t> drawn, back;
  for (const Line& l : data_lines(text))
    if (quelmar::ifc4_product_class(l.cls) && l.attributes[6] != "$") ++drawn[l.cls];
  for (const IfcImportElement& e : read->elements) ++back[e.class_name];
  for (const std::string& cls : kCounted)
    if (drawn[cls] != back[cls])
      fault += std::string(" our reader finds ") + std::to_string(back[cls]) + " " + cls + " of " +
               std::to_string(drawn[cls]) + " in the " + road + " file;";
  if (read->storeys.size() != std::max<std::size_t>(levels, 1))
    fault += std::string(" our reader finds ") + std::to_string(read->storeys.size()) +
             " storeys in the " + road + " file;";
}

std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find(by, at)) != std::string::npos; at = tab + 1)
    out.push_back(line.substr(at, tab - at));
  out.push_back(line.substr(at));
  return out;
}

std::string run(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

TEST(ModelIfcCorpus, BothRoadsWriteFilesWebIfcAndOurReaderReadWithTheLevels) {
  const fs::path peer = dorvek::test_paths::source_dir() / "tests/ifc_peer";
  const bool have_peer = fs::exists(peer / "node_modules" / "web-ifc" / "package.json");
  std::vector<fs::path> paths;
  for (const fs::path& p : quelmar::corpus::corpus_paths())
    if (p.extension() == ".rvt") paths.push_back(p);
  ASSERT_FALSE(paths.empty());
  const fs::path dir = fs::temp_directory_path() / ("model_ifc_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::vector<Project> projects(paths.size());
  tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
    Project& p = projects[i];
    p.name = paths[i].filename().string();
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, paths[i], p.name);
    if (!loaded) return;  // the model's own suites cover what does not open
    Model& model = loaded->model;
    p.levels = model.levels.size();
    const std::uint64_t key = ifc_export_identity(model).identity_hash;
    for (const auto& [id, e] : model.elements)
      if (const auto box = placed_box(model, e)) p.boxes[quelmar::ifc_element_guid(key, id)] = *box;

    const std::string before = write_model_ifc(model, 1);
    p.unchanged = road_of(before, dir / (std::to_string(i) + "_unchanged.ifc"), p.fault);
    read_back(before, p.levels, "unchanged", p.fault);

    // One edit sends the export down the editor's road.
    const auto edit = one_edit(model);
    p.edited = edit.has_value() && !edit->empty();
    p.refusal = edit ? "" : edit.error();
    p.old_release = model.rvt_version && *model.rvt_version < quelmar::first_editable_release;
    if (p.edited && !ifc_export_needs_editor_writer(ifc_export_state(model)))
      p.fault += " the edit (" + *edit + ") leaves the export on the unchanged road;";
    if (!p.edited) return;
    const std::string after = write_model_ifc(model, 1);
    p.after_edit = road_of(after, dir / (std::to_string(i) + "_edited.ifc"), p.fault);
    read_back(after, p.levels, "edited", p.fault);
    if (p.unchanged.product_guids != p.after_edit.product_guids)
      p.fault += " the roads give different element GlobalIds;";
    for (const std::string& cls : kCounted)
      if (p.unchanged.classes[cls] != p.after_edit.classes[cls])
        p.fault += " " + cls + " " + std::to_string(p.unchanged.classes[cls]) + " unchanged, " +
                   std::to_string(p.after_edit.classes[cls]) + " edited;";
  });

  // web-ifc's reading of every file, and its boxes of every product.
  std::map<std::string, std::vector<std::string>> checks;
  std::map<std::string, std::string> census;
  if (have_peer) {
    std::string files;
    for (const Project& p : projects)
      for (const Road* r : {&p.unchanged, &p.after_edit})
        if (!r->path.empty()) files += " '" + r->path.string() + "'";
    std::istringstream check(
        run("node '" + (peer / "ifc_export_check.mjs").string() + "'" + files + " 2>/dev/null"));
    for (std::string line; std::getline(check, line);) {
      auto fields = split(line, '\t');
      if (fields.size() == 7) checks[fields[0]] = std::vector(fields.begin() + 1, fields.end());
    }
    std::istringstream boxes(
        run("node '" + (peer / "ifc_census.mjs").string() + "'" + files + " 2>/dev/null"));
    for (std::string line; std::getline(boxes, line);) {
      const std::size_t at = line.find("\"path\":\"");
      if (at == std::string::npos) continue;
      census[line.substr(at + 8, line.find('"', at + 8) - at - 8)] = line;
    }
  }

  std::size_t levels = 0, storeys = 0, edited = 0, refused = 0, compared_boxes = 0;
  double worst_feet = 0;
  std::map<std::string, std::size_t> totals, edited_totals;
  for (const Project& p : projects) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(p.fault.empty()) << p.fault;
    if (p.unchanged.path.empty()) continue;
    levels += p.levels;
    edited += p.edited;
    // Every project takes an edit but those of releases the editor does not
    // write, which refuse each one.
    if (!p.edited) {
      ++refused;
      EXPECT_TRUE(p.old_release && !p.refusal.empty()) << "no edit taken: " << p.refusal;
      std::printf("%s: no edit taken: %s\n", p.name.c_str(), p.refusal.c_str());
    }
    const Road& last = p.edited ? p.after_edit : p.unchanged;
    for (const std::string& cls : kCounted) {
      totals[cls] += p.unchanged.classes.count(cls) ? p.unchanged.classes.at(cls) : 0;
      edited_totals[cls] += last.classes.count(cls) ? last.classes.at(cls) : 0;
    }
    if (!have_peer) continue;
    for (const Road* r : {&p.unchanged, &p.after_edit}) {
      if (r->path.empty()) continue;
      const auto found = checks.find(r->path.string());
      ASSERT_NE(found, checks.end()) << r->path;
      const auto& f = found->second;
      EXPECT_EQ(f[0], "ok") << r->path;
      EXPECT_EQ(std::stoull(f[1]), std::max<std::size_t>(p.levels, 1)) << r->path;
      if (r == &p.unchanged) storeys += std::stoull(f[1]);
      EXPECT_EQ(f[2], "0") << f[3];
      for (const std::string& cls : kCounted) {
        const std::string want =
            cls + "=" + std::to_string(r->classes.count(cls) ? r->classes.at(cls) : 0);
        EXPECT_NE((";" + f[4] + ";").find(";" + want + ";"), std::string::npos) << want;
      }
      // Boxes: web-ifc's in metres, Z up; ours in feet.
      const auto line = census.find(r->path.string());
      if (line == census.end()) continue;
      const std::string& json = line->second;
      for (std::size_t at = json.find("{\"id\":"); at != std::string::npos;
           at = json.find("{\"id\":", at + 1)) {
        const std::uint64_t id = std::stoull(json.substr(at + 6));
        const auto guid = r->guid_of_line.find(id);
        if (guid == r->guid_of_line.end()) continue;
        const auto ours = p.boxes.find(guid->second.substr(1, 22));
        if (ours == p.boxes.end()) continue;
        const std::size_t lo = json.find("\"lo\":[", at), hi = json.find("\"hi\":[", at);
        if (lo == std::string::npos || hi == std::string::npos) continue;
        const auto lo3 = split(json.substr(lo + 6, json.find(']', lo) - lo - 6), ',');
        const auto hi3 = split(json.substr(hi + 6, json.find(']', hi) - hi - 6), ',');
        double worst = 0;
        for (int k = 0; k < 3; ++k) {
          worst = std::max(worst, std::fabs(std::stod(lo3[k]) / 0.3048 - ours->second.first[k]));
          worst = std::max(worst, std::fabs(std::stod(hi3[k]) / 0.3048 - ours->second.second[k]));
        }
        worst_feet = std::max(worst_feet, worst);
        ++compared_boxes;
        EXPECT_LE(worst, 0.002) << r->path << " #" << id << " web-ifc " << lo3[0] << "," << lo3[1]
                                << "," << lo3[2] << " .. " << hi3[0] << "," << hi3[1] << ","
                                << hi3[2] << " m, ours " << ours->second.first[0] << ","
                                << ours->second.first[1] << "," << ours->second.first[2] << " .. "
                                << ours->second.second[0] << "," << ours->second.second[1] << ","
                                << ours->second.second[2] << " ft";
      }
    }
  }
  fs::remove_all(dir);
  std::printf(
      "%zu projects (%zu also edited, %zu refuse every edit), %zu levels, %zu storeys read by "
      "web-ifc%s; %zu boxes compared, worst %.5f ft\n",
      projects.size(), edited, refused, levels, storeys,
      have_peer ? "" : " (web-ifc not installed)", compared_boxes, worst_feet);
  for (const auto& [cls, n] : totals) std::printf("  %-16s %zu\n", cls.c_str(), n);
  EXPECT_EQ(totals, kCorpusTotals);
  EXPECT_EQ(edited_totals, kCorpusTotals);
}

// The shared IFC files our import reads: imported, exported again, and read
// by web-ifc, the product classes web-ifc counts are those of the original
// (of the classes the export writes as themselves). A file the import
// refuses, or web-ifc does not open, is passed over.
TEST(ModelIfcCorpus, ImportedIfcFilesExportWithTheirClassCounts) {
  const fs::path peer = dorvek::test_paths::source_dir() / "tests/ifc_peer";
  if (!fs::exists(peer / "node_modules" / "web-ifc" / "package.json"))
    GTEST_SKIP() << "web-ifc is not installed (npm ci --prefix tests/ifc_peer)";
  const fs::path dir = fs::temp_directory_path() / ("ifc_roundtrip_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::pair<fs::path, fs::path>> pairs;  // original, ours
  for (const fs::path& path : quelmar::corpus::ifc_paths()) {
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, path, path.filename().string());
    if (!loaded) continue;
    const fs::path ours = dir / path.filename();
    std::ofstream(ours, std::ios::binary) << write_model_ifc(loaded->model, 1);
    pairs.emplace_back(path, ours);
  }
  std::string files;
  for (const auto& [original, ours] : pairs)
    files += " '" + original.string() + "' '" + ours.string() + "'";
  std::map<std::string, std::vector<std::string>> checks;
  std::istringstream check(
      run("node '" + (peer / "ifc_export_check.mjs").string() + "'" + files + " 2>/dev/null"));
  for (std::string line; std::getline(check, line);) {
    auto fields = split(line, '\t');
    if (fields.size() == 7) checks[fields[0]] = std::vector(fields.begin() + 1, fields.end());
  }
  std::size_t compared = 0;
  for (const auto& [original, ours] : pairs) {
    SCOPED_TRACE(original.filename().string());
    const auto theirs = checks.find(original.string());
    if (theirs == checks.end() || theirs->second[0] != "ok") continue;
    // web-ifc knows the schemas from IFC2X3 on; an older file opens empty.
    std::ifstream in(original, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string schema = head.substr(std::min(head.find("FILE_SCHEMA"), head.size()), 40);
    if (schema.find("'IFC2X3'") == std::string::npos && schema.find("'IFC4") == std::string::npos)
      continue;
    const auto mine = checks.find(ours.string());
    ASSERT_NE(mine, checks.end());
    EXPECT_EQ(mine->second[0], "ok");
    EXPECT_EQ(mine->second[2], "0") << mine->second[3];
    // Storeys and the openings the import cuts are the import's to keep.
    std::map<std::string, std::string> want, got;
    for (const std::string& c : split(theirs->second[4], ';')) want[c.substr(0, c.find('='))] = c;
    for (const std::string& c : split(mine->second[4], ';')) got[c.substr(0, c.find('='))] = c;
    for (const char* cls :
         {"IFCWALL", "IFCSLAB", "IFCROOF", "IFCDOOR", "IFCWINDOW", "IFCCURTAINWALL"})
      EXPECT_EQ(got[cls], want[cls]) << cls;
    ++compared;
  }
  fs::remove_all(dir);
  std::printf("%zu IFC files imported and exported, %zu compared with web-ifc\n", pairs.size(),
              compared);
  EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace dorvek
