// What it costs to ask, when an edit is made, whether the native save can
// write it (`save_refusal`): the model asks before every edit it takes, so
// the answer must come within a frame. Measured on the corpus project with
// the most placed elements (chosen by content, not by size), with the
// rules' document already open (the first question opens it), side by side
// with the frame budget: a comments edit, a delete of one element, and the
// deletes of a selection of elements, each asked in turn as the window's
// delete asks them; and the comments edits of those elements in turn, on
// the project and on it grown by copies to the size of a large project.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/grown_by_copies.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "richest_projects.hpp"
#include "src/files/safe_write.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/file_record_classes.hpp"
#include "src/model/edits/param_value_rules.hpp"
#include "src/model/edits/save_rules.hpp"
#include "src/model/save/save_session_test_support.hpp"

namespace {

using dorvek::ElementId;
using dorvek::Model;

constexpr double kFrameBudgetMs = 16.0;

struct Project {
  std::string name;
  Model model;
  std::size_t placed = 0;
  // Placed elements to delete: those the rules accept first (their
  // questions go through the whole plan), then others.
  std::vector<ElementId> deleted;
  std::size_t deletes_accepted = 0;
  std::optional<ElementId> commented;
};

// The corpus project with the most placed elements, with elements to
// delete (a few, from the end of the model) and an element whose comments
// the rules accept.
Project* richest_project() {
  static std::optional<Project> project = []() -> std::optional<Project> {
    const auto& ranked = quelmar::bench::projects_by_content();
    if (ranked.empty()) return std::nullopt;
    const auto& path = ranked.front().path;
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
    if (!opened) return std::nullopt;
    std::optional<Project> best;
    best.emplace(Project{path.filename().string(),
                         std::move(opened->first),
                         static_cast<std::size_t>(ranked.front().placed_elements),
                         {},
                         0,
                         {}});
    Model& m = best->model;
    constexpr std::size_t kWanted = 16;
    constexpr int kTries = 64;
    int tried = 0;
    std::vector<ElementId> refused;
    for (auto it = m.elements.rbegin(); it != m.elements.rend() && tried < kTries; ++it) {
      const auto& [id, e] = *it;
      if (id < 1 || e.parts.empty() || m.pinned.contains(id)) continue;
      ++tried;
      if (!best->commented &&
          !dorvek::save_refusal(m, dorvek::edit::SetParam{id, dorvek::test::kCommentsParam, "x"}))
        best->commented = id;
      if (best->deleted.size() >= kWanted) continue;
      if (dorvek::save_refusal(m, dorvek::edit::Delete{id}))
        refused.push_back(id);
      else
        best->deleted.push_back(id);
    }
    best->deletes_accepted = best->deleted.size();
    for (ElementId id : refused)
      if (best->deleted.size() < kWanted) best->deleted.push_back(id);
    return best;
  }();
  return project ? &*project : nullptr;
}

// Times `checks` questions per iteration, and reports one question's time
// beside the frame budget.
template <typename Ask>
void run(benchmark::State& state, std::size_t checks, const Ask& ask) {
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < checks; ++i) benchmark::DoNotOptimize(ask(i));
    total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  if (state.iterations() > 0)
    state.counters["per_check_ms"] =
        total_ms / static_cast<double>(static_cast<std::size_t>(state.iterations()) * checks);
  state.counters["frame_budget_ms"] = kFrameBudgetMs;
}

