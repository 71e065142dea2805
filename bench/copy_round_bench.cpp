// One commit of N copy edits on a project grown by copies until it holds N
// placed instances to copy (the growth is outside the timing). The cost of
// a copy must not grow with the number of copies a round makes: the
// counter `us_per_copy` stays flat from 2,000 to 100,000 copies while the
// run the copies land in grows with them. The whole round is timed as a
// user pays it: the journal's commit, then the file's open and element
// ids read to find the copies made.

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

}  // namespace
