// Whole-file geometry extraction (open, inflate every partition, the three
// record passes, instance resolution) against its limit, a full archive
// decode of the same files: every partition inflated and every record of
// every frame decoded. MB/s of file bytes at 1, 2, 4 and 8 threads, on the
// richest corpus project and on the whole corpus, the speed-up over one
// thread and the peak heap per MB of file. Targets: ≥ 5× on 8 threads;
// peak heap < 4× the file size; the corpus extracted in under 3× the time
// of its full archive decode (compare `extract` and `decode` at equal
// threads, or read the `x_decode` counter). `cores_busy` (process CPU over
// real time) shows whether a run had the cores its thread count asks for:
// a speed-up read where it is well below the thread count measures the
// machine, not the extraction. The thread count holds for the whole process
// (tbb::global_control), the loops nested in a stage included.
// BM_ExtractSideBySide extracts the whole corpus with its files shared out
// over the pool, as the corpus-wide tests and tools and a project's links
// read many files: it is the figure for a batch of files, where
// BM_Extract/corpus:1 is the files' own speed-ups one after another.
// DORVEK_PEAK_FILES=1 prints every file of 1 MB and more with its peak heap
// per byte, to stderr: on many threads the worst file changes from run to
// run.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "bench_threads.hpp"
#include "heap_counter.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "richest_projects.hpp"

namespace {

using namespace quelmar;

struct FileSet {
  std::vector<SharedBytes> files;
  std::vector<std::string> names;
  std::uint64_t bytes = 0;
};

// Projects and families alike: extraction reads every kind of file.
const FileSet& whole_corpus() {
  static const FileSet set = [] {
    FileSet out;
    for (const auto& name : corpus::corpus_files()) {
      auto bytes = corpus::read_file_bytes(corpus::corpus_file(name));
      out.bytes += bytes.size();
      out.files.emplace_back(std::move(bytes));
      out.names.push_back(name);
    }
    return out;
  }();
  return set;
}

// The richest project, or the corpus file DORVEK_BENCH_FILE names (to
// profile one file's extraction).
const FileSet& richest_project_bytes() {
  static const FileSet set = [] {
    FileSet out;
    std::string best;
    if (const char* chosen = std::getenv("DORVEK_BENCH_FILE")) best = chosen;
    if (best.empty()) best = quelmar::bench::richest_project().filename().string();
    if (best.empty()) return out;
    auto bytes = corpus::read_file_bytes(corpus::corpus_file(best));
    out.bytes = bytes.size();
    out.files.emplace_back(std::move(bytes));
    out.names.push_back(best);
    return out;
  }();
  return set;
}

const FileSet& set_of(const benchmark::State& state) {
  return state.range(0) == 0 ? richest_project_bytes() : whole_corpus();
}

// Each file's model is kept, with its open file, until the run is timed:
// the caller of an extraction keeps its result, so dropping the models
// (some 5 ms of freeing small nodes on the largest project by bytes, on one thread)
// is left out of the time.
struct Extracted {
  RvtFile file;
  RvtResult<FileGeometry> geometry;
};

std::vector<Extracted> extract_all(const FileSet& set) {
  std::vector<Extracted> out;
  out.reserve(set.files.size());
  for (const SharedBytes& bytes : set.files) {
    auto file = RvtFile::open(bytes);
    if (!file) continue;
    auto geometry = extract_file_geometry(*file);
    out.push_back({std::move(*file), std::move(geometry)});
  }
  return out;
}

// The same files shared out over the pool, the largest first so that no
// large file is left to run alone at the end; each file's extraction runs on
// the same pool as its neighbours'.
std::vector<Extracted> extract_side_by_side(const FileSet& set) {
  std::vector<std::size_t> order(set.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return set.files[a].size() > set.files[b].size();
  });
  std::vector<std::optional<Extracted>> slots(set.files.size());
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, order.size(), 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
          auto file = RvtFile::open(set.files[order[k]]);
          if (!file) continue;
          auto geometry = extract_file_geometry(*file);
          slots[order[k]].emplace(Extracted{std::move(*file), std::move(geometry)});
        }
      },
      tbb::simple_partitioner());
  std::vector<Extracted> out;
  out.reserve(slots.size());
  for (auto& slot : slots)
    if (slot) out.push_back(std::move(*slot));
  return out;
}

// The limit: every record of every frame decoded, runs of one kind joined
// as the geometry feed joins them, on the pool.
std::uint64_t decode_all(const FileSet& set) {
  std::atomic<std::uint64_t> objects{0};
  const OverrideLengths none;
  for (const SharedBytes& bytes : set.files) {
    auto file = RvtFile::open(bytes);
    if (!file) continue;
    auto table = class_table(*file);
    if (!table) continue;
    const ClassTable& classes = **table;
    const unsigned width = element_id_width(classes);
    for (const std::string& stream : partition_stream_names(*file)) {
      auto payload = file->read_stream_payload(stream, file->limits().max_buffer_bytes);
      if (!payload) continue;
      const InflatedPartition inflated =
          inflate_partition(*payload, file->limits().max_buffer_bytes);
      std::vector<FrameSpan> runs;
      for (const FrameSpan& frame : inflated.spans) {
        if (!runs.empty() && !frame.after_gap && frame.frame_kind != kPlainFrameKind &&
            runs.back().frame_kind == frame.frame_kind &&
            runs.back().offset + runs.back().length == frame.offset) {
          runs.back().length += frame.length;
        } else {
          runs.push_back(frame);
        }
      }
      for (const FrameSpan& run : runs) {
        const auto chunk = std::span(inflated.payload).subspan(run.offset, run.length);
        const auto records = run.frame_kind == kPlainFrameKind ? scan_plain_records(chunk, width)
                                                               : scan_tagged_records(chunk, width);
        tbb::parallel_for(std::size_t{0}, records.size(), [&](std::size_t i) {
          objects += decode_element_record(classes, none, chunk, records[i]).objects.size();
        });
      }
    }
  }
  return objects.load();
}

