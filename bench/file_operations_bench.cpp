// File operations on the corpus.
//
// A coordination copy of the project with the most triangles (into the
// built-in 2026 project), side by side with its limit: opening that project
// and saving a session on it (an element's comments, a wall's height, a
// level's name, one deletion). Target: at most twice the limit.
//
// The strict read-back of a save: the saved
// session of the save sweep (a wall's height, an element's comments, a
// level's name, one deletion, on the smallest projects of each release that
// save it) checked record by record, side by side with the same check
// without its framing half (the stream header, the words between frames,
// the frame and gzip headers and trailers, the checksum blocks), which is
// the read-back as it was before. Target: at most 1.2 times that. The
// projects are checked one after another (1 thread) or all at once on the
// pool (8 threads).
//
// Journal migration of the Revit 2023 copy of a real project into its 2026
// copy (a parameter value, a type's name and an instance moved), side by
// side with its limit: both copies opened and the journal committed on each.
// Target: at most three times that.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/parallel_for_each.h>

#include "bench/bench_threads.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/migration/journal_migration.hpp"
#include "src/model/save/coordination_copy.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/rewritten_records_check.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kProjectsPerRelease = 3;

// One saved session, opened on both sides as the save's read-back has them.
struct SavedSession {
  std::unique_ptr<dorvek::Model> model;
  quelmar::SharedBytes saved;
  std::unique_ptr<quelmar::RvtFile> after;
  std::vector<std::string> streams;
  dorvek::SavedRecordIntent intent;
};

const std::vector<SavedSession>& saved_sweep() {
  static const std::vector<SavedSession> sweep = [] {
    std::map<std::string, std::vector<std::pair<std::uintmax_t, fs::path>>> by_release;
    for (const auto& path : quelmar::corpus::corpus_paths())
      if (path.extension() == ".rvt")
        by_release[path.filename().string().substr(0, 4)].emplace_back(fs::file_size(path), path);
    std::vector<SavedSession> out;
    for (auto& [year, list] : by_release) {
      std::sort(list.begin(), list.end());
      std::size_t saved_here = 0;
      for (const auto& [size, path] : list) {
        if (saved_here == kProjectsPerRelease) break;
        auto opened =
            dorvek::Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
        if (!opened) continue;
        auto m = std::make_unique<dorvek::Model>(std::move(opened->first));
        const auto session = dorvek::test::make_save_session(*m);
        if (!session.wall && !session.commented && !session.deleted) continue;
        auto saved = dorvek::save_native(*m);
        if (!saved || !saved->unwritable.empty() || !m->source_file) continue;
        SavedSession s;
        s.saved = saved->bytes;
        auto after = quelmar::RvtFile::open(s.saved);
        if (!after) continue;
        s.after = std::make_unique<quelmar::RvtFile>(std::move(*after));
        auto streams = dorvek::rewritten_partition_streams(*s.after, *m->source_file);
        if (!streams) continue;
        s.streams = std::move(*streams);
        const quelmar::EditJournal journal = dorvek::snapshot_pending_edits(*m);
        for (const quelmar::EditCommand& c : journal.commands) {
          const auto id = static_cast<std::uint64_t>(c.element());
          if (std::holds_alternative<quelmar::edit_op::Delete>(c.op))
            s.intent.deleted.insert(id);
          else
            s.intent.edited.insert(id);
        }
        for (dorvek::ElementId id : dorvek::removed_document_elements(*m))
          s.intent.deleted.insert(static_cast<std::uint64_t>(id));
        if (auto edits = quelmar::EditCommand::record_edits(journal, m->source.span()))
          s.intent.edits = std::move(*edits);
        // Only sessions the check passes are timed.
        if (!dorvek::check_rewritten_records(*s.after, *m->source_file, s.streams, s.intent))
          continue;
        s.model = std::move(m);
        out.push_back(std::move(s));
        ++saved_here;
      }
    }
    return out;
  }();
  return sweep;
}

bench_threads::SpeedUps speedups;

