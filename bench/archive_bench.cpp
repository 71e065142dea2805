// Record decoding and re-encoding over the element records of the corpus:
// records/s and bytes/s of record bodies, 1 thread and all cores, with
// memcpy of the same bytes as the limit.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/parallel_for.h>

#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"

namespace {

using namespace quelmar;

// Times decoding, and optionally re-encoding, of the corpus files' element records, on one thread
// or in a TBB loop over the files. The files are loaded once and shared; each decoding case walks
// them through decode_file() and turns the stored totals into records/s and bytes/s. The memcpy
// case walks the same spans and reports the same totals, so its rate compares directly with the
// others.
struct Corpus {
  std::vector<testing::CorpusFileRecords> files;
  std::uint64_t records = 0;
  std::uint64_t body_bytes = 0;
};

// Filled on the first call, which each benchmark makes before its timed loop, so loading is not
// measured. A file that fails to load is left out of the totals too.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    for (const auto& path : corpus::corpus_paths()) {
      auto loaded = testing::load_corpus_records(path);
      if (!loaded) continue;
      // The totals are taken before the move below empties `loaded`.
      for (const auto& run : loaded->runs) {
        out.records += run.records.size();
        for (const auto& span : run.records) out.body_bytes += span.len;
      }
      out.files.push_back(std::move(*loaded));
    }
    return out;
  }();
  return c;
}

// Returns the object count so that the caller can keep the decoding from being optimised away.
// Only complete records are re-encoded.
std::uint64_t decode_file(const testing::CorpusFileRecords& file, bool encode) {
  std::uint64_t objects = 0;
  const OverrideLengths none;
  for (const auto& run : file.runs) {
    for (const auto& span : run.records) {
      const DecodedRecord rec = decode_element_record(file.table, none, run.payload, span);
      objects += rec.objects.size();
      if (encode && rec.complete()) {
        auto body = encode_record_body(file.table, none, rec);
        benchmark::DoNotOptimize(body);
      }
    }
  }
  return objects;
}

void run(benchmark::State& state, bool encode, bool parallel) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    std::atomic<std::uint64_t> objects{0};
    if (parallel) {
      // One index is one file, so the largest file bounds how short the parallel run can get.
      tbb::parallel_for(std::size_t{0}, c.files.size(),
                        [&](std::size_t i) { objects += decode_file(c.files[i], encode); });
    } else {
      for (const auto& f : c.files) objects += decode_file(f, encode);
    }
    benchmark::DoNotOptimize(objects.load());
  }
  // Counts each record once per iteration, with or without encoding: 2 iterations over 1000
  // records give 2000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.records));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.body_bytes));
}

void BM_Decode(benchmark::State& s) { run(s, false, false); }
void BM_DecodeAllCores(benchmark::State& s) { run(s, false, true); }
void BM_DecodeEncode(benchmark::State& s) { run(s, true, false); }
void BM_DecodeEncodeAllCores(benchmark::State& s) { run(s, true, true); }

void BM_MemcpyBodies(benchmark::State& state) {
  const Corpus& c = corpus();
  std::vector<std::uint8_t> sink(1 << 20);
  for (auto _ : state) {
    for (const auto& f : c.files)
      for (const auto& run : f.runs)
        for (const auto& span : run.records) {
          const std::size_t n = std::min<std::size_t>(span.len, sink.size());
          std::memcpy(sink.data(), run.payload.data() + span.offset, n);
          benchmark::ClobberMemory();
        }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.records));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.body_bytes));
}

BENCHMARK(BM_MemcpyBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(2);
// Real time, since the default CPU time covers the calling thread alone and would miss the pool's
// work.
BENCHMARK(BM_DecodeAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecodeEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DecodeEncodeAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
