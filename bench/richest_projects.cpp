/*
 * Ranks the corpus projects by their content and hands out the head of that ranking. The ranking
 * is made at most once per process: it is read from the cache file when the stored key still
 * matches the corpus, otherwise each project is extracted in parallel, sorted and written back.
 * The public functions share that one list, so they agree on the order. The cache reader and
 * writer must keep to the same row format.
 */
#include "richest_projects.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCacheName = "richest_projects.tsv";

// What the ranking was made from: one line per project, its name, size
// and modification time.
std::string corpus_key(const std::vector<fs::path>& projects) {
  // The error code overloads do not throw: a file that cannot be queried still adds a line, with
  // the failure values in place of size and time.
  std::string key;
  for (const fs::path& path : projects) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    const auto time = fs::last_write_time(path, ec).time_since_epoch().count();
    key +=
        path.filename().string() + '\t' + std::to_string(size) + '\t' + std::to_string(time) + '\n';
  }
  return key;
}

// A file that does not open or extract comes back with its path and zero counts. Without a class
// table or a wall class in it, only the wall count stays zero.
ProjectContent content_of(const fs::path& path) {
  ProjectContent content{path};
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(path));
  if (!file) return content;
  auto geometry = extract_file_geometry(*file);
  if (!geometry) return content;
  const ModelGeometry& model = geometry->model;
  auto classes = class_table(*file);
  const auto wall = classes ? (*classes)->tag_of("VWall") : std::nullopt;
  content.placed_elements = model.instances.size();
  for (const auto& [id, placed] : model.instances) {
    const auto tag = model.class_tags.find(id);
    if (wall && tag != model.class_tags.end() && (*classes)->derives_from(tag->second, *wall))
      ++content.walls;
    // Triangles count once per placement: a mesh of 12 triangles placed three times adds 36.
    for (const MeshInstance& instance : placed)
      if (instance.mesh_index < model.meshes.size())
        content.triangles += model.meshes[instance.mesh_index].triangle_count();
  }
  return content;
}

// Strict ordering for std::sort. The name decides between equal counts, so the order does not
// depend on how the sort treats equals.
bool richer(const ProjectContent& a, const ProjectContent& b) {
  if (a.placed_elements != b.placed_elements) return a.placed_elements > b.placed_elements;
  if (a.walls != b.walls) return a.walls > b.walls;
  if (a.triangles != b.triangles) return a.triangles > b.triangles;
  return a.path.filename() < b.path.filename();
}

// Empty means a miss: no file, another key, or one malformed row, which discards the rows already
// read as well.
std::vector<ProjectContent> read_cache(const std::string& key) {
  std::ifstream in(kCacheName);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  if (!all.starts_with(key)) return {};
  std::vector<ProjectContent> out;
  std::istringstream rows(all.substr(key.size()));
  std::string line;
  while (std::getline(rows, line)) {
    std::istringstream row(line);
    std::string name;
    ProjectContent c;
    if (!std::getline(row, name, '\t') || !(row >> c.placed_elements >> c.walls >> c.triangles))
      return {};
    // The cache holds bare file names, so the path is looked up in the corpus again.
    c.path = corpus::corpus_file(name);
    out.push_back(std::move(c));
  }
  return out;
}

void write_cache(const std::string& key, const std::vector<ProjectContent>& ranking) {
  std::ofstream out(kCacheName, std::ios::trunc);
  out << key;
  for (const ProjectContent& c : ranking)
    out << c.path.filename().string() << '\t' << c.placed_elements << '\t' << c.walls << '\t'
        << c.triangles << '\n';
}

std::vector<ProjectContent> rank_corpus() {
  std::vector<fs::path> projects;
  for (const fs::path& path : corpus::corpus_paths())
    if (path.extension() == ".rvt") projects.push_back(path);
  // The closing line marks the end of the key. Without it, a cache made from projects A and B
  // would still match by prefix once B, the last one, was gone.
  const std::string key = corpus_key(projects) + "--\n";
  if (auto cached = read_cache(key); !cached.empty()) return cached;
  std::vector<ProjectContent> ranking(projects.size());
  // Each task writes only its own preallocated slot, so no lock is needed.
  tbb::parallel_for(std::size_t{0}, projects.size(),
                    [&](std::size_t i) { ranking[i] = content_of(projects[i]); });
  std::sort(ranking.begin(), ranking.end(), richer);
  write_cache(key, ranking);
  return ranking;
}

}  // namespace

const std::vector<ProjectContent>& projects_by_content() {
  // Initialised on first use, even with concurrent callers; the returned reference stays valid
  // until the program exits, and later corpus changes go unseen.
  static const std::vector<ProjectContent> ranking = rank_corpus();
  return ranking;
}

std::vector<fs::path> richest_projects(std::size_t n) {
  const auto& ranking = projects_by_content();
  std::vector<fs::path> out;
  const auto add = [&](const fs::path& path) {
    // Both the limit and the duplicate check sit here, so the calls below can offer the same path
    // repeatedly. With n = 2 and three different leaders, the triangle leader is dropped.
    if (out.size() < n && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
  };
  // The leader of each measure first, so that a few projects cover all
  // three; the rest by the ranking.
  using Measure = std::uint64_t ProjectContent::*;
  for (const Measure measure :
       {&ProjectContent::placed_elements, &ProjectContent::walls, &ProjectContent::triangles}) {
    const auto leader = std::max_element(
        ranking.begin(), ranking.end(),
        [&](const ProjectContent& a, const ProjectContent& b) { return a.*measure < b.*measure; });
    if (leader != ranking.end()) add(leader->path);
  }
  for (const ProjectContent& c : ranking) add(c.path);
  return out;
}

fs::path richest_project() {
  const auto& ranking = projects_by_content();
  return ranking.empty() ? fs::path() : ranking.front().path;
}

fs::path named_or_richest_project() {
  // A set variable wins before anything is ranked, and its value is returned without a check that
  // the file exists.
  if (const char* named = std::getenv("DORVEK_BENCH_PROJECT")) return named;
  return richest_project();
}

}  // namespace quelmar::bench
