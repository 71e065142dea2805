// Apply, undo and redo of one edit on the richest corpus project, with a
// history of 0 to 1,000 journalled steps before it, beside the limit of one
// frame ("frame_us" = 16,000): a step must fit in one frame of the interface.
// Undo and redo of a journalled edit put back what the edit changed; the
// rebuild of the current state from the document as read plus the whole
// journal, which they did before and still do where that does not apply,
// is measured beside them (its time grows with the history).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_sequence.hpp"
#include "src/model/model.hpp"

namespace {

using namespace dorvek;

// The corpus project with the most elements among those with a movable
// instance. (The largest files by bytes are template-derived projects whose
// few elements the element table does not list.)
const Model& opened_project() {
  static const Model model = [] {
    Model best;
    for (const auto& path : quelmar::corpus::corpus_paths()) {
      if (path.extension() != ".rvt") continue;
      auto built =
          Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.filename().string());
      if (!built) continue;
      const bool movable = std::any_of(built->first.elements.begin(), built->first.elements.end(),
                                       [&](const auto& entry) {
                                         return entry.second.insert && entry.first >= 0 &&
                                                !built->first.pinned.contains(entry.first);
                                       });
      if (movable && built->first.elements.size() > best.elements.size())
        best = std::move(built->first);
    }
    std::fprintf(stderr, "%s: %zu elements\n", best.name.c_str(), best.elements.size());
    return best;
  }();
  return model;
}

ElementId movable_instance(const Model& m) {
  for (const auto& [id, e] : m.elements)
    if (e.insert && !m.pinned.contains(id) && id >= 0) return id;
  return 0;
}

// The project with `steps` journalled edits drawn at random (refusals do not
// count; none on the instance the benchmark moves) and no redo side.
Model with_history(std::size_t steps) {
  Model m = opened_project();
  const ElementId kept = movable_instance(m);
  std::mt19937 random(7);
  test::EditDrawer drawer(random);
  for (std::size_t tries = 0; m.journal.size() < steps && tries < steps * 50; ++tries) {
    EditCommand command = drawer.draw(m);
    if (command_element(command) != kept) (void)m.apply_edit(std::move(command));
  }
  return m;
}

void report(benchmark::State& state, const Model& m) {
  state.counters["history"] = static_cast<double>(m.journal.size());
  state.counters["elements"] = static_cast<double>(m.elements.size());
  state.counters["frame_us"] = 16000;
}

void BM_ApplyMove(benchmark::State& state) {
  Model m = with_history(static_cast<std::size_t>(state.range(0)));
  const ElementId id = movable_instance(m);
  if (id == 0) return state.SkipWithError("no movable instance");
  double dx = 0.01;
  for (auto _ : state) {
    if (!m.apply_edit(edit::Move{id, dx, 0, 0})) return state.SkipWithError("move refused");
    dx = -dx;
    state.PauseTiming();
    // Keep the history at its length: drop the step just made.
    m.history->undo.pop_back();
    m.journal.pop_back();
    state.ResumeTiming();
  }
  report(state, m);
}

void BM_UndoRedoMove(benchmark::State& state) {
  Model m = with_history(static_cast<std::size_t>(state.range(0)));
  const ElementId id = movable_instance(m);
  if (id == 0 || !m.apply_edit(edit::Move{id, 0.01, 0, 0}))
    return state.SkipWithError("no movable instance");
  for (auto _ : state) {
    m.undo();
    m.redo();
  }
  state.counters["steps_per_iteration"] = 2;
  report(state, m);
}

void BM_RegenerateFromJournal(benchmark::State& state) {
  Model m = with_history(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) m.regenerate_wall_geometry();
  report(state, m);
}

}  // namespace

BENCHMARK(BM_ApplyMove)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedoMove)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegenerateFromJournal)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
