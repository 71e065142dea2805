// The schema layer on every real file of the corpus: the class-table parse
// of "Formats/Latest" (against a memcpy of the same bytes), one project's
// parse with its allocations, and the BasicFileInfo parse, per file; and the built-in name lookups,
// which must not allocate (counted by replacing the global operator new).

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "quelmar/base/limits.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "quelmar/schema/class_table.hpp"

namespace {

std::atomic<std::uint64_t> allocations{0};
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t live = live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (live > peak &&
           !peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
  }
  throw std::bad_alloc();
}
// g++ inlines these replacements into callers that it knows got their block
// from the default operator new and calls the pairing of free with it a
// mismatch, though the replaced operator new above is the one that ran.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p)
    live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                         std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Corpus {
  std::vector<Bytes> formats;      // inflated "Formats/Latest" of every file
  std::vector<Bytes> basic_infos;  // "BasicFileInfo" payload of every file
  std::uint64_t formats_bytes = 0;

  Corpus() {
    for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
      std::ifstream in(path, std::ios::binary);
      Bytes bytes((std::istreambuf_iterator<char>(in)), {});
      auto file = quelmar::RvtFile::open_bytes(std::move(bytes));
      if (!file) continue;
      if (auto info = file->read_stream_payload("BasicFileInfo", file->limits().max_stream_bytes))
        basic_infos.push_back(std::move(*info));
      auto payload = file->read_stream_payload("Formats/Latest", file->limits().max_stream_bytes);
      if (!payload) continue;
      auto inflated = quelmar::inflate_after_gzip_header(*payload, 0, quelmar::max_inflated_bytes);
      if (!inflated) continue;
      formats_bytes += inflated->size();
      formats.push_back(std::move(*inflated));
    }
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

// Seconds per file, shown by the benchmark library as e.g. "950u".
benchmark::Counter per_file(benchmark::State& state, std::size_t files) {
  return benchmark::Counter(static_cast<double>(state.iterations() * files),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ClassTableParse(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.formats.empty()) return state.SkipWithError("no corpus");
  for (auto _ : state) {
    for (const Bytes& data : c.formats) {
      auto table = quelmar::parse_class_table(data);
      benchmark::DoNotOptimize(table);
    }
  }
  state.counters["s_per_file"] = per_file(state, c.formats.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.formats_bytes));
}
BENCHMARK(BM_ClassTableParse)->Unit(benchmark::kMillisecond);

// The floor: touching the same bytes once.
void BM_ClassTableMemcpy(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.formats.empty()) return state.SkipWithError("no corpus");
  Bytes out;
  for (auto _ : state) {
    for (const Bytes& data : c.formats) {
      out.resize(data.size());
      std::memcpy(out.data(), data.data(), data.size());
      benchmark::ClobberMemory();
    }
  }
  state.counters["s_per_file"] = per_file(state, c.formats.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.formats_bytes));
}
BENCHMARK(BM_ClassTableMemcpy)->Unit(benchmark::kMillisecond);

// One project's table (2021_DeleteWalls2021, or the file DORVEK_BENCH_PROJECT
// names), parsed again and again: with the names the process keeps already
// (range 0, as every open after the first) or into a table of names of its
// own each time (range 1, as the first open of a process), and the heap the
// table holds. Run under callgrind with --toggle-collect=*parse_class_table*
// for the instructions of one parse.
void BM_ClassTableParseOneProject(benchmark::State& state) {
  const char* named = std::getenv("DORVEK_BENCH_PROJECT");
  const auto bytes = quelmar::corpus::read_file_bytes(
      named ? std::filesystem::path(named)
            : quelmar::corpus::corpus_file("2021_DeleteWalls2021.rvt"));
  auto file = quelmar::RvtFile::open_bytes(bytes);
  if (!file) return state.SkipWithError("no corpus");
  auto payload = file->read_stream_payload("Formats/Latest", file->limits().max_stream_bytes);
  if (!payload) return state.SkipWithError("no schema stream");
  auto data = quelmar::inflate_after_gzip_header(*payload, 0, quelmar::max_inflated_bytes);
  if (!data) return state.SkipWithError("schema stream does not inflate");
  const bool fresh_names = state.range(0) == 1;
  if (!fresh_names) (void)quelmar::parse_class_table(*data);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    if (fresh_names) {
      quelmar::FieldNameTable names(quelmar::kMaxKeptFieldNames);
      auto table = quelmar::parse_class_table(*data, names);
      benchmark::DoNotOptimize(table);
    } else {
      auto table = quelmar::parse_class_table(*data);
      benchmark::DoNotOptimize(table);
    }
  }
  state.counters["allocations_per_parse"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  // What a parsed table holds for as long as its file is open, and the most
  // a file's open holds at once for it: its inflated stream, handed to the
  // parse, and the parse.
  const std::int64_t live_before = live_bytes.load();
  peak_bytes.store(live_before);
  const auto kept = quelmar::parse_class_table_consuming(std::vector<std::uint8_t>(*data));
  state.counters["table_bytes"] = static_cast<double>(live_bytes.load() - live_before);
  state.counters["stream_and_parse_peak_bytes"] =
      static_cast<double>(peak_bytes.load() - live_before);
  if (kept) {
    std::size_t fields = 0;
    for (const quelmar::ClassDef& c : kept->classes) fields += c.fields.size();
    state.counters["classes"] = static_cast<double>(kept->classes.size());
    state.counters["fields"] = static_cast<double>(fields);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data->size()));
}
BENCHMARK(BM_ClassTableParseOneProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BasicFileInfoParse(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.basic_infos.empty()) return state.SkipWithError("no corpus");
  std::uint64_t bytes = 0;
  for (const Bytes& b : c.basic_infos) bytes += b.size();
  for (auto _ : state) {
    for (const Bytes& data : c.basic_infos) {
      auto info = quelmar::parse_basic_file_info(data);
      benchmark::DoNotOptimize(info);
    }
  }
  state.counters["s_per_file"] = per_file(state, c.basic_infos.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BasicFileInfoParse)->Unit(benchmark::kMicrosecond);

// Ids present and absent, spread over both tables' ranges.
std::vector<std::int32_t> lookup_ids() {
  std::vector<std::int32_t> ids;
  std::uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    ids.push_back(i % 2 ? -static_cast<std::int32_t>(2000000 + x % 200000)
                        : -static_cast<std::int32_t>(1000000 + x % 700000));
  }
  return ids;
}

void BM_BuiltinNameLookup(benchmark::State& state) {
  const std::vector<std::int32_t> ids = lookup_ids();
  std::uint64_t found = 0;
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    for (const std::int32_t id : ids) {
      const auto category = quelmar::builtin_category_name(id);
      const auto parameter = quelmar::builtin_parameter_name(id);
      found += category.has_value() + parameter.has_value();
      benchmark::DoNotOptimize(category);
      benchmark::DoNotOptimize(parameter);
    }
  }
  const std::uint64_t lookups = state.iterations() * ids.size() * 2;
  state.counters["allocations_per_lookup"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(lookups);
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(lookups);
  state.counters["ns_per_lookup"] = benchmark::Counter(
      static_cast<double>(lookups), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuiltinNameLookup);

}  // namespace
