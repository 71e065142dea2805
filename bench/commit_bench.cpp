// Single-edit commits on the largest real file: a pin edit (one record
// changed in place) and a strict delete of the newest element (every
// partition searched for references), each with the commit's own stage
// timings as counters (milliseconds per commit), against inflating and
// deflating the frames the edit touches and the element table.
//

#include <filesystem>
#include <fstream>
#include <map>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include "deflate_reference.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/base/process_memory.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/pin_edit.hpp"

namespace {

using namespace quelmar;
namespace fs = std::filesystem;

// The editor's allocator settings, so that a commit pays what it pays there.
const bool kEditorAllocator = [] {
  keep_freed_memory_for_reuse();
  return true;
}();

struct Largest {
  std::optional<RvtFile> file;
  std::uint64_t pin_id = 0;
  bool locked = false;
  std::uint64_t newest = 0;
  // The frame holding the pinned record: its stored payload and inflated bytes.
  std::vector<std::uint8_t> frame_inflated;
  // The element table's gzip member as stored, and its inflated size.
  std::vector<std::uint8_t> table_member;
  std::uint64_t table_inflated = 0;
};

// The largest corpus file of any kind.
fs::path largest_path() {
  fs::path best;
  std::uintmax_t size = 0;
  for (const fs::path& path : corpus::corpus_paths())
    if (fs::file_size(path) > size) {
      size = fs::file_size(path);
      best = path;
    }
  return best;
}

const Largest& largest() {
  static const Largest l = [] {
    Largest out;
    const fs::path best = largest_path();
    std::ifstream in(best, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto file = RvtFile::open_bytes(std::move(bytes));
    if (!file) return out;
    auto table = quelmar::class_table(*file);
    auto elements = read_element_table(*file);
    if (!table || !elements) return out;
    if (const auto pin = first_pinnable_element(*file)) {
      out.pin_id = pin->id;
      out.locked = pin->locked;
      auto payload = file->read_payload(pin->stream);
      if (payload) {
        const auto frames = partition_frames_of(*payload).frames;
        if (auto inflated =
                inflate_partition_frame(*payload, frames[pin->frame], quelmar::max_inflated_bytes))
          out.frame_inflated = std::move(*inflated);
      }
    }
    out.newest =
        static_cast<std::uint64_t>(*std::max_element(elements->ids.begin(), elements->ids.end()));
    if (auto payload = file->read_payload(kElementTableStream)) {
      if (auto member = inflate_global_member(*payload, quelmar::max_inflated_bytes)) {
        out.table_member.assign(payload->begin() + 8,
                                payload->begin() + static_cast<std::ptrdiff_t>(member->member_end));
        out.table_inflated = member->data.size();
      }
    }
    out.file.emplace(std::move(*file));
    return out;
  }();
  return l;
}

void add_stage_counters(benchmark::State& state, const std::map<std::string, double>& total) {
  for (const auto& [stage, ms] : total)
    state.counters[stage] = benchmark::Counter(ms / static_cast<double>(state.iterations()));
}

void sum_stages(const CommitReport& report, std::map<std::string, double>& total) {
  for (const auto& [stage, ms] : report.timings) total[stage] += ms;
}

void BM_CommitPinEdit(benchmark::State& state) {
  const Largest& l = largest();
  if (!l.file || !l.pin_id) {
    state.SkipWithError("no pinnable element in the largest file");
    return;
  }
  std::map<std::string, double> total;
  for (auto _ : state) {
    std::vector<RecordEdit> edits;
    edits.push_back(set_pinned_record_edit(static_cast<std::int64_t>(l.pin_id), !l.locked));
    auto report = commit_record_edits(*l.file, {.edits = std::move(edits)});
    if (!report || report->applied.empty()) {
      state.SkipWithError("the pin edit did not commit");
      return;
    }
    sum_stages(*report, total);
    benchmark::DoNotOptimize(report->bytes.data());
  }
  add_stage_counters(state, total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * l.file->bytes().size()));
}
BENCHMARK(BM_CommitPinEdit)->Unit(benchmark::kMillisecond);

// The pin edit as the editor commits it: on a file handed over to the
// commit, whose framing, class table and record locations were read when it
// was opened (outside the timing), and whose bytes the commit then writes in
// place.
void BM_CommitPinEditHandedOver(benchmark::State& state) {
  const Largest& l = largest();
  if (!l.file || !l.pin_id) {
    state.SkipWithError("no pinnable element in the largest file");
    return;
  }
  const auto source = l.file->bytes().span();
  std::map<std::string, double> total;
  for (auto _ : state) {
    state.PauseTiming();
    auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(source.begin(), source.end()));
    // What an open model has at hand: whether its streams are framed in
    // checksum blocks (asked by every reader of its partitions), the class
    // table and where records lie.
    if (!file || !file->checksum_blocks() || !quelmar::class_table(*file) ||
        !quelmar::record_locations(*file)) {
      state.SkipWithError("the file's records cannot be located");
      return;
    }
    std::vector<RecordEdit> edits;
    edits.push_back(set_pinned_record_edit(static_cast<std::int64_t>(l.pin_id), !l.locked));
    state.ResumeTiming();
    auto report = commit_record_edits(std::move(*file), {.edits = std::move(edits)});
    if (!report || report->applied.empty()) {
      state.SkipWithError("the pin edit did not commit");
      return;
    }
    sum_stages(*report, total);
    benchmark::DoNotOptimize(report->bytes.data());
  }
  add_stage_counters(state, total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CommitPinEditHandedOver)->Unit(benchmark::kMillisecond);

void BM_CommitStrictDelete(benchmark::State& state) {
  const Largest& l = largest();
  if (!l.file) {
    state.SkipWithError("largest file does not open");
    return;
  }
  std::map<std::string, double> total;
  for (auto _ : state) {
    auto report = commit_record_edits(
        *l.file, {.edits = element_delete_edits(l.newest), .strict_deletes = true});
    if (!report) {
      state.SkipWithError(report.error().display().c_str());
      return;
    }
    sum_stages(*report, total);
    benchmark::DoNotOptimize(report->bytes.data());
  }
  add_stage_counters(state, total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * l.file->bytes().size()));
}
BENCHMARK(BM_CommitStrictDelete)->Unit(benchmark::kMillisecond);

