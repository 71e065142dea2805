// The native save of one edit of each kind a user makes most (an element's
// comments, a wall moved, an element deleted) on the richest corpus
// project that saves all three, side by side with its limit: reading the
// file and writing it again, plus inflating and deflating (zlib at the
// reference level) every frame the save rebuilt. Target: at most four times
// the limit (and the limit with the written file flushed to the disk, as
// the save flushes its own). The save in memory alone shows what the safe
// write adds; beside them, the read-back's record comparison alone, to see
// what it adds to the save, and the whole read-back in its two forms (the
// changed elements read alone, or every element of the rewritten
// partitions), and what handing the commit's element table to the written
// file saves it.
//
// The second project (`project:1`) is the richest one grown to 300 MB by our
// own copy edits: the library's copy edit of its walls and of its placed
// instances, then of the copies, round after round (its `grown_mb` counter
// says how large it got), so that it is the same file at any load. It is
// made once per run, in a folder of the run's own removed at its end (the
// growth takes minutes; its time is printed), or kept in the file that
// DORVEK_GROWN_PROJECT names and taken from it by later runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include "bench/deflate_reference.hpp"
#include "bench/grown_by_copies.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "src/files/safe_write.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/rewritten_records_check.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"
#include "src/model/save/saved_file_read_back.hpp"

namespace {

namespace fs = std::filesystem;
using dorvek::ElementId;
using dorvek::Model;

enum class EditKind : int { Comments = 0, WallMove = 1, Deletion = 2 };
const char* kind_name(EditKind k) {
  switch (k) {
    case EditKind::Comments: return "comments";
    case EditKind::WallMove: return "wall move";
    case EditKind::Deletion: return "deletion";
  }
  return "";
}

// Whether element `e` is one an edit of `kind` is tried on; a deletion
// tries placed instances first, then walls (`walls_deleted`).
bool takes(const dorvek::Element& e, EditKind kind, bool walls_deleted) {
  switch (kind) {
    case EditKind::Comments: return !e.parts.empty();
    case EditKind::WallMove: return e.wall_line.has_value();
    case EditKind::Deletion: return walls_deleted ? e.wall_line.has_value() : e.insert.has_value();
  }
  return false;
}

// Makes the benchmark's edit of `kind` on element `id` of `m`.
std::expected<void, std::string> apply_kind(Model& m, EditKind kind, ElementId id) {
  switch (kind) {
    case EditKind::Comments:
      return m.apply_edit(dorvek::edit::SetParam{id, dorvek::test::kCommentsParam, "DORVEK"});
    case EditKind::WallMove: {
      // The wall's line moved one foot along x, as the plan's move tool
      // moves a wall.
      const auto& line = *m.elements.at(id).wall_line;
      return m.apply_edit(
          dorvek::edit::ModifyWall{id,
                                   {line.start[0] + 1.0, line.start[1], line.start[2]},
                                   {line.end[0] + 1.0, line.end[1], line.end[2]},
                                   std::nullopt});
    }
    case EditKind::Deletion: return m.apply_edit(dorvek::edit::Delete{id});
  }
  return std::unexpected(std::string("no such edit"));
}

// The first element (of a few) that takes an edit of `kind` and whose save
// writes it. On the grown project (`grown`) a deletion goes to a wall when
// none of the newest instances can be deleted: its instance copies each
// fill a frame of their own, which the commit does not drop.
std::optional<ElementId> edited(const Model& opened, EditKind kind, bool grown) {
  constexpr int kTries = 24;
  for (const bool walls_deleted : {false, true}) {
    if (walls_deleted && (kind != EditKind::Deletion || !grown)) break;
    int tried = 0;
    for (auto it = opened.elements.rbegin(); it != opened.elements.rend(); ++it) {
      const auto& [id, e] = *it;
      if (id < 1 || opened.pinned.contains(id) || !takes(e, kind, walls_deleted)) continue;
      if (++tried > kTries) break;
      Model m = opened;
      if (!apply_kind(m, kind, id)) continue;
      auto saved = dorvek::save_native(m);
      if (!saved || !saved->unwritable.empty()) continue;
      return id;
    }
  }
  return std::nullopt;
}

// A project and the element each edit goes to. The edited models are made
// one at a time (`edited_model`): on the grown project each is a copy of
// gigabytes.
struct Project {
  std::string name;
  fs::path path;
  std::shared_ptr<const Model> opened;
  std::map<EditKind, ElementId> picks;
};

// The largest corpus project that saves an edit of every kind.
Project* richest_project() {
  static std::optional<Project> project = []() -> std::optional<Project> {
    std::vector<std::pair<std::uintmax_t, fs::path>> sized;
    for (const auto& path : quelmar::corpus::corpus_paths())
      if (path.extension() == ".rvt") sized.emplace_back(fs::file_size(path), path);
    std::sort(sized.begin(), sized.end(), std::greater<>());
    for (const auto& [size, path] : sized) {
      auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
      if (!opened) continue;
      Project p{path.filename().string(), path, {}, {}};
      for (EditKind k : {EditKind::Comments, EditKind::WallMove, EditKind::Deletion}) {
        auto id = edited(opened->first, k, false);
        if (!id) break;
        p.picks.emplace(k, *id);
      }
      if (p.picks.size() != 3) continue;
      p.opened = std::make_shared<const Model>(std::move(opened->first));
      return p;
    }
    return std::nullopt;
  }();
  return project ? &*project : nullptr;
}

// The size the growth stops at.
constexpr std::uint64_t kGrownBytes = 300'000'000;

// The richest project grown by copies of its walls and instances, made in
// this run's folder; its three edits found as on the corpus project.
Project* grown_project() {
  static bench::RunFolder folder;
  static std::optional<Project> project = []() -> std::optional<Project> {
    const Project* rich = richest_project();
    if (rich == nullptr || folder.path.empty()) return std::nullopt;
    // DORVEK_GROWN_PROJECT names a file to keep the grown project in and
    // to take it from on the next run (the growth is the same at any load),
    // for runs of one benchmark each.
    const char* kept = std::getenv("DORVEK_GROWN_PROJECT");
    const fs::path made = kept && *kept ? fs::path(kept) : folder.path / ("grown-" + rich->name);
    if (!fs::exists(made)) {
      auto opened =
          Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(rich->path), rich->path.string());
      if (!opened) return std::nullopt;
      const auto start = std::chrono::steady_clock::now();
      auto grown = bench::grown_with_walls(opened->first, kGrownBytes);
      if (!grown) {
        std::fprintf(stderr, "the project did not grow: %s\n", grown.error().c_str());
        return std::nullopt;
      }
      std::fprintf(stderr, "grown to %.1f MB in %.1f s\n", static_cast<double>(grown->size()) / 1e6,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!dorvek::write_file_atomic(made, *grown, false)) return std::nullopt;
    }
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(made), made.string());
    if (!opened) return std::nullopt;
    Project p{"grown-" + rich->name, made, {}, {}};
    for (EditKind k : {EditKind::Comments, EditKind::WallMove, EditKind::Deletion}) {
      auto id = edited(opened->first, k, true);
      if (!id) {
        std::fprintf(stderr, "the grown project takes no %s\n", kind_name(k));
        return std::nullopt;
      }
      p.picks.emplace(k, *id);
    }
    p.opened = std::make_shared<const Model>(std::move(opened->first));
    return p;
  }();
  return project ? &*project : nullptr;
}

