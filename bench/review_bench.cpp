// The review history and the view package beside the limits they answer to,
// in one run:
//   - one store mutation (lock, fresh read, change, write through a
//     temporary file, rename) on a 10,000-issue history, beside Python's
//     json.load, json.dump and os.replace of the same file (the Python
//     rounds are timed inside one python3 process, so its start-up is not
//     counted against it);
//   - the view package of a large generated scene and of the corpus project
//     whose meshes hold the most triangles, each beside zlib level 1 over
//     the very same uncompressed stream plus writing the same JSON.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "richest_projects.hpp"
#include "src/json/writer.hpp"
#include "src/model/load_job.hpp"
#include "src/review_issues/issue_lifecycle.hpp"
#include "src/review_view/view_package.hpp"

namespace {

using namespace dorvek;
namespace fs = std::filesystem;

constexpr int kIssues = 10'000;

Database make_history(std::string model_id) {
  Database db = new_review_database(std::move(model_id));
  db.next_id = kIssues + 1;
  for (int i = 1; i <= kIssues; ++i) {
    Issue issue;
    issue.id = static_cast<std::uint64_t>(i);
    issue.version = 1;
    issue.status = i % 4 == 0 ? IssueStatus::Applied : IssueStatus::Queued;
    issue.text = "Сдвинуть стену на 200 мм к оси " + std::to_string(i % 40);
    issue.source = "text";
    ElementContext element;
    element.id = i;
    element.name = "Wall " + std::to_string(i);
    element.category = "Walls";
    element.ifc = "IFCWALL";
    element.level_id = 3;
    element.min_m = PointM{i * 0.1, 1.5, 0.0};
    element.max_m = PointM{i * 0.1 + 4.25, 1.7, 3.0};
    issue.anchor = ElementsAnchor{{element}};
    issue.view.kind = "plan";
    issue.view.name = "Level 1";
    issue.view.axes = {"A", "B", "1"};
    issue.source_id = std::string(64, 'a');
    issue.document_token = "1-2-3";
    issue.created_ms = issue.updated_ms = 1765000000000 + static_cast<std::uint64_t>(i) * 1000;
    db.issues.push_back(std::move(issue));
  }
  return db;
}

struct HistoryFixture {
  fs::path dir = fs::temp_directory_path() / ("dorvek_review_bench_" + std::to_string(::getpid()));
  ReviewStore store;
  HistoryFixture() {
    fs::create_directories(dir);
    ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
    store = *ReviewStore::open(std::nullopt, "bench");
    store.source_id = std::string(64, 'a');
    fs::create_directories(store.path.parent_path());
    (void)save_review_history(store.path, make_history(store.model_id()));
    (void)store.reload();
  }
  ~HistoryFixture() { fs::remove_all(dir); }
};

HistoryFixture& history() {
  static HistoryFixture fixture;
  return fixture;
}

void BM_ReviewStoreMutation(benchmark::State& state) {
  HistoryFixture& fixture = history();
  std::uint64_t version = fixture.store.database.issues[0].version;
  const auto bytes = static_cast<std::int64_t>(fs::file_size(fixture.store.path));
  int round = 0;
  for (auto _ : state) {
    auto edited =
        edit_issue(fixture.store, 1, version, "Сдвинуть стену, вариант " + std::to_string(++round));
    if (!edited) {
      state.SkipWithError(edited.error().c_str());
      break;
    }
    version = edited->version;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Seconds per round of Python's load, change, dump and replace of the same
// history, measured by Python itself over `rounds` rounds.
double python_seconds_per_round(const fs::path& history_file, int rounds) {
  const fs::path script = history_file.parent_path() / "peer.py";
  std::ofstream(script) << R"(import json, os, sys, time
path, rounds = sys.argv[1], int(sys.argv[2])
start = time.perf_counter()
for i in range(rounds):
    with open(path, encoding="utf-8") as f:
        db = json.load(f)
    db["issues"][1]["text"] = "Python round %d" % i
    db["issues"][1]["version"] += 1
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(db, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(tmp, path)
print((time.perf_counter() - start) / rounds)
)";
  const std::string command =
      "python3 '" + script.string() + "' '" + history_file.string() + "' " + std::to_string(rounds);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return -1;
  char line[64] = {};
  if (!std::fgets(line, sizeof line, pipe.get())) return -1;
  return std::atof(line);
}

void BM_PythonJsonMutation(benchmark::State& state) {
  HistoryFixture& fixture = history();
  const fs::path copy = fixture.dir / "python_history.json";
  fs::copy_file(fixture.store.path, copy, fs::copy_options::overwrite_existing);
  const auto bytes = static_cast<std::int64_t>(fs::file_size(copy));
  const double seconds = python_seconds_per_round(copy, 20);
  if (seconds <= 0) {
    state.SkipWithError("python3 did not report its time");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetBytesProcessed(state.iterations() * bytes);
}

// About two million triangles over 3,000 meshes, each placed twice.
const Model& scene() {
  static const Model model = [] {
    Model m;
    m.name = "Bench";
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    for (int mesh = 0; mesh < 3000; ++mesh) {
      quelmar::GeometryMesh g;
      constexpr int kSide = 18;  // an 18 x 18 grid: 578 triangles
      for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
          g.positions.insert(g.positions.end(), {float(mesh * 10 + x) * 0.37f, float(y) * 0.41f,
                                                 float((x * 7 + y * 3 + mesh) % 11) * 0.05f});
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const std::uint32_t a = std::uint32_t(y * (kSide + 1) + x), b = a + 1, c = a + kSide + 1,
                              d = c + 1;
          g.indices.insert(g.indices.end(), {a, b, d, a, d, c});
        }
      geometry->meshes.push_back(std::move(g));
    }
    m.catalog.geometry = geometry;
    for (ElementId id = 1; id <= 6000; ++id) {
      Element e(id, {MeshPlacement{.mesh_index = std::uint32_t((id - 1) % 3000),
                                   .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, double(id), 0}}});
      e.ifc = "IFCWALL";
      e.name = "Wall " + std::to_string(id);
      m.elements.emplace(id, std::move(e));
    }
    return m;
  }();
  return model;
}

std::vector<std::uint8_t> gunzip(const std::vector<std::uint8_t>& block) {
  z_stream z{};
  inflateInit2(&z, 16 + 15);
  z.next_in = const_cast<std::uint8_t*>(block.data());
  z.avail_in = static_cast<uInt>(block.size());
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> chunk(1 << 16);
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
  }
  inflateEnd(&z);
  return out;
}

void BM_ViewPackage(benchmark::State& state) {
  const Model& model = scene();
  std::size_t raw = 0;
  for (auto _ : state) {
    auto package = review_view_package(model, {}, {});
    if (!package) {
      state.SkipWithError(package.error().c_str());
      break;
    }
    std::string text;
    json::JsonWriter writer(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
    writer.value(package->json);
    (void)writer.finish();
    benchmark::DoNotOptimize(text.data());
    if (raw == 0) raw = gunzip(package->bin).size();
    state.counters["gzip_bytes"] = static_cast<double>(package->bin.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(raw));
}

// The floor a package is held to: the same uncompressed stream through zlib
// level 1 as one gzip member into a fresh output (the package makes one per
// export), and the same JSON written. Returns the member's size.
std::size_t zlib_floor_once(const std::vector<std::uint8_t>& raw, const json::JsonValue& document) {
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(raw.size())) + 64);
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<std::uint8_t*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  const std::size_t written = z.total_out;
  deflateEnd(&z);
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  writer.value(document);
  (void)writer.finish();
  benchmark::DoNotOptimize(text.data());
  benchmark::DoNotOptimize(out.data());
  return written;
}

// The generated scene's package's floor.
void BM_ViewPackageZlibFloor(benchmark::State& state) {
  const auto package = review_view_package(scene(), {}, {});
  if (!package) {
    state.SkipWithError(package.error().c_str());
    return;
  }
  const std::vector<std::uint8_t> raw = gunzip(package->bin);
  for (auto _ : state) {
    state.counters["gzip_bytes"] = static_cast<double>(zlib_floor_once(raw, package->json));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(raw.size()));
}

// The corpus project whose placed meshes hold the most triangles, loaded
// once; none without a corpus.
std::string richest_name;  // its file name, the benchmarks' label

const Model* richest_in_triangles() {
  static const std::optional<Model> model = []() -> std::optional<Model> {
    const auto& ranked = quelmar::bench::projects_by_content();
    const auto most =
        std::max_element(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.triangles < b.triangles; });
    if (most == ranked.end()) return std::nullopt;
    richest_name = most->path.filename().string();
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, most->path, most->path.filename().string());
    if (!loaded) return std::nullopt;
    return std::move(loaded->model);
  }();
  return model ? &*model : nullptr;
}

