// New floor plans written one after another into the built-in Revit 2023
// template, the calibration source of the plan writers, side by side with
// as many one-record commits.
//
//   BM_PlanCreation/kind:0 the writer: 50 floor plans of the template's
//                      level, each created in the bytes the one before it
//                      wrote (proofs, copy, commit and the writer's own
//                      read-back), each result written to a file safely
//                      (a temporary file synced, then renamed).
//   BM_PlanCreation/kind:1 the peer: 50 commits of one record each (the
//                      level renamed) in turn, each written the same way.
//
// Limit: kind 0 at most twice kind 1.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/bench_threads.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_plan_copy/plan_creation.hpp"
#include "quelmar/native_plan_copy/shipped_plan_calibration.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kCreations = 50;

// The write every result gets: a temporary file beside the target, synced
// and renamed over it, as a save leaves no half-written file.
bool written_safely(const Bytes& bytes, const std::filesystem::path& target) {
  const std::filesystem::path temporary = target.string() + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool synced = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  if (std::fclose(f) != 0 || !whole || !synced) return false;
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  return !error;
}

std::filesystem::path target_file() {
  return std::filesystem::temp_directory_path() /
         ("dorvek-plan-bench-" + std::to_string(::getpid()) + ".rvt");
}

std::size_t created_plans(const Bytes& source) {
  const quelmar::PlanCalibration& c = quelmar::shipped_plan_calibration();
  const auto target = target_file();
  Bytes bytes = source;
  std::size_t made = 0;
  for (int i = 0; i < kCreations; ++i) {
    auto plan =
        quelmar::create_floor_plan_view(std::move(bytes), c.plan_view_type_id,
                                        c.closures.at(0).level_id, "План " + std::to_string(i), c);
    if (!plan || !written_safely(plan->bytes, target)) return 0;
    bytes = std::move(plan->bytes);
    ++made;
  }
  std::filesystem::remove(target);
  return made;
}

std::size_t one_record_commits(const Bytes& source) {
  const auto level =
      static_cast<std::uint64_t>(quelmar::shipped_plan_calibration().closures.at(0).level_id);
  const auto target = target_file();
  Bytes bytes = source;
  std::size_t made = 0;
  for (int i = 0; i < kCreations; ++i) {
    std::vector<quelmar::RecordEdit> edits;
    edits.push_back(quelmar::rename_record_edit(level, "Уровень " + std::to_string(i)));
    auto report = quelmar::apply_record_edits(std::move(bytes), std::move(edits));
    if (!report || report->applied.size() != 1 || !written_safely(report->bytes, target)) return 0;
    bytes = std::move(report->bytes);
    ++made;
  }
  std::filesystem::remove(target);
  return made;
}

void BM_PlanCreation(benchmark::State& state) {
  static const Bytes source =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_empty_doc_2023.rvt"));
  const bool peer = state.range(0) == 1;
  std::size_t made = 0;
  bench_threads::timed_runs(state, static_cast<int>(state.range(1)), [&] {
    made = peer ? one_record_commits(source) : created_plans(source);
  });
  if (made != kCreations) state.SkipWithError("a write or its read-back failed");
  state.SetLabel(peer ? "one-record commits" : "floor plans");
}

}  // namespace

BENCHMARK(BM_PlanCreation)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