fs::path target_path() {
  return fs::temp_directory_path() /
         ("dorvek-edit-save-bench-" + std::to_string(::getpid()) + ".rvt");
}

void cleanup(const fs::path& target) {
  fs::remove(target);
  fs::remove(dorvek::backup_path_for(target));
  fs::remove(dorvek::lock_path_for(target));
}

// The richest project's model with the benchmark's edit (its argument),
// the benchmark labelled with both; none, the benchmark skipped, without a
// project that saves all three edits.
const Model* edited_model(benchmark::State& state, const Project*& project) {
  const bool grown = state.range(1) == 1;
  project = grown ? grown_project() : richest_project();
  if (project == nullptr) {
    state.SkipWithError(grown ? "the grown project does not save all three edits"
                              : "no corpus project saves all three edits");
    return nullptr;
  }
  if (grown) state.counters["grown_mb"] = static_cast<double>(fs::file_size(project->path)) / 1e6;
  const auto kind = static_cast<EditKind>(state.range(0));
  state.SetLabel(project->name + ", " + kind_name(kind));
  // The last edited model, kept while the benchmarks take the same edit.
  static const Project* made_for = nullptr;
  static EditKind made_kind = EditKind::Comments;
  static std::optional<Model> made;
  if (made_for != project || made_kind != kind || !made) {
    made.reset();
    made.emplace(*project->opened);
    if (!apply_kind(*made, kind, project->picks.at(kind))) {
      made.reset();
      state.SkipWithError("the edit no longer applies");
      return nullptr;
    }
    made_for = project;
    made_kind = kind;
  }
  return &*made;
}