// The editor's path (bytes handed over) on a project that stores elements in
// more than one partition, 2021_Opening: before the pin of wall 308123 is
// written into its current copy, the commit finds which copies the file
// holds, one scan of every partition; beside it that scan alone.
const std::vector<std::uint8_t>& stored_twice_project() {
  static const std::vector<std::uint8_t> bytes =
      corpus::read_file_bytes(corpus::corpus_file("2021_Opening.rvt"));
  return bytes;
}

void BM_CommitPinEditStoredTwice(benchmark::State& state) {
  const auto& bytes = stored_twice_project();
  if (bytes.empty()) {
    state.SkipWithError("no 2021_Opening.rvt in the corpus");
    return;
  }
  std::map<std::string, double> total;
  for (auto _ : state) {
    auto report = commit_record_edits(std::vector<std::uint8_t>(bytes),
                                      {.edits = {set_pinned_record_edit(308123, true)}});
    if (!report || report->applied.empty()) {
      state.SkipWithError("the pin edit did not commit");
      return;
    }
    sum_stages(*report, total);
    benchmark::DoNotOptimize(report->bytes.data());
  }
  add_stage_counters(state, total);
}
BENCHMARK(BM_CommitPinEditStoredTwice)->Unit(benchmark::kMillisecond);

void BM_FindLiveCopies(benchmark::State& state) {
  const auto& bytes = stored_twice_project();
  if (bytes.empty()) {
    state.SkipWithError("no 2021_Opening.rvt in the corpus");
    return;
  }
  for (auto _ : state) {
    auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
    if (!file) {
      state.SkipWithError(file.error().display().c_str());
      return;
    }
    auto copies = live_copies(*file);
    if (!copies || (*copies)->records.empty()) {
      state.SkipWithError("no copies found");
      return;
    }
    benchmark::DoNotOptimize(copies->get());
  }
}
BENCHMARK(BM_FindLiveCopies)->Unit(benchmark::kMillisecond);