// The package and its floor on that project, side by side. A corpus
// project's package takes a few milliseconds, so each round makes sixteen,
// long enough to time.
constexpr int kCorpusPackages = 16;

void BM_ViewPackageRichestProject(benchmark::State& state) {
  const Model* model = richest_in_triangles();
  if (!model) {
    state.SkipWithError("no corpus project that loads");
    return;
  }
  state.SetLabel(richest_name);
  for (auto _ : state) {
    for (int round = 0; round < kCorpusPackages; ++round) {
      auto package = review_view_package(*model, {}, {});
      if (!package) {
        state.SkipWithError(package.error().c_str());
        break;
      }
      std::string text;
      json::JsonWriter writer(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
      writer.value(package->json);
      (void)writer.finish();
      benchmark::DoNotOptimize(text.data());
      state.counters["gzip_bytes"] = static_cast<double>(package->bin.size());
    }
  }
}

void BM_ViewPackageRichestProjectZlibFloor(benchmark::State& state) {
  const Model* model = richest_in_triangles();
  if (!model) {
    state.SkipWithError("no corpus project that loads");
    return;
  }
  const auto package = review_view_package(*model, {}, {});
  if (!package) {
    state.SkipWithError(package.error().c_str());
    return;
  }
  const std::vector<std::uint8_t> raw = gunzip(package->bin);
  for (auto _ : state) {
    for (int round = 0; round < kCorpusPackages; ++round) {
      state.counters["gzip_bytes"] = static_cast<double>(zlib_floor_once(raw, package->json));
    }
  }
  state.counters["raw_bytes"] = static_cast<double>(raw.size());
}

}  // namespace

BENCHMARK(BM_ReviewStoreMutation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonJsonMutation)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPackageZlibFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPackageRichestProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPackageRichestProjectZlibFloor)->Unit(benchmark::kMillisecond);