bench_threads::SpeedUps& speedups() {
  static bench_threads::SpeedUps s;
  return s;
}
std::map<std::pair<std::int64_t, std::int64_t>, double>& decode_seconds() {
  static std::map<std::pair<std::int64_t, std::int64_t>, double> seconds;  // (set, threads)
  return seconds;
}

template <class Job>
double timed_runs(benchmark::State& state, const Job& job) {
  const FileSet& set = set_of(state);
  const double seconds = bench_threads::timed_runs(state, static_cast<int>(state.range(1)), [&] {
    auto made = job(set);
    benchmark::DoNotOptimize(made);
    return made;
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
  state.counters["file_MB"] = static_cast<double>(set.bytes) / 1e6;
  return seconds;
}

void add_speedup(benchmark::State& state, const std::string& job, double seconds) {
  speedups().add(state, std::to_string(state.range(0)) + job, static_cast<int>(state.range(1)),
                 seconds);
}

// The extraction's time over the full decode's at the same files and threads.
void add_decode_ratio(benchmark::State& state, double seconds) {
  if (const auto it = decode_seconds().find({state.range(0), state.range(1)});
      it != decode_seconds().end() && it->second > 0)
    state.counters["x_decode"] = seconds / it->second;
}

void BM_Decode(benchmark::State& state) {
  if (set_of(state).files.empty()) return state.SkipWithError("no corpus");
  const double seconds = timed_runs(state, decode_all);
  decode_seconds()[{state.range(0), state.range(1)}] = seconds;
  add_speedup(state, "decode", seconds);
}

void BM_Extract(benchmark::State& state) {
  const FileSet& set = set_of(state);
  if (set.files.empty()) return state.SkipWithError("no corpus");
  const double seconds = timed_runs(state, extract_all);
  add_speedup(state, "extract", seconds);
  add_decode_ratio(state, seconds);
  // Peak heap per byte of file, file by file (the file's own bytes not
  // counted: the caller holds them anyway): the worst file, the worst of
  // the files of 1 MB and more, and how much of it opening the file and
  // reading its class table alone takes (a fixed cost of some 4,000
  // classes, which dominates small families).
  double worst = 0, worst_large = 0, schema_share = 0;
  std::string worst_large_name;
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(state.range(1)));
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    const SharedBytes& bytes = set.files[i];
    const std::uint64_t peak = bench_heap::peak_during([&] {
      auto file = RvtFile::open(bytes);
      if (file) benchmark::DoNotOptimize(extract_file_geometry(*file));
    });
    const std::uint64_t schema = bench_heap::peak_during([&] {
      auto file = RvtFile::open(bytes);
      if (file) benchmark::DoNotOptimize(class_table(*file));
    });
    const double ratio = static_cast<double>(peak) / static_cast<double>(bytes.size());
    if (std::getenv("DORVEK_PEAK_FILES") && bytes.size() >= (1u << 20))
      std::fprintf(stderr, "peak %s %.3f\n", set.names[i].c_str(), ratio);
    if (ratio > worst) {
      worst = ratio;
      schema_share = peak ? static_cast<double>(schema) / static_cast<double>(peak) : 0;
    }
    if (bytes.size() >= (1u << 20) && ratio > worst_large) {
      worst_large = ratio;
      worst_large_name = set.names[i];
    }
  }
  state.SetLabel("worst of 1 MB up: " + worst_large_name);
  state.counters["peak_per_file_byte"] = worst;
  state.counters["peak_per_file_byte_1MB_up"] = worst_large;
  state.counters["worst_schema_share"] = schema_share;
}

// The whole corpus, files side by side. Peak heap per byte of the corpus:
// every file in flight at once holds its own.
void BM_ExtractSideBySide(benchmark::State& state) {
  const FileSet& set = set_of(state);
  if (set.files.empty()) return state.SkipWithError("no corpus");
  const double seconds = timed_runs(state, extract_side_by_side);
  add_speedup(state, "side_by_side", seconds);
  add_decode_ratio(state, seconds);
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(state.range(1)));
  const std::uint64_t peak =
      bench_heap::peak_during([&] { benchmark::DoNotOptimize(extract_side_by_side(set)); });
  state.counters["peak_per_corpus_byte"] =
      static_cast<double>(peak) / static_cast<double>(set.bytes);
}

// range(0): 0 the richest project, 1 the whole corpus; range(1): threads.
void thread_counts(benchmark::internal::Benchmark* b) {
  for (const int set : {0, 1})
    for (const int threads : {1, 2, 4, 8}) b->Args({set, threads});
  b->ArgNames({"corpus", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Decode)->Apply(thread_counts);
BENCHMARK(BM_Extract)->Apply(thread_counts);
BENCHMARK(BM_ExtractSideBySide)
    ->ArgsProduct({{1}, {1, 2, 4, 8}})
    ->ArgNames({"corpus", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
