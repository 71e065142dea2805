// Apply, undo and redo of one edit on the largest corpus project, with a
// history of 0 to 1,000 journalled steps before it, beside the limit of one
// frame ("frame_ms" = 16): a step must fit in one frame of the interface.
// Undo and redo of a journalled edit put back what the edit changed; the
// rebuild of the current state from the document as read plus the whole
// journal, which they did before and still do where that does not apply,
// is measured beside them (its time grows with the history).

#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/edits/tests/edit_sequence.hpp"
#include "src/model/model.hpp"

namespace {

using namespace dorvek;

std::filesystem::path largest_project() {
  std::filesystem::path best;
  std::uintmax_t best_size = 0;
  for (const auto& path : quelmar::corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const auto size = std::filesystem::file_size(path);
    if (size > best_size) {
      best_size = size;
      best = path;
    }
  }
  return best;
}

const Model& opened_project() {
  static const Model model = [] {
    const auto path = largest_project();
    auto built =
        Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.filename().string());
    return built ? std::move(built->first) : Model{};
  }();
  return model;
}

// The project with `steps` journalled edits drawn at random (refusals do not
// count) and no redo side.
Model with_history(std::size_t steps) {
  Model m = opened_project();
  std::mt19937 random(7);
  test::EditDrawer drawer(random);
  for (std::size_t tries = 0; m.journal.size() < steps && tries < steps * 50; ++tries)
    (void)m.apply_edit(drawer.draw(m));
  return m;
}

ElementId movable_instance(const Model& m) {
  for (const auto& [id, e] : m.elements)
    if (e.insert && !m.pinned.contains(id) && id >= 0) return id;
  return 0;
}

void report(benchmark::State& state, const Model& m) {
  state.counters["history"] = static_cast<double>(m.journal.size());
  state.counters["elements"] = static_cast<double>(m.elements.size());
  state.counters["frame_ms"] = 16;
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
    m.undo_stack.pop_back();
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

BENCHMARK(BM_ApplyMove)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoMove)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegenerateFromJournal)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
