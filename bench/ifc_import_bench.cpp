// The IFC import's reader (read_ifc_step: the STEP text, placements, storeys,
// relationships, properties and every element's triangles) on the two
// largest real IFC files, side by side with web-ifc on the same bytes
// (tests/ifc_peer/import_speed.mjs: open the model and mesh every product,
// taking the vertex and index arrays; install it with
// `npm ci --prefix tests/ifc_peer`). The target is at least web-ifc's speed.
//
//   BM_IfcImportRead/<file>  ours, bytes/s of the file; `peer_MBps` is
//                            web-ifc's fastest of ten passes after a warm-up,
//                            `x_peer` how many times faster ours is
//   BM_PeerIfcImport/<file>  web-ifc's fastest pass as the iteration time
//
// Wall-clock time on both sides: the peer runs single-threaded, as ours does.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "peer_output.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "tests/support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;

struct PeerPass {
  double best_ms = 0;
  double median_ms = 0;
  int products = 0;
};

std::optional<PeerPass> run_peer(const fs::path& file) {
  const fs::path peer = dorvek::test_paths::source_dir() / "tests/ifc_peer";
  const fs::path script = peer / "import_speed.mjs";
  if (!fs::exists(peer / "node_modules" / "web-ifc")) return std::nullopt;
  const std::string command =
      fmt::format("node '{}' '{}' 10 2>/dev/null", script.string(), file.string());
  const std::optional<std::string> printed = bench::peer_output(command);
  if (!printed) return std::nullopt;
  const std::string& out = *printed;
  PeerPass pass;
  long long bytes = 0;
  if (std::sscanf(out.c_str(), R"({"bytes":%lld,"products":%d,"best_ms":%lf,"median_ms":%lf})",
                  &bytes, &pass.products, &pass.best_ms, &pass.median_ms) != 4)
    return std::nullopt;
  return pass;
}

struct Sample {
  fs::path path;
  std::vector<std::uint8_t> bytes;
  std::optional<PeerPass> peer;
};

// The two largest files of the IFC folder, with web-ifc's figures.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> s = [] {
    std::vector<fs::path> paths = quelmar::corpus::ifc_paths();
    std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
      return fs::file_size(a) > fs::file_size(b);
    });
    paths.resize(std::min<std::size_t>(paths.size(), 2));
    std::vector<Sample> out;
    for (const fs::path& p : paths)
      out.push_back(Sample{p, quelmar::corpus::read_file_bytes(p), run_peer(p)});
    return out;
  }();
  return s;
}

constexpr double kMiB = 1024.0 * 1024.0;

void BM_IfcImportRead(benchmark::State& state) {
  const Sample& sample = samples().at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(sample.path.filename().string());
  std::size_t elements = 0;
  for (auto _ : state) {
    auto result = dorvek::read_ifc_step(sample.bytes);
    if (!result) return state.SkipWithError(result.error().c_str());
    elements = result->elements.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
  state.counters["elements"] = static_cast<double>(elements);
  if (sample.peer) {
    const double peer_mbps = sample.bytes.size() / kMiB / (sample.peer->best_ms / 1000);
    state.counters["peer_MBps"] = peer_mbps;
    // Our speed over the peer's, from the mean time of our iterations.
    state.counters["x_peer"] =
        benchmark::Counter(static_cast<double>(sample.bytes.size()) / kMiB / peer_mbps,
                           benchmark::Counter::kIsIterationInvariantRate);
  }
}
BENCHMARK(BM_IfcImportRead)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerIfcImport(benchmark::State& state) {
  const Sample& sample = samples().at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(sample.path.filename().string());
  if (!sample.peer)
    return state.SkipWithError("web-ifc not installed (npm ci --prefix tests/ifc_peer) or failed");
  for (auto _ : state) state.SetIterationTime(sample.peer->best_ms / 1000.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
  state.counters["median_ms"] = sample.peer->median_ms;
  state.counters["products"] = sample.peer->products;
}
BENCHMARK(BM_PeerIfcImport)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
