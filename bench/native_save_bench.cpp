// Saving one changed wall of the largest corpus project: the editor's whole
// native save (journal, sections, read-back of the written file) and the
// safe write of the file, against its limit: twice the one-record commit of
// the same edit plus the same safe write.

#include <filesystem>
#include <optional>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "src/files/safe_write.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/journal_save/saved_journal.hpp"
#include "src/model/save/save_native.hpp"

namespace {

namespace fs = std::filesystem;
using dorvek::Model;

fs::path largest_project() {
  fs::path best;
  std::uintmax_t best_size = 0;
  for (const auto& path : quelmar::corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const auto size = fs::file_size(path);
    if (size > best_size) {
      best_size = size;
      best = path;
    }
  }
  return best;
}

// The largest project with one wall made a foot taller; none when no wall
// takes the edit.
Model* edited_model() {
  static std::optional<Model> model = []() -> std::optional<Model> {
    const fs::path path = largest_project();
    if (path.empty()) return std::nullopt;
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
    if (!opened) return std::nullopt;
    Model m = std::move(opened->first);
    for (const auto& [id, e] : m.elements) {
      if (id < 1 || !e.wall_line || dorvek::wall_top_level_id(e)) continue;
      if (!dorvek::straight_wall_for_edit(m, id)) continue;
      if (m.set_wall_height(id, e.wall_line->height + 1.0)) return m;
    }
    return std::nullopt;
  }();
  return model ? &*model : nullptr;
}

fs::path target_path() { return fs::temp_directory_path() / ("dorvek-save-bench-" + std::to_string(::getpid()) + ".rvt"); }

void BM_NativeSaveOfOneWall(benchmark::State& state) {
  Model* m = edited_model();
  if (m == nullptr) {
    state.SkipWithError("no corpus project with an editable wall");
    return;
  }
  const fs::path target = target_path();
  for (auto _ : state) {
    auto saved = dorvek::save_native(*m);
    if (!saved || !saved->unwritable.empty()) {
      state.SkipWithError(saved ? "unwritable edits" : saved.error().c_str());
      break;
    }
    auto written = dorvek::write_file_atomic(target, saved->bytes.span(), false);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  fs::remove(target);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(m->source.size()));
}
BENCHMARK(BM_NativeSaveOfOneWall)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit's base: the same edit as one commit of the library, then the
// same safe write.
void BM_OneRecordCommitAndSafeWrite(benchmark::State& state) {
  Model* m = edited_model();
  if (m == nullptr) {
    state.SkipWithError("no corpus project with an editable wall");
    return;
  }
  const quelmar::EditJournal journal = dorvek::saved_edit_journal(*m);
  const std::vector<std::uint8_t> bytes(m->source.span().begin(), m->source.span().end());
  const fs::path target = target_path();
  for (auto _ : state) {
    auto committed = quelmar::apply_edit_journal(journal, bytes);
    if (!committed) {
      state.SkipWithError(committed.error().display().c_str());
      break;
    }
    auto written = dorvek::write_file_atomic(target, committed->bytes, false);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  fs::remove(target);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_OneRecordCommitAndSafeWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
