// Copy edits at scale.
//
//   BM_CopyRound/N     one commit of N copy edits on a project grown by copies
//                      until it holds N placed instances to copy (the growth
//                      is outside the timing). The cost of a copy must not
//                      grow with the number of copies a round makes: the
//                      counter `us_per_copy` stays nearly flat from 2,000 to
//                      100,000 copies while the run the copies land in grows
//                      with them. The round is timed as a user pays it: the
//                      journal's commit, then the file's open and element ids
//                      read to find the copies made. The label holds the
//                      written bytes' digest.
//   BM_GrowByCopies    the large project of the cache benchmarks made by
//                      rounds of copies: the size it reached and the time.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/grown_by_copies.hpp"
#include "bench/richest_projects.hpp"
#include "quelmar/corpus/corpus.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Grown {
  std::string name;
  Bytes bytes;
  std::vector<std::int64_t> sources;
  std::string error;
};

// The richest project with placed instances, kept as it grows from one
// benchmark to the next.
Grown& grown() {
  static Grown g = [] {
    Grown out;
    for (const auto& project : quelmar::bench::projects_by_content()) {
      auto opened = dorvek::Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(project.path),
                                                  project.path.filename().string());
      if (!opened) continue;
      out.sources = bench::copy_sources(opened->first);
      if (out.sources.empty()) continue;
      out.name = project.path.filename().string();
      out.bytes.assign(opened->first.source.span().begin(), opened->first.source.span().end());
      return out;
    }
    out.error = "no corpus project has a placed instance to copy";
    return out;
  }();
  return g;
}

void BM_CopyRound(benchmark::State& state) {
  const auto copies = static_cast<std::size_t>(state.range(0));
  Grown& g = grown();
  while (g.error.empty() && g.sources.size() < copies) {
    auto more = bench::copy_round(std::move(g.bytes), g.sources, copies - g.sources.size());
    if (!more)
      g.error = more.error();
    else
      g.bytes = std::move(*more);
  }
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  Bytes written;
  for (auto _ : state) {
    state.PauseTiming();
    Bytes bytes = g.bytes;
    std::vector<std::int64_t> sources = g.sources;
    state.ResumeTiming();
    auto after = bench::copy_round(std::move(bytes), sources, copies);
    if (!after) {
      state.SkipWithError(after.error().c_str());
      return;
    }
    written = *after;
  }
  // The written bytes' digest, so that a change of the writer's speed can
  // be shown to write the same bytes.
  std::uint64_t digest = 14695981039346656037ull;
  for (const std::uint8_t b : written) digest = (digest ^ b) * 1099511628211ull;
  state.SetLabel(fmt::format("{} written {:016x}", g.name, digest));
  state.counters["copies"] = static_cast<double>(copies);
  state.counters["file_mb"] = static_cast<double>(g.bytes.size()) / 1e6;
  state.counters["us_per_copy"] = benchmark::Counter(
      static_cast<double>(copies) * 1e-6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyRound)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The large project made by our own copy edits that the cache benchmarks
// need: the richest project grown by rounds of at most 20,000 copies (as
// `grown_by_copies` does) until it reaches 40 MiB or five minutes have
// passed (from the project as the rounds above left it, when they ran).
// `file_mib`, `rounds` and `instances` say how far it got; a round
// the commit refuses ends the growth, and its reason is the label.
void BM_GrowByCopies(benchmark::State& state) {
  constexpr std::uint64_t kTarget = std::uint64_t{40} << 20;
  Grown& g = grown();
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  Bytes bytes;
  std::size_t rounds = 0;
  std::size_t sources = 0;
  std::string stop = "reached";
  for (auto _ : state) {
    bytes = g.bytes;
    std::vector<std::int64_t> from = g.sources;
    const auto start = std::chrono::steady_clock::now();
    while (bytes.size() < kTarget &&
           std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
      Bytes kept = bytes;
      auto more = bench::copy_round(std::move(bytes), from, bench::kMaxCopiesPerRound);
      if (!more) {
        stop = more.error();
        bytes = std::move(kept);
        break;
      }
      bytes = std::move(*more);
      ++rounds;
    }
    sources = from.size();
  }
  state.SetLabel(g.name + ": " + stop);
  state.counters["file_mib"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["rounds"] = static_cast<double>(rounds);
  state.counters["instances"] = static_cast<double>(sources);
}
BENCHMARK(BM_GrowByCopies)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
