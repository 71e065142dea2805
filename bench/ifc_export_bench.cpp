// The IFC export of every corpus project on one thread, side by side with
// what it is measured against, in one run:
//
//   BM_IfcConversionCorpus  opening every project and converting it into its
//                           building model (build_ifc_model)
//   BM_IfcExportCorpus      writing every converted model as an IFC4 file
//                           with its project's meshes, as an unchanged
//                           project is exported (collect_export_geometry,
//                           then write_ifc_step); the target is at most the
//                           conversion's time. Bytes/s is the writing rate;
//                           `peer_MBps` is web-ifc's parse rate of the same
//                           files (tests/ifc_peer/parse_speed.mjs, fastest of
//                           five passes each, one thread), `x_peer` our rate
//                           over it: the target is at least 0.5.
//
// Run pinned to one core (taskset -c N) so that both sides get the same one.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include "peer_output.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/model_export_source.hpp"
#include "quelmar/ifc/step_writer/step_writer.hpp"
#include "tests/support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& p : quelmar::corpus::corpus_paths())
    if (p.extension() == ".rvt") out.push_back(p);
  return out;
}

struct Converted {
  quelmar::IfcModel model;
  std::optional<quelmar::ModelGeometry> geometry;
};

const std::vector<Converted>& models() {
  static const std::vector<Converted> all = [] {
    std::vector<Converted> out;
    for (const fs::path& p : projects()) {
      auto file = quelmar::RvtFile::open_path(p.string());
      if (!file) continue;
      auto built = quelmar::build_ifc_model(*file);
      if (built) out.push_back({std::move(built->model), std::move(built->geometry)});
    }
    return out;
  }();
  return all;
}

// The file of one project as its unchanged export writes it: the elements'
// meshes in place of their boxes.
quelmar::StepFileText export_project(const Converted& c, std::uint64_t key) {
  if (!c.geometry)
    return quelmar::write_ifc_step(c.model,
                                   {.document_key = key, .created_seconds = 0, .grid_axes = {}});
  const quelmar::ModelExportSource source(*c.geometry);
  const quelmar::IfcExportGeometry geometry =
      quelmar::collect_export_geometry(c.model, source.source());
  return quelmar::write_ifc_step(
      c.model, {.geometry = &geometry, .document_key = key, .created_seconds = 0, .grid_axes = {}});
}

// web-ifc's parse rate (MiB/s) of the files we write, or none.
std::optional<double> peer_parse_rate() {
  const fs::path peer = dorvek::test_paths::source_dir() / "tests/ifc_peer";
  if (!fs::exists(peer / "node_modules" / "web-ifc")) return std::nullopt;
  const fs::path dir =
      fs::temp_directory_path() / ("ifc_export_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string command = fmt::format("node '{}' 5", (peer / "parse_speed.mjs").string());
  for (std::size_t i = 0; i < models().size(); ++i) {
    const fs::path path = dir / (std::to_string(i) + ".ifc");
    std::ofstream(path, std::ios::binary) << export_project(models()[i], i).text;
    command += " '" + path.string() + "'";
  }
  const std::optional<std::string> printed = bench::peer_output(command + " 2>/dev/null");
  fs::remove_all(dir);
  long long bytes = 0;
  double best_ms = 0;
  if (!printed ||
      std::sscanf(printed->c_str(), R"({"bytes":%lld,"best_ms":%lf})", &bytes, &best_ms) != 2 ||
      best_ms <= 0)
    return std::nullopt;
  return bytes / (1024.0 * 1024.0) / (best_ms / 1000);
}

void BM_IfcConversionCorpus(benchmark::State& state) {
  const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const std::vector<fs::path> paths = projects();
  std::size_t entities = 0;
  for (auto _ : state) {
    entities = 0;
    for (const fs::path& p : paths) {
      auto file = quelmar::RvtFile::open_path(p.string());
      if (!file) continue;
      auto built = quelmar::build_ifc_model(*file);
      if (built) entities += built->model.entities.size();
      benchmark::DoNotOptimize(built);
    }
  }
  state.counters["projects"] = static_cast<double>(paths.size());
  state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_IfcConversionCorpus)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_IfcExportCorpus(benchmark::State& state) {
  const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const auto& all = models();
  static const std::optional<double> peer = peer_parse_rate();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto file = export_project(all[i], i);
      bytes += file.text.size();
      benchmark::DoNotOptimize(file);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["projects"] = static_cast<double>(all.size());
  state.counters["file_MiB"] = bytes / (1024.0 * 1024.0);
  if (peer) {
    state.counters["peer_MBps"] = *peer;
    state.counters["x_peer"] = benchmark::Counter(bytes / (1024.0 * 1024.0) / *peer,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  }
}
BENCHMARK(BM_IfcExportCorpus)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