// The one scan of every partition that finds where the largest file's
// records lie and which segments mention each listed id: what the first
// commit on an open file (the first save of a session) pays once.
void BM_FindRecordLocations(benchmark::State& state) {
  const Largest& l = largest();
  if (!l.file || !element_id_set(*l.file)) {
    state.SkipWithError("the largest file does not open");
    return;
  }
  for (auto _ : state) {
    auto found = find_record_locations(*l.file, commit_id_width(*l.file));
    if (!found) {
      state.SkipWithError(found.error().display().c_str());
      return;
    }
    state.counters["form_segments"] = static_cast<double>(found->form_segments.size());
    benchmark::DoNotOptimize(found->records.data());
  }
}
BENCHMARK(BM_FindRecordLocations)->Unit(benchmark::kMillisecond);

// A save with nothing to write, as the editor's save runs it on the
// largest file: its bytes read from disk, the (empty) journal replayed onto
// them, the result written to a new file. Beside it its limit's base: the
// same read and write with nothing in between (limit: 1.5x).

fs::path bench_output() {
  return fs::temp_directory_path() / ("dorvek-commit-bench-" + std::to_string(::getpid()));
}

bool write_whole(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void BM_NoOpSaveOfTheLargestFile(benchmark::State& state) {
  const fs::path path = largest_path();
  const fs::path target = bench_output();
  for (auto _ : state) {
    auto saved = apply_edit_journal(EditJournal{}, corpus::read_file_bytes(path));
    if (!saved || !write_whole(target, saved->bytes)) {
      state.SkipWithError("the no-op save failed");
      break;
    }
  }
  fs::remove(target);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_NoOpSaveOfTheLargestFile)->Unit(benchmark::kMillisecond);

void BM_PlainReadAndWriteOfTheLargestFile(benchmark::State& state) {
  const fs::path path = largest_path();
  const fs::path target = bench_output();
  for (auto _ : state) {
    const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(path);
    if (bytes.empty() || !write_whole(target, bytes)) {
      state.SkipWithError("the plain copy failed");
      break;
    }
  }
  fs::remove(target);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_PlainReadAndWriteOfTheLargestFile)->Unit(benchmark::kMillisecond);

// Inflating `compressed` (zlib window bits as given) to its `inflated_len`
// bytes and deflating them again with zlib at the reference level
// (deflate_reference.hpp), per iteration.
void inflate_deflate_loop(benchmark::State& state, std::span<const std::uint8_t> compressed,
                          int window_bits, std::uint64_t inflated_len) {
  for (auto _ : state) {
    std::vector<std::uint8_t> back(inflated_len);
    z_stream z{};
    inflateInit2(&z, window_bits);
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = back.data();
    z.avail_out = static_cast<uInt>(back.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    auto again = bench::reference_raw_deflate(back);
    benchmark::DoNotOptimize(again);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inflated_len));
}

// The limit: inflating and deflating (zlib, reference level) the one frame
// a pin touches.
void BM_TouchedFrameInflateDeflate(benchmark::State& state) {
  const Largest& l = largest();
  if (l.frame_inflated.empty()) {
    state.SkipWithError("no frame");
    return;
  }
  const auto deflated = bench::reference_raw_deflate(l.frame_inflated);
  if (deflated.empty()) {
    state.SkipWithError("deflate failed");
    return;
  }
  inflate_deflate_loop(state, deflated, -15, l.frame_inflated.size());
}
BENCHMARK(BM_TouchedFrameInflateDeflate)->Unit(benchmark::kMillisecond);

// The rest of the limit for an edit that rewrites the element table (a
// delete, a new element): inflating and deflating the table's member.
void BM_ElementTableInflateDeflate(benchmark::State& state) {
  const Largest& l = largest();
  if (l.table_member.empty()) {
    state.SkipWithError("no element table member");
    return;
  }
  inflate_deflate_loop(state, l.table_member, 16 + 15, l.table_inflated);
}
BENCHMARK(BM_ElementTableInflateDeflate)->Unit(benchmark::kMillisecond);

}  // namespace
