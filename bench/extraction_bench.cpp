// Whole-file geometry extraction (open, inflate every partition, the three
// record passes, instance resolution) against its limit, a full archive
// decode of the same files: every partition inflated and every record of
// every frame decoded. MB/s of file bytes at 1, 2, 4 and 8 threads, on the
// largest corpus project and on the whole corpus, the speed-up over one
// thread and the peak heap per MB of file. Targets: ≥ 5× on 8 threads;
// peak heap < 4× the file size; the corpus extracted in under 3× the time
// of its full archive decode (compare `extract` and `decode` at equal
// threads, or read the `x_decode` counter). `cores_busy` (process CPU over
// real time) shows whether a run had the cores its thread count asks for:
// a speed-up read where it is well below the thread count measures the
// machine, not the extraction.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <sys/resource.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;

struct FileSet {
  std::vector<SharedBytes> files;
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
    }
    return out;
  }();
  return set;
}

const FileSet& largest_project() {
  static const FileSet set = [] {
    FileSet out;
    std::string best;
    std::uint64_t best_size = 0;
    for (const auto& name : corpus::corpus_files()) {
      if (!name.ends_with(".rvt")) continue;
      const auto size = corpus::read_file_bytes(corpus::corpus_file(name)).size();
      if (size > best_size) {
        best_size = size;
        best = name;
      }
    }
    if (best.empty()) return out;
    auto bytes = corpus::read_file_bytes(corpus::corpus_file(best));
    out.bytes = bytes.size();
    out.files.emplace_back(std::move(bytes));
    return out;
  }();
  return set;
}

const FileSet& set_of(const benchmark::State& state) {
  return state.range(0) == 0 ? largest_project() : whole_corpus();
}

std::uint64_t extract_all(const FileSet& set) {
  std::uint64_t placed = 0;
  for (const SharedBytes& bytes : set.files) {
    auto file = RvtFile::open(bytes);
    if (!file) continue;
    auto geometry = extract_file_geometry(*file);
    if (geometry) placed += geometry->model.instances.size();
  }
  return placed;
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

// The heap in use, sampled every millisecond while `work` runs; the peak
// above what was in use before.
template <class Work>
std::uint64_t peak_heap_during(Work work) {
  const auto in_use = [] {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::uint64_t>(info.uordblks + info.hblkhd);
  };
  const std::uint64_t before = in_use();
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> peak{before};
  std::thread sampler([&] {
    while (!done.load()) {
      const std::uint64_t now = in_use();
      if (now > peak.load()) peak.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  work();
  done.store(true);
  sampler.join();
  return peak.load() > before ? peak.load() - before : 0;
}

// Seconds per iteration at one thread, per file set and job, for the
// speed-up counters (the one-thread runs come first).
std::map<std::pair<std::int64_t, std::string>, double>& one_thread_seconds() {
  static std::map<std::pair<std::int64_t, std::string>, double> seconds;
  return seconds;
}
std::map<std::pair<std::int64_t, std::int64_t>, double>& decode_seconds() {
  static std::map<std::pair<std::int64_t, std::int64_t>, double> seconds;  // (set, threads)
  return seconds;
}

// CPU seconds of the whole process (every thread of the pool). Where the
// machine is shared (or the kernel groups a session's processes and gives
// the group a share of the cores) real time at many threads mostly measures
// the wait for cores; the CPU time stays the work a run does, and CPU over
// real time says how many cores the run actually had.
double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class Job>
double timed_runs(benchmark::State& state, const Job& job) {
  const FileSet& set = set_of(state);
  tbb::task_arena arena(static_cast<int>(state.range(1)));
  double total = 0;
  double cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    arena.execute([&] { benchmark::DoNotOptimize(job(set)); });
    cpu += process_cpu_seconds() - cpu_start;
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
  state.counters["threads"] = static_cast<double>(state.range(1));
  state.counters["file_MB"] = static_cast<double>(set.bytes) / 1e6;
  state.counters["process_cpu_ms"] = cpu / runs * 1e3;
  if (total > 0) state.counters["cores_busy"] = cpu / total;
  return total / runs;
}

void add_speedup(benchmark::State& state, const std::string& job, double seconds) {
  auto& one = one_thread_seconds();
  const auto key = std::pair{state.range(0), job};
  if (state.range(1) == 1) one[key] = seconds;
  if (const auto it = one.find(key); it != one.end() && seconds > 0)
    state.counters["speedup"] = it->second / seconds;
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
  if (const auto it = decode_seconds().find({state.range(0), state.range(1)});
      it != decode_seconds().end() && it->second > 0)
    state.counters["x_decode"] = seconds / it->second;
  // Peak heap per byte of file, file by file (the file's own bytes not
  // counted: the caller holds them anyway): the worst file, the worst of
  // the files of 1 MB and more, and how much of it opening the file and
  // reading its class table alone takes (a fixed cost of some 4,000
  // classes, which dominates small families).
  double worst = 0, worst_large = 0, schema_share = 0;
  tbb::task_arena arena(static_cast<int>(state.range(1)));
  for (const SharedBytes& bytes : set.files) {
    const std::uint64_t peak = peak_heap_during([&] {
      arena.execute([&] {
        auto file = RvtFile::open(bytes);
        if (file) benchmark::DoNotOptimize(extract_file_geometry(*file));
      });
    });
    const std::uint64_t schema = peak_heap_during([&] {
      auto file = RvtFile::open(bytes);
      if (file) benchmark::DoNotOptimize(class_table(*file));
    });
    const double ratio = static_cast<double>(peak) / static_cast<double>(bytes.size());
    if (ratio > worst) {
      worst = ratio;
      schema_share = peak ? static_cast<double>(schema) / static_cast<double>(peak) : 0;
    }
    if (bytes.size() >= (1u << 20)) worst_large = std::max(worst_large, ratio);
  }
  state.counters["peak_per_file_byte"] = worst;
  state.counters["peak_per_file_byte_1MB_up"] = worst_large;
  state.counters["worst_schema_share"] = schema_share;
}

// range(0): 0 the largest project, 1 the whole corpus; range(1): threads.
void thread_counts(benchmark::internal::Benchmark* b) {
  for (const int set : {0, 1})
    for (const int threads : {1, 2, 4, 8}) b->Args({set, threads});
  b->ArgNames({"corpus", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Decode)->Apply(thread_counts);
BENCHMARK(BM_Extract)->Apply(thread_counts);

}  // namespace