void BM_SaveRuleCommentsEdit(benchmark::State& state) {
  Project* p = richest_project();
  if (p == nullptr || !p->commented) {
    state.SkipWithError("no corpus project takes a comments edit");
    return;
  }
  state.SetLabel(p->name + ", " + std::to_string(p->placed) + " placed elements");
  // Asked many times per iteration, so that one iteration lasts long enough
  // to be timed.
  run(state, 64, [&](std::size_t) {
    return dorvek::save_refusal(
        p->model, dorvek::edit::SetParam{*p->commented, dorvek::test::kCommentsParam, "DORVEK"});
  });
}
BENCHMARK(BM_SaveRuleCommentsEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// A user's parameter changes: a comments edit of each of the placed
// elements in turn, as a schedule is filled in, so that one question follows
// another on the same unchanged file but on another element (and record).
void BM_SaveRuleParameterChanges(benchmark::State& state) {
  Project* p = richest_project();
  if (p == nullptr || p->deleted.empty()) {
    state.SkipWithError("no corpus project has placed elements to edit");
    return;
  }
  state.SetLabel(p->name + ", " + std::to_string(p->placed) + " placed elements, " +
                 std::to_string(p->deleted.size()) + " edited in turn");
  // Ten rounds over the elements per iteration: a workload of tens of
  // milliseconds, timed well above the clock's noise.
  run(state, 640, [&](std::size_t i) {
    return dorvek::save_refusal(p->model,
                                dorvek::edit::SetParam{p->deleted[i % p->deleted.size()],
                                                       dorvek::test::kCommentsParam, "DORVEK"});
  });
}
BENCHMARK(BM_SaveRuleParameterChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

// The size the growth stops at: a large real project's.
constexpr std::uint64_t kGrownBytes = 300'000'000;

struct GrownProject {
  std::string name;
  Model model;
  std::uint64_t bytes = 0;
  std::vector<ElementId> edited;  // placed elements whose comments edits the rules take
};

// The richest project that grows by copies of its walls and instances
// (grown_by_copies.hpp) grown to the size above, with placed elements spread
// over the whole model, so over its partitions and frames. The growth takes
// minutes: DORVEK_GROWN_PROJECT names a file to keep the grown project in
// and to take it from on the next run.
GrownProject* grown_project() {
  static bench::RunFolder folder;
  static std::optional<GrownProject> project = []() -> std::optional<GrownProject> {
    if (folder.path.empty()) return std::nullopt;
    const char* kept = std::getenv("DORVEK_GROWN_PROJECT");
    std::filesystem::path made =
        kept && *kept ? std::filesystem::path(kept) : std::filesystem::path();
    std::string name = made.filename().string();
    // The richest project with a wall the copy edit takes.
    for (const auto& rich : quelmar::bench::richest_projects(5)) {
      if (!made.empty() && std::filesystem::exists(made)) break;
      auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(rich), rich.string());
      if (!opened) continue;
      auto grown = bench::grown_with_walls(opened->first, kGrownBytes);
      if (!grown) continue;
      name = "grown-" + rich.filename().string();
      if (made.empty()) made = folder.path / name;
      if (!dorvek::write_file_atomic(made, *grown, false)) return std::nullopt;
    }
    if (made.empty() || !std::filesystem::exists(made)) return std::nullopt;
    auto bytes = quelmar::corpus::read_file_bytes(made);
    const std::uint64_t size = bytes.size();
    auto opened = Model::from_rvt_bytes(std::move(bytes), made.string());
    if (!opened) return std::nullopt;
    std::optional<GrownProject> out;
    out.emplace(GrownProject{name, std::move(opened->first), size, {}});
    Model& m = out->model;
    std::vector<ElementId> placed;
    for (const auto& [id, e] : m.elements)
      if (id >= 1 && !e.parts.empty() && !m.pinned.contains(id)) placed.push_back(id);
    constexpr std::size_t kWanted = 16;
    for (std::size_t k = 0; k < 4 * kWanted && out->edited.size() < kWanted && !placed.empty();
         ++k) {
      const ElementId id = placed[(placed.size() - 1) * k / (4 * kWanted - 1)];
      if (!dorvek::save_refusal(m, dorvek::edit::SetParam{id, dorvek::test::kCommentsParam, "x"}))
        out->edited.push_back(id);
    }
    if (out->edited.empty()) return std::nullopt;
    return out;
  }();
  return project ? &*project : nullptr;
}

// The same parameter changes on the grown project: the question a user of
// a large project pays at every change.
void BM_SaveRuleParameterChangesGrown(benchmark::State& state) {
  GrownProject* p = grown_project();
  if (p == nullptr) {
    state.SkipWithError("the richest project did not grow into one that takes comments edits");
    return;
  }
  state.SetLabel(p->name + ", " + std::to_string(p->bytes / 1'000'000) + " MB, " +
                 std::to_string(p->edited.size()) + " edited in turn");
  // Sixteen rounds over the elements per iteration: tens of milliseconds
  // once the answers come within a frame.
  run(state, 16 * p->edited.size(), [&](std::size_t i) {
    return dorvek::save_refusal(p->model,
                                dorvek::edit::SetParam{p->edited[i % p->edited.size()],
                                                       dorvek::test::kCommentsParam, "DORVEK"});
  });
}
BENCHMARK(BM_SaveRuleParameterChangesGrown)->Unit(benchmark::kMillisecond)->UseRealTime();

// The deletes of `range(0)` placed elements, one question each.
void BM_SaveRuleDeletes(benchmark::State& state) {
  Project* p = richest_project();
  const auto n = static_cast<std::size_t>(state.range(0));
  if (p == nullptr || p->deleted.size() < n) {
    state.SkipWithError("no corpus project has enough placed elements");
    return;
  }
  state.SetLabel(p->name + ", " + std::to_string(p->placed) + " placed elements");
  state.counters["accepted"] = static_cast<double>(std::min(n, p->deletes_accepted));
  run(state, n, [&](std::size_t i) {
    return dorvek::save_refusal(p->model, dorvek::edit::Delete{p->deleted[i]});
  });
}
BENCHMARK(BM_SaveRuleDeletes)
    ->Arg(1)
    ->Arg(16)
    ->ArgName("deletes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A reference edit judged as the palette and the tools judge it
// (`param_value_refusal`): the classes of the two records it names are looked
// up in the opened file, where every record lies found once (the first
// question, or the first save, finds it) and kept with the file. Each
// question names one placed element's phase and another placed element:
// refused for its class, after both records' segments were inflated (and
// the streams that hold them read). The counters: how many of the asked
// elements the file gave a class (all of them, or the check fell back on the
// model's coarse kinds), and what the kept locations hold per file byte.
template <typename ModelOf>
void run_reference_checks(benchmark::State& state, const Model& model, ModelOf&& placed_of) {
  constexpr std::int64_t kPhaseCreated = -1012100;  // PHASE_CREATED
  std::vector<ElementId> placed = placed_of(model);
  if (placed.size() < 2 || !model.source_file) {
    state.SkipWithError("the project has no two placed elements read from its file");
    return;
  }
  // Elements spread over the whole model, so over its partitions and
  // frames: on a grown project most records lie in its largest stream.
  constexpr std::size_t kAsked = 64;
  std::vector<ElementId> asked;
  for (std::size_t k = 0; k < kAsked; ++k)
    asked.push_back(placed[(placed.size() - 1) * k / (kAsked - 1)]);
  const auto ask = [&](std::size_t i) {
    return dorvek::param_value_refusal(
        model, dorvek::edit::SetParam{asked[i % kAsked], kPhaseCreated,
                                      std::int64_t{asked[(i + 1) % kAsked]}});
  };
  if (!ask(0)) {
    state.SkipWithError("the rules took an element for a phase");
    return;
  }
  run(state, kAsked, ask);
  state.counters["classes_found"] =
      static_cast<double>(dorvek::file_record_classes(model, asked).size());
  const auto locations = quelmar::record_locations(*model.source_file);
  if (!locations) return;
  std::size_t kept = (*locations)->records.capacity() * sizeof(quelmar::RecordLocation);
  for (const quelmar::LocatedStream& stream : (*locations)->streams)
    kept += stream.frames.capacity() * sizeof(quelmar::PartitionFrame);
  for (const quelmar::FormSegment& segment : (*locations)->form_segments)
    if (segment.findings) {
      kept += segment.findings->listed.capacity() * sizeof(std::uint64_t);
      if (segment.findings->forms) kept += segment.findings->forms->capacity() * 4;
    }
  state.counters["kept_locations_per_file_byte"] =
      static_cast<double>(kept) / static_cast<double>(model.source_file->bytes().size());
}

std::vector<ElementId> placed_with_phase(const Model& model) {
  std::vector<ElementId> out;
  for (const auto& [id, e] : model.elements)
    if (id >= 1 && dorvek::find_param(e, -1012100) != nullptr) out.push_back(id);
  return out;
}

void BM_ReferenceEditCheck(benchmark::State& state) {
  Project* p = richest_project();
  if (p == nullptr) return state.SkipWithError("no corpus project");
  state.SetLabel(p->name + ", " + std::to_string(p->placed) + " placed elements");
  run_reference_checks(state, p->model, placed_with_phase);
}
BENCHMARK(BM_ReferenceEditCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceEditCheckGrown(benchmark::State& state) {
  GrownProject* p = grown_project();
  if (p == nullptr) return state.SkipWithError("the richest project did not grow");
  state.SetLabel(p->name + ", " + std::to_string(p->bytes / 1'000'000) + " MB");
  run_reference_checks(state, p->model, placed_with_phase);
}
BENCHMARK(BM_ReferenceEditCheckGrown)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
