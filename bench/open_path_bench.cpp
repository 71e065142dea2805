// BasicFileInfo of every real file of the corpus, opened from its path, side
// by side with the peer reader @phi-ag/rvt over the same files (run as a
// black box by bench/peer/basic_file_info.mjs; install it first with
// `npm ci --prefix bench/peer`). The target is 10 times the peer's speed.
//
//   BM_BasicFileInfoFromPath   RvtFile::open_path, then basic_file_info
//   BM_BasicFileInfoReadWhole  the whole file read first, then open_bytes
//   BM_PeerBasicFileInfo       the peer's fastest pass over the folder
//
// The time of each is one pass over the corpus; the first also shows its
// fastest pass (`best_ms`), the peer's fastest of ten (`peer_ms`, after a
// warm-up pass) and how many times faster ours is (`x_peer`).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "peer_output.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "tests/support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelmar;

std::vector<std::string> corpus_paths() {
  std::vector<std::string> paths;
  for (const std::string& name : corpus::corpus_files())
    paths.push_back(corpus::corpus_file(name).string());
  return paths;
}

const std::vector<std::string>& paths() {
  static const std::vector<std::string> p = corpus_paths();
  return p;
}

struct PeerPass {
  double best_ms = 0;
  double median_ms = 0;
  int read = 0;
  int refused = 0;
};

// One run of the peer script: a warm-up pass, then ten timed passes.
std::optional<PeerPass> run_peer() {
  const fs::path script = dorvek::test_paths::source_dir() / "bench/peer/basic_file_info.mjs";
  const fs::path folder = corpus::corpus_dir() / "files";
  if (!fs::exists(script) || !fs::exists(script.parent_path() / "node_modules"))
    return std::nullopt;
  const std::string command =
      fmt::format("node '{}' '{}' 10 2>/dev/null", script.string(), folder.string());
  const std::optional<std::string> printed = bench::peer_output(command);
  if (!printed) return std::nullopt;
  const std::string& out = *printed;
  PeerPass pass;
  int files = 0;
  if (std::sscanf(out.c_str(),
                  R"({"files":%d,"read":%d,"refused":%d,"best_ms":%lf,"median_ms":%lf})", &files,
                  &pass.read, &pass.refused, &pass.best_ms, &pass.median_ms) != 5)
    return std::nullopt;
  return pass;
}

const std::optional<PeerPass>& peer() {
  static const std::optional<PeerPass> p = run_peer();
  return p;
}

int basic_file_info_from_paths() {
  int read = 0;
  for (const std::string& path : paths()) {
    auto file = RvtFile::open_path(path);
    if (!file) continue;
    auto info = quelmar::basic_file_info(*file);
    benchmark::DoNotOptimize(info);
    read += info.has_value();
  }
  return read;
}

void BM_BasicFileInfoFromPath(benchmark::State& state) {
  if (paths().empty()) return state.SkipWithError("no corpus");
  int read = 0;
  double best_ms = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    read = basic_file_info_from_paths();
    best_ms = std::min(
        best_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  state.counters["files"] = static_cast<double>(paths().size());
  state.counters["read"] = read;
  state.counters["best_ms"] = best_ms;
  // The fastest pass of each, as the peer script reports its own.
  if (const auto& p = peer()) {
    state.counters["peer_ms"] = p->best_ms;
    state.counters["x_peer"] = p->best_ms / best_ms;
  }
}
BENCHMARK(BM_BasicFileInfoFromPath)->Unit(benchmark::kMillisecond);

void BM_BasicFileInfoReadWhole(benchmark::State& state) {
  if (paths().empty()) return state.SkipWithError("no corpus");
  for (auto _ : state) {
    for (const std::string& path : paths()) {
      auto file = RvtFile::open_bytes(corpus::read_file_bytes(path));
      if (!file) continue;
      auto info = quelmar::basic_file_info(*file);
      benchmark::DoNotOptimize(info);
    }
  }
}
BENCHMARK(BM_BasicFileInfoReadWhole)->Unit(benchmark::kMillisecond);

void BM_PeerBasicFileInfo(benchmark::State& state) {
  const auto& p = peer();
  if (!p) return state.SkipWithError("peer not installed (npm ci --prefix bench/peer) or failed");
  for (auto _ : state) state.SetIterationTime(p->best_ms / 1000.0);
  state.counters["median_ms"] = p->median_ms;
  state.counters["read"] = p->read;
  state.counters["refused"] = p->refused;
}
BENCHMARK(BM_PeerBasicFileInfo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
