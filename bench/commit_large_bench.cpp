// Single-edit commits on a generated project of about 300 MB: the largest
// real file with its largest partition grown past the 256 MiB stream limit
// by filler in front of the project's own frames, so that the edited record
// lies near the end of the stream and only the tail blocks are rewritten.
// Each commit reports its own stage timings (milliseconds per commit) as
// counters, against the limit: inflating and deflating the frames the edit
// touches (the element table is not touched by a pin edit). The program runs
// with the editor's allocator settings; `minor_faults` counts the fresh
// pages a handed-over commit touches.
//
//   BM_LargePinHandedOver  the editor's way: the open file (its framing, class
//                          table and record locations read when it was
//                          opened, outside the timing) handed over and
//                          written in place;
//   BM_LargePinOnOpenFile  the file kept by the caller (the save of an edit
//                          journal over the opened baseline): the new streams
//                          go into a copy of its bytes;
//   BM_LargePinFromBytes   the bytes handed over without a file: every frame
//                          is scanned for the record, then written in place.
//

#include <filesystem>
#include <fstream>
#include <map>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "deflate_reference.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/base/process_memory.hpp"
#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/fixtures/large_project.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/pin_edit.hpp"

namespace {

using namespace quelmar;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The editor's allocator settings, so that a commit pays what it pays there.
const bool kEditorAllocator = [] {
  keep_freed_memory_for_reuse();
  return true;
}();

constexpr std::uint64_t kProjectBytes = 300'000'000;
// Room for the sectors a commit appends, so the document is not moved.
constexpr std::size_t kHeadroomBytes = std::size_t{4} << 20;

struct LargeProject {
  Bytes bytes;
  std::string partition;
  std::uint64_t pin_id = 0;
  bool locked = false;
  std::vector<Bytes> touched_frames;  // inflated, the frames of the record's segment
  std::string error;
};

const LargeProject& large_project() {
  static const LargeProject p = [] {
    LargeProject out;
    fs::path best;
    std::uintmax_t size = 0;
    for (const fs::path& path : corpus::corpus_paths())
      if (path.filename().string() >= "2019" && path.extension() == ".rvt" &&
          fs::file_size(path) > size) {
        size = fs::file_size(path);
        best = path;
      }
    std::ifstream in(best, std::ios::binary);
    Bytes real((std::istreambuf_iterator<char>(in)), {});
    auto small = RvtFile::open_bytes(Bytes(real));
    const auto pin = small ? first_pinnable_element(*small) : std::nullopt;
    if (!pin) {
      out.error = "no pinnable element in " + best.string();
      return out;
    }
    out.pin_id = pin->id;
    out.locked = pin->locked;
    auto grown = fixtures::grow_largest_partition(real, kProjectBytes, 1);
    if (!grown) {
      out.error = grown.error().display();
      return out;
    }
    out.partition = grown->partition;
    out.bytes = std::move(grown->bytes);
    // The frames of the pinned record's segment, as the commit inflates them.
    auto file = RvtFile::open_bytes(Bytes(out.bytes));
    if (!file) {
      out.error = file.error().display();
      return out;
    }
    auto locations = quelmar::record_locations(*file);
    if (!locations) {
      out.error = locations.error().display();
      return out;
    }
    for (const RecordLocation& l : (*locations)->find(out.pin_id, kElementFrameKind)) {
      const LocatedStream& stream = (*locations)->streams[l.stream];
      auto payload = file->read_stream_payload(stream.name, file->bytes().size());
      if (!payload) continue;
      for (std::uint32_t k = 0; k < l.frames; ++k)
        if (auto f = inflate_partition_frame(*payload, stream.frames[l.first_frame + k],
                                             quelmar::max_inflated_bytes))
          out.touched_frames.push_back(std::move(*f));
    }
    return out;
  }();
  return p;
}

void add_stage_counters(benchmark::State& state, const std::map<std::string, double>& total) {
  for (const auto& [stage, ms] : total)
    state.counters[stage] = benchmark::Counter(ms / static_cast<double>(state.iterations()));
}

std::vector<RecordEdit> pin_edit(const LargeProject& p) {
  std::vector<RecordEdit> edits;
  edits.push_back(set_pinned_record_edit(static_cast<std::int64_t>(p.pin_id), !p.locked));
  return edits;
}

// The project's bytes in a buffer with room to grow, as a reader that means
// to commit reads a file.
Bytes copy_with_headroom(const Bytes& bytes) {
  Bytes out;
  out.reserve(bytes.size() + kHeadroomBytes);
  out.assign(bytes.begin(), bytes.end());
  return out;
}

bool record(benchmark::State& state, const RvtResult<CommitReport>& report,
            std::map<std::string, double>& total) {
  if (!report || report->applied.empty()) {
    state.SkipWithError(report ? "the pin edit was refused" : report.error().display().c_str());
    return false;
  }
  for (const auto& [stage, ms] : report->timings) total[stage] += ms;
  benchmark::DoNotOptimize(report->bytes.data());
  return true;
}

void BM_LargePinHandedOver(benchmark::State& state) {
  const LargeProject& p = large_project();
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  std::map<std::string, double> total;
  for (auto _ : state) {
    state.PauseTiming();
    auto file = RvtFile::open_bytes(copy_with_headroom(p.bytes));
    // What an open model has at hand: whether its streams are framed in
    // checksum blocks (asked by every reader of its partitions), the class
    // table and where records lie.
    if (!file || !file->checksum_blocks() || !quelmar::class_table(*file) ||
        !quelmar::record_locations(*file))
      return state.SkipWithError("the grown project does not open");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    state.ResumeTiming();
    auto report = commit_record_edits(std::move(*file), {.edits = pin_edit(p)});
    state.PauseTiming();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // First touches of fresh pages cost microseconds each on a virtual
    // machine: a commit that takes new memory shows it here.
    total["minor_faults"] += static_cast<double>(after.ru_minflt - before.ru_minflt);
    const bool ok = record(state, report, total);
    report = fail(RvtError::malformed("released"));  // the 300 MB go outside the timing
    state.ResumeTiming();
    if (!ok) return;
  }
  add_stage_counters(state, total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
}
BENCHMARK(BM_LargePinHandedOver)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LargePinOnOpenFile(benchmark::State& state) {
  const LargeProject& p = large_project();
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  static const auto file = [&] {
    auto f = RvtFile::open_bytes(Bytes(p.bytes));
    if (f) (void)quelmar::record_locations(*f);
    return f;
  }();
  if (!file) return state.SkipWithError("the grown project does not open");
  std::map<std::string, double> total;
  for (auto _ : state) {
    auto report = commit_record_edits(*file, {.edits = pin_edit(p)});
    if (!record(state, report, total)) return;
  }
  add_stage_counters(state, total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
}
BENCHMARK(BM_LargePinOnOpenFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargePinFromBytes(benchmark::State& state) {
  const LargeProject& p = large_project();
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  std::map<std::string, double> total;
  for (auto _ : state) {
    state.PauseTiming();
    Bytes bytes = copy_with_headroom(p.bytes);
    state.ResumeTiming();
    auto report = commit_record_edits(std::move(bytes), {.edits = pin_edit(p)});
    if (!record(state, report, total)) return;
  }
  add_stage_counters(state, total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
}
BENCHMARK(BM_LargePinFromBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The limit: inflating the frames the pin touches and deflating them again,
// with zlib at the reference level (deflate_reference.hpp);
// BM_LargeTouchedFramesDeflateAsWritten shows the commit's own deflate.
void BM_LargeTouchedFramesInflateDeflate(benchmark::State& state) {
  const LargeProject& p = large_project();
  if (!p.error.empty() || p.touched_frames.empty())
    return state.SkipWithError(p.error.empty() ? "no touched frame" : p.error.c_str());
  std::vector<Bytes> deflated;
  std::uint64_t inflated_bytes = 0;
  for (const Bytes& f : p.touched_frames) {
    deflated.push_back(bench::reference_raw_deflate(f));
    if (deflated.back().empty()) return state.SkipWithError("deflate failed");
    inflated_bytes += f.size();
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < deflated.size(); ++i) {
      auto back = raw_inflate(deflated[i], p.touched_frames[i].size());
      if (!back) return state.SkipWithError("inflate failed");
      auto again = bench::reference_raw_deflate(back->bytes);
      benchmark::DoNotOptimize(again);
    }
  }
  state.counters["frames"] = static_cast<double>(deflated.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inflated_bytes));
}
BENCHMARK(BM_LargeTouchedFramesInflateDeflate)->Unit(benchmark::kMillisecond);

// The deflate of the touched frames as the commit writes them.
void BM_LargeTouchedFramesDeflateAsWritten(benchmark::State& state) {
  const LargeProject& p = large_project();
  if (!p.error.empty() || p.touched_frames.empty())
    return state.SkipWithError(p.error.empty() ? "no touched frame" : p.error.c_str());
  for (auto _ : state) {
    for (const Bytes& f : p.touched_frames) {
      auto d = raw_deflate(f, kWritebackDeflateLevel);
      if (!d) return state.SkipWithError("deflate failed");
      benchmark::DoNotOptimize(d);
    }
  }
  // The size written, beside the reference's.
  double inflated = 0, written = 0, reference = 0;
  for (const Bytes& f : p.touched_frames) {
    inflated += static_cast<double>(f.size());
    written += static_cast<double>(raw_deflate(f, kWritebackDeflateLevel)->size());
    reference += static_cast<double>(bench::reference_raw_deflate(f).size());
  }
  state.counters["ratio"] = written / inflated;
  state.counters["reference_ratio"] = reference / inflated;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inflated));
}
BENCHMARK(BM_LargeTouchedFramesDeflateAsWritten)->Unit(benchmark::kMillisecond);

}  // namespace
