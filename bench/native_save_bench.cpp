// Saving one changed wall of the largest corpus project where a wall's new
// height saves: the editor's whole
// native save (journal, sections, read-back of the written file) and the
// safe write of the file, against its limit: twice the one-record commit of
// the same edit plus the same safe write.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "src/files/safe_write.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/journal_save/saved_journal.hpp"
#include "src/model/model_build.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using dorvek::Model;

// The projects of the corpus, largest first.
std::vector<fs::path> projects_by_size() {
  std::vector<std::pair<std::uintmax_t, fs::path>> sized;
  for (const auto& path : quelmar::corpus::corpus_paths())
    if (path.extension() == ".rvt") sized.emplace_back(fs::file_size(path), path);
  std::sort(sized.begin(), sized.end(), std::greater<>());
  std::vector<fs::path> paths;
  for (auto& [size, path] : sized) paths.push_back(std::move(path));
  return paths;
}

struct EditedProject {
  Model model;
  std::string name;
};

// The largest project in which one wall made a foot taller saves: the wall
// chosen by the edit checks of the real-file save test, and the save must
// write it (the largest projects hold no wall, or only walls with openings,
// joins or layered sections, which the save refuses). None when no project
// takes the edit.
EditedProject* edited_project() {
  static std::optional<EditedProject> project = []() -> std::optional<EditedProject> {
    for (const fs::path& path : projects_by_size()) {
      auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
      if (!opened) continue;
      Model m = std::move(opened->first);
      std::vector<std::string> refused;
      if (!dorvek::test::raise_one_wall(m, refused)) continue;
      auto saved = dorvek::save_native(m);
      if (!saved || !saved->unwritable.empty()) continue;
      return EditedProject{std::move(m), path.filename().string()};
    }
    return std::nullopt;
  }();
  return project ? &*project : nullptr;
}

// CPU time of the whole process (every thread of the pool), in ms: on a
// loaded machine the real time mostly measures the wait for cores, while
// this stays the work each run does.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Sets the per-run process CPU counter from the CPU time at the start.
void set_process_cpu(benchmark::State& state, double cpu_start) {
  const double runs =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["process_cpu_ms"] = (process_cpu_ms() - cpu_start) / runs;
}

fs::path target_path() {
  return fs::temp_directory_path() / ("dorvek-save-bench-" + std::to_string(::getpid()) + ".rvt");
}

void BM_NativeSaveOfOneWall(benchmark::State& state) {
  EditedProject* project = edited_project();
  if (project == nullptr) {
    state.SkipWithError("no corpus project with a wall whose new height saves");
    return;
  }
  const Model* m = &project->model;
  state.SetLabel(project->name);
  // As Ctrl+S writes it: into the model's own file, under its lock, after
  // the check that the file on disk is the one last read or written, with
  // the old content kept as the backup.
  const fs::path target = target_path();
  const std::span<const std::uint8_t> source = m->source.span();
  if (!dorvek::write_file_atomic(target, source, false)) {
    state.SkipWithError("cannot write the model's file");
    return;
  }
  std::uint64_t on_disk_size = source.size();
  std::uint32_t on_disk_crc = quelmar::crc32(source);
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    auto saved = dorvek::save_native(*m);
    if (!saved || !saved->unwritable.empty()) {
      state.SkipWithError(saved ? "unwritable edits" : saved.error().c_str());
      break;
    }
    const std::span<const std::uint8_t> bytes = saved->bytes.span();
    auto written = dorvek::save_file_with_lock(target, bytes, on_disk_size, on_disk_crc);
    if (!written) {
      state.SkipWithError(written.error().c_str());
      break;
    }
    on_disk_size = bytes.size();
    on_disk_crc = quelmar::crc32(bytes);
  }
  set_process_cpu(state, cpu_start);
  fs::remove(target);
  fs::remove(dorvek::backup_path_for(target));
  fs::remove(dorvek::lock_path_for(target));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(m->source.size()));
}
BENCHMARK(BM_NativeSaveOfOneWall)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit's base: the same edit as one commit of the library, then the
// same safe write.
void BM_OneRecordCommitAndSafeWrite(benchmark::State& state) {
  EditedProject* project = edited_project();
  if (project == nullptr) {
    state.SkipWithError("no corpus project with a wall whose new height saves");
    return;
  }
  const Model* m = &project->model;
  state.SetLabel(project->name);
  const quelmar::EditJournal journal = dorvek::saved_edit_journal(*m);
  const std::vector<std::uint8_t> bytes(m->source.span().begin(), m->source.span().end());
  const fs::path target = target_path();
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    auto committed = quelmar::apply_edit_journal(journal, bytes);
    if (!committed) {
      state.SkipWithError(committed.error().display().c_str());
      break;
    }
    auto written = dorvek::write_file_atomic(target, committed->bytes, false);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  set_process_cpu(state, cpu_start);
  fs::remove(target);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  // How much of the partitions the commit rewrote (stored bytes): a
  // read-back that walked only those would skip the rest of the walk.
  if (auto committed = quelmar::apply_edit_journal(journal, bytes)) {
    if (auto file = quelmar::RvtFile::open_bytes(std::move(committed->bytes))) {
      double all = 0, rewritten = 0;
      for (const std::string& stream : quelmar::partition_stream_names(*file)) {
        const auto size = static_cast<double>(file->stream_size(stream).value_or(0));
        all += size;
        if (std::find(committed->streams.begin(), committed->streams.end(), stream) !=
            committed->streams.end())
          rewritten += size;
      }
      state.counters["rewritten_partition_share"] = all > 0 ? rewritten / all : 0;
    }
  }
}
BENCHMARK(BM_OneRecordCommitAndSafeWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the rest of the save goes: the read-back opens the written bytes
// with the full reader, as the file is opened in the window.
void BM_ReadBackOfTheSavedFile(benchmark::State& state) {
  EditedProject* project = edited_project();
  if (project == nullptr) {
    state.SkipWithError("no corpus project with a wall whose new height saves");
    return;
  }
  state.SetLabel(project->name);
  auto saved = dorvek::save_native(project->model);
  if (!saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  std::uint64_t geometry_ms = 0, catalogs_ms = 0, walk_ms = 0, conversion_ms = 0;
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    dorvek::BuildStageTimes stages;
    auto reread = dorvek::build_model_from_rvt(saved->bytes, project->name, false,
                                               {std::stop_token{}, &stages});
    if (!reread) {
      state.SkipWithError(reread.error().c_str());
      break;
    }
    geometry_ms += reread->second.geometry_ms;
    catalogs_ms += reread->second.catalogs_ms;
    walk_ms += stages.geometry_ms;
    conversion_ms += stages.building_ms;
    benchmark::DoNotOptimize(reread->first.elements.size());
  }
  set_process_cpu(state, cpu_start);
  // How much of it is the one walk that reads the geometry and converts the
  // building model. The record checks need the geometry it reads: which
  // elements the file places, and the walls' lines, bases and heights, which
  // come from their meshes.
  const double runs =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["geometry_and_building_ms"] = static_cast<double>(geometry_ms) / runs;
  state.counters["catalogues_ms"] = static_cast<double>(catalogs_ms) / runs;
  // Of it: the walk itself, and finishing the geometry plus converting the
  // building model after it.
  state.counters["walk_ms"] = static_cast<double>(walk_ms) / runs;
  state.counters["finish_and_conversion_ms"] = static_cast<double>(conversion_ms) / runs;
}
BENCHMARK(BM_ReadBackOfTheSavedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