void BM_SaveReadBack(benchmark::State& state) {
  const bool strict = state.range(0) == 1;
  const int threads = static_cast<int>(state.range(1));
  const auto& sweep = saved_sweep();
  if (sweep.empty()) {
    state.SkipWithError("no corpus project saves its session");
    return;
  }
  std::vector<dorvek::SavedRecordIntent> intents;
  for (const SavedSession& s : sweep) {
    intents.push_back(s.intent);
    intents.back().check_framing = strict;
  }
  std::vector<std::size_t> order(sweep.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  bool failed = false;
  const double seconds = bench_threads::timed_runs(state, threads, [&] {
    tbb::parallel_for_each(order.begin(), order.end(), [&](std::size_t k) {
      const SavedSession& s = sweep[k];
      if (!dorvek::check_rewritten_records(*s.after, *s.model->source_file, s.streams, intents[k]))
        failed = true;
    });
  });
  if (failed) state.SkipWithError("a saved session no longer passes its read-back");
  speedups.add(state, strict ? "strict" : "records only", threads, seconds);
  state.counters["projects"] = static_cast<double>(sweep.size());
  state.SetLabel(strict ? "strict read-back" : "read-back before (records only)");
}
BENCHMARK(BM_SaveReadBack)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"strict", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The corpus project with the most triangles, opened.
struct RichestProject {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<dorvek::Model> model;
  std::size_t triangles = 0;
};

const RichestProject* richest_meshed_project() {
  static const std::unique_ptr<RichestProject> project = []() -> std::unique_ptr<RichestProject> {
    std::unique_ptr<RichestProject> best;
    for (const auto& path : quelmar::corpus::corpus_paths()) {
      if (path.extension() != ".rvt") continue;
      auto bytes = quelmar::corpus::read_file_bytes(path);
      auto opened = dorvek::Model::from_rvt_bytes(bytes, path.string());
      if (!opened) continue;
      std::size_t triangles = 0;
      for (const auto& [id, e] : opened->first.elements)
        for (const dorvek::MeshPlacement& part : e.parts)
          if (const auto* mesh = opened->first.mesh(part.mesh_index))
            triangles += mesh->indices.size() / 3;
      if (best && triangles <= best->triangles) continue;
      best = std::make_unique<RichestProject>();
      best->name = path.filename().string();
      best->bytes = std::move(bytes);
      best->model = std::make_unique<dorvek::Model>(std::move(opened->first));
      best->triangles = triangles;
    }
    return best;
  }();
  return project.get();
}

void BM_CoordinationCopy(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const RichestProject* p = richest_meshed_project();
  if (p == nullptr) {
    state.SkipWithError("no corpus project opens");
    return;
  }
  bool failed = false;
  const double seconds = bench_threads::timed_runs(state, threads, [&] {
    auto copy = dorvek::write_coordination_copy(*p->model, std::nullopt, 2026);
    if (!copy) failed = true;
    return copy;
  });
  if (failed) state.SkipWithError("the copy is refused");
  speedups.add(state, "coordination copy", threads, seconds);
  state.counters["triangles"] = static_cast<double>(p->triangles);
  state.SetLabel(p->name + ": coordination copy");
}
BENCHMARK(BM_CoordinationCopy)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The limit: the project opened, a session made on it and saved.
void BM_CoordinationCopyLimit(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const RichestProject* p = richest_meshed_project();
  if (p == nullptr) {
    state.SkipWithError("no corpus project opens");
    return;
  }
  bool failed = false;
  const double seconds = bench_threads::timed_runs(state, threads, [&] {
    auto opened = dorvek::Model::from_rvt_bytes(p->bytes, p->name);
    if (!opened) {
      failed = true;
      return false;
    }
    dorvek::Model& m = opened->first;
    dorvek::test::make_save_session(m);
    auto saved = dorvek::save_native(m);
    if (!saved) failed = true;
    return saved.has_value();
  });
  if (failed) state.SkipWithError("the project does not open and save");
  speedups.add(state, "open and save", threads, seconds);
  state.SetLabel(p->name + ": open and save (limit)");
}
BENCHMARK(BM_CoordinationCopyLimit)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two copies and a journal both take (the ids the migration's corpus
// check finds in them).
struct MigrationPair {
  std::vector<std::uint8_t> source, target;
  quelmar::EditJournal journal;
};

const MigrationPair* office_layout_pair() {
  static const std::unique_ptr<MigrationPair> pair = []() -> std::unique_ptr<MigrationPair> {
    const auto source = quelmar::corpus::corpus_file("2023_02-03_OfficeLayout.rvt");
    const auto target = quelmar::corpus::corpus_file("2026_02-03_OfficeLayout.rvt");
    if (!fs::exists(source) || !fs::exists(target)) return nullptr;
    auto p = std::make_unique<MigrationPair>();
    p->source = quelmar::corpus::read_file_bytes(source);
    p->target = quelmar::corpus::read_file_bytes(target);
    namespace op = quelmar::edit_op;
    p->journal.commands = {quelmar::EditCommand{op::SetParam{305347, -1012829, 0.25}},
                           quelmar::EditCommand{op::Rename{234, "Тип перенесён"}},
                           quelmar::EditCommand{op::Move{312290, 1.0, 0.0, 0.0}}};
    return p;
  }();
  return pair.get();
}

void BM_JournalMigration(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const MigrationPair* p = office_layout_pair();
  if (p == nullptr) {
    state.SkipWithError("no OfficeLayout copies in the corpus");
    return;
  }
  std::string refused;
  const double seconds = bench_threads::timed_runs(state, threads, [&] {
    auto migrated = quelmar::migrate_edits_to_release(p->source, p->target, 2026, p->journal);
    if (!migrated) refused = migrated.error();
    return migrated;
  });
  if (!refused.empty()) state.SkipWithError(refused.c_str());
  speedups.add(state, "journal migration", threads, seconds);
  state.SetLabel("2023 -> 2026 OfficeLayout: journal migration");
}
BENCHMARK(BM_JournalMigration)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The limit: both copies opened and the journal committed on each.
void BM_JournalMigrationLimit(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const MigrationPair* p = office_layout_pair();
  if (p == nullptr) {
    state.SkipWithError("no OfficeLayout copies in the corpus");
    return;
  }
  bool failed = false;
  const double seconds = bench_threads::timed_runs(state, threads, [&] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const std::vector<std::uint8_t>* bytes : {&p->source, &p->target}) {
      auto file =
          quelmar::RvtFile::open_shared(quelmar::SharedBytes(*bytes), quelmar::ReadLimits{});
      if (!file) {
        failed = true;
        continue;
      }
      auto report = quelmar::apply_edit_journal(p->journal, *file);
      if (!report || !report->rejected.empty()) failed = true;
      if (report) out.push_back(std::move(report->bytes));
    }
    return out;
  });
  if (failed) state.SkipWithError("a copy does not open or commit the journal");
  speedups.add(state, "two opens and commits", threads, seconds);
  state.SetLabel("2023 + 2026 OfficeLayout: open and commit each (limit)");
}
BENCHMARK(BM_JournalMigrationLimit)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