// The whole native save, then the safe write into the model's own file, as
// Ctrl+S does it.
void BM_NativeSave(benchmark::State& state) {
  const Project* project = nullptr;
  const Model* edited = edited_model(state, project);
  if (edited == nullptr) return;
  const Model& m = *edited;
  const fs::path target = target_path();
  if (!dorvek::write_file_atomic(target, m.source.span(), false)) {
    state.SkipWithError("cannot write the model's file");
    return;
  }
  std::uint64_t size = m.source.size();
  std::uint32_t crc = quelmar::crc32(m.source.span());
  for (auto _ : state) {
    auto saved = dorvek::save_native(m);
    if (!saved || !saved->unwritable.empty()) {
      state.SkipWithError(saved ? "unwritable edits" : saved.error().c_str());
      break;
    }
    const auto bytes = saved->bytes.span();
    if (auto written = dorvek::save_file_with_lock(target, bytes, size, crc); !written) {
      state.SkipWithError(written.error().c_str());
      break;
    }
    size = bytes.size();
    crc = quelmar::crc32(bytes);
  }
  cleanup(target);
}
BENCHMARK(BM_NativeSave)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"edit", "project"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The native save alone, the bytes built and verified in memory: what the
// whole save costs beyond writing the file safely (lock, backup, a
// temporary file flushed to disk and renamed).
void BM_NativeSaveInMemory(benchmark::State& state) {
  const Project* project = nullptr;
  const Model* edited = edited_model(state, project);
  if (edited == nullptr) return;
  for (auto _ : state) {
    auto saved = dorvek::save_native(*edited);
    if (!saved || !saved->unwritable.empty()) {
      state.SkipWithError(saved ? "unwritable edits" : saved.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(saved->bytes.size());
  }
}
BENCHMARK(BM_NativeSaveInMemory)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"edit", "project"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The frames of the saved file's partitions whose stored bytes the opened
// file's same stream does not hold: the frames the save rebuilt, as stored
// gzip members.
std::vector<std::vector<std::uint8_t>> rebuilt_members(const Model& m,
                                                       const quelmar::SharedBytes& saved) {
  std::vector<std::vector<std::uint8_t>> out;
  auto after = quelmar::RvtFile::open(saved);
  auto before = quelmar::RvtFile::open(m.source);
  if (!after || !before) return out;
  const auto streams = dorvek::rewritten_partition_streams(*after, *before);
  if (!streams) return out;
  for (const std::string& name : *streams) {
    auto now = after->read_stream_payload(name, after->bytes().size());
    auto was = before->read_stream_payload(name, before->bytes().size());
    if (!now || !was) continue;
    // A frame the index places past its stream is no member to compare.
    const auto member_of = [](std::span<const std::uint8_t> payload,
                              const quelmar::PartitionFrame& f) {
      if (f.member_offset > payload.size() || f.stored_len > payload.size() - f.member_offset)
        return std::span<const std::uint8_t>();
      return payload.subspan(static_cast<std::size_t>(f.member_offset),
                             static_cast<std::size_t>(f.stored_len));
    };
    // Views into `was`, which outlives the set. Compared with `<` byte by
    // byte: vectors' own three-way comparison makes g++ 12 warn of a memcmp
    // bound it cannot prove.
    const auto less = [](std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    };
    std::set<std::span<const std::uint8_t>, decltype(less)> old(less);
    for (const auto& f : quelmar::partition_frames_of(*was).frames) old.insert(member_of(*was, f));
    for (const auto& f : quelmar::partition_frames_of(*now).frames) {
      const auto member = member_of(*now, f);
      if (!member.empty() && !old.contains(member)) out.emplace_back(member.begin(), member.end());
    }
  }
  return out;
}

std::vector<std::uint8_t> zlib_inflate(std::span<const std::uint8_t> member) {
  std::vector<std::uint8_t> out;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  std::uint8_t buffer[65536];
  for (int rc = Z_OK; rc == Z_OK;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  return out;
}

// The limit's base: the file read from disk and written to another,
// every frame the save rebuilt inflated and deflated once. The flushed
// limit also waits for the written file to reach the disk, as any write
// that keeps a user's model must (the save flushes its file too): beside
// the save, the first shows what our own work costs, the second what the
// disk adds to any safe write.
void save_limit(benchmark::State& state, bool flushed) {
  const Project* project = nullptr;
  const Model* edited = edited_model(state, project);
  if (edited == nullptr) return;
  const Model& m = *edited;
  auto saved = dorvek::save_native(m);
  if (!saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  const auto members = rebuilt_members(m, saved->bytes);
  state.counters["frames"] = static_cast<double>(members.size());
  const fs::path target = target_path();
  for (auto _ : state) {
    std::ifstream in(project->path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (const auto& member : members) {
      const auto inflated = zlib_inflate(member);
      benchmark::DoNotOptimize(quelmar::bench::reference_raw_deflate(inflated));
    }
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
      state.SkipWithError("cannot write the limit's file");
      break;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
    if (flushed) ::fsync(::fileno(out));
    std::fclose(out);
  }
  cleanup(target);
}
void BM_SaveLimit(benchmark::State& state) { save_limit(state, false); }
void BM_SaveLimitFlushed(benchmark::State& state) { save_limit(state, true); }
BENCHMARK(BM_SaveLimit)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"edit", "project"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveLimitFlushed)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"edit", "project"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole read-back of the save's bytes as the save runs it (the files
// open, the record check, the read of what changed and the comparison with
// the session), in both forms: `changed_alone:1` reads only the elements
// whose records the save changed, `changed_alone:0` every element of the
// partitions it rewrote, as the read-back did before.
void BM_ReadBack(benchmark::State& state) {
  const Project* project = nullptr;
  const Model* edited = edited_model(state, project);
  if (edited == nullptr) return;
  const Model& m = *edited;
  auto saved = dorvek::save_native(m);
  if (!saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  const quelmar::EditJournal journal = dorvek::snapshot_pending_edits(m);
  const bool changed_alone = state.range(2) == 1;
  for (auto _ : state) {
    auto checked = dorvek::read_back_saved_file(m, journal, {}, {}, saved->bytes, m.source, false,
                                                m.source_file.get(), changed_alone);
    if (!checked) {
      state.SkipWithError(checked.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ReadBack)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"edit", "project", "changed_alone"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The read-back of the changed elements alone, with the element table the
// commit wrote and parsed back handed to the written file (`handed_table:1`,
// as the save hands it) or read from it again (`handed_table:0`): a delete
// rewrites the table, whose inflation and parse on a grown project is a long
// single-threaded stretch beside the record check.
void BM_ReadBackWrittenTable(benchmark::State& state) {
  const Project* project = nullptr;
  const Model* edited = edited_model(state, project);
  if (edited == nullptr) return;
  const Model& m = *edited;
  if (!m.source_file) {
    state.SkipWithError("the model keeps no open file");
    return;
  }
  const quelmar::EditJournal journal = dorvek::snapshot_pending_edits(m);
  auto report = quelmar::apply_edit_journal(journal, *m.source_file);
  if (!report || !report->rejected.empty()) {
    state.SkipWithError("the commit does not write the edit");
    return;
  }
  const quelmar::SharedBytes saved(std::move(report->bytes));
  const bool handed = state.range(2) == 1;
  for (auto _ : state) {
    auto checked = dorvek::read_back_saved_file(m, journal, {}, {}, saved, m.source, false,
                                                m.source_file.get(), true,
                                                handed ? report->read_back.element_table : nullptr);
    if (!checked) {
      state.SkipWithError(checked.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ReadBackWrittenTable)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"edit", "project", "handed_table"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the record comparison of the read-back costs on its own (the files
// opened once, as the save opens them).
void BM_ReadBackRecordCheck(benchmark::State& state) {
  const Project* project = nullptr;
  const Model* edited = edited_model(state, project);
  if (edited == nullptr) return;
  const Model& m = *edited;
  auto saved = dorvek::save_native(m);
  if (!saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  auto after = quelmar::RvtFile::open(saved->bytes);
  if (!after || !m.source_file) {
    state.SkipWithError("the files do not open");
    return;
  }
  const auto streams = dorvek::rewritten_partition_streams(*after, *m.source_file);
  dorvek::SavedRecordIntent intent;
  const quelmar::EditJournal journal = dorvek::snapshot_pending_edits(m);
  for (const quelmar::EditCommand& c : journal.commands) {
    const auto id = static_cast<std::uint64_t>(c.element());
    if (std::holds_alternative<quelmar::edit_op::Delete>(c.op))
      intent.deleted.insert(id);
    else
      intent.edited.insert(id);
  }
  auto edits = quelmar::EditCommand::record_edits(journal, m.source.span());
  if (edits) intent.edits = std::move(*edits);
  // `every_frame:1` walks every frame of the rewritten streams, as the
  // read-back did before it skipped the frames the save kept byte for byte.
  intent.walk_every_frame = state.range(2) == 1;
  for (auto _ : state) {
    auto checked = dorvek::check_rewritten_records(*after, *m.source_file, *streams, intent);
    if (!checked) {
      state.SkipWithError(checked.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ReadBackRecordCheck)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"edit", "project", "every_frame"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
