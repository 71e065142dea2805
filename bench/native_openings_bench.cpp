// The door and window readers that need no gate (component table, hosted
// opening check, position on the host's axis) over every door and window of
// the corpus projects, beside the plain record scan of the same partitions
// in the same run: the readers add a root decode of each family instance
// and whole decodes of the openings and their walls to the scans, and are
// held to 1.5 times the plain scan. Throughput is per byte of stored
// partition data; each pass opens the files afresh, so no per-file cache
// carries over.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_openings/opening_sweep.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace {

using namespace quelmar;

// The projects that hold doors or windows, and their partition bytes.
struct Projects {
  std::vector<SharedBytes> files;
  std::uint64_t partition_bytes = 0;
  std::uint64_t openings = 0;

  Projects() {
    for (const std::string& name : corpus::corpus_files()) {
      if (!name.ends_with(".rvt")) continue;
      SharedBytes bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
      auto file = RvtFile::open(bytes);
      if (!file) continue;
      auto read = read_native_openings(*file);
      if (!read || read->empty()) continue;
      openings += read->size();
      for (const std::string& stream : partition_stream_names(*file))
        partition_bytes += file->stream_size(stream).value_or(0);
      files.push_back(std::move(bytes));
    }
  }
};

const Projects& projects() {
  static const Projects p;
  return p;
}

void BM_OpeningReaders(benchmark::State& state) {
  const Projects& p = projects();
  if (p.files.empty()) return state.SkipWithError("no corpus project with doors or windows");
  std::uint64_t read = 0;
  for (auto _ : state) {
    for (const SharedBytes& bytes : p.files) {
      auto file = RvtFile::open(bytes);
      if (!file) continue;
      auto openings = read_native_openings(*file);
      if (openings) read += openings->size();
      benchmark::DoNotOptimize(openings);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.partition_bytes));
  state.counters["openings"] = static_cast<double>(read) / static_cast<double>(state.iterations());
}

// The peer: every record of the three kinds framed, nothing decoded (the
// class table read as the readers read it).
void BM_PlainRecordScan(benchmark::State& state) {
  const Projects& p = projects();
  if (p.files.empty()) return state.SkipWithError("no corpus project with doors or windows");
  for (auto _ : state) {
    std::uint64_t records = 0;
    for (const SharedBytes& bytes : p.files) {
      auto file = RvtFile::open(bytes);
      if (!file) continue;
      auto classes = class_table(*file);
      if (!classes) continue;
      const unsigned width = element_id_width(**classes);
      for (const std::uint32_t kind : {kElementFrameKind, kPlainFrameKind, kGraphicsFrameKind}) {
        auto scanned = scan_every_partition<Found>(
            *file, width, kind,
            [&](const RunView& run) {
              records += batch_records(run, width).size();
              return CollectOutcome::not_found();
            },
            true);
        benchmark::DoNotOptimize(scanned);
      }
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.partition_bytes));
}

BENCHMARK(BM_PlainRecordScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpeningReaders)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
