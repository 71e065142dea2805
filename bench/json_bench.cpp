// Throughput of the JSON reader and writer on one generated 16 MiB document
// and on many small records, against nlohmann-json on the same text and a
// plain memcpy; and the allocation count of number formatting (zero expected).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>

#include "src/json/document.hpp"
#include "src/json/sink.hpp"

// ---- allocation counting ----------------------------------------------------
// The replaced operator new hands out malloc memory, so the matching delete
// frees it; GCC cannot see through the replacement and warns at every inlined
// allocation.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Per thread, so allocations made by other threads while one thread is counting are left out.
thread_local bool g_counting = false;
// Atomic because operator new can run on several threads. Relaxed order is enough for a plain
// tally that orders no other data.
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Replaces the global allocation function for the whole program, so library code is counted as
// well. A request for zero bytes becomes one byte, since malloc(0) may return null and that would
// be taken for exhausted memory.
void* operator new(std::size_t size) {
  if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form must be replaced together with the plain one. The size is not needed, as free
// finds the block by its pointer.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace dorvek::json;

// A record shaped like the editor's stored records: ids, texts, lengths,
// points, an id-keyed map, an enumeration and an optional.
struct BenchRecord {
  std::int64_t id = 0;
  std::string name;
  std::string level;
  double height_mm = 0;
  double offset_mm = 0;
  std::vector<std::array<double, 2>> points_mm;
  std::map<std::int64_t, std::string> params;
  dorvek::ClashKind kind = dorvek::ClashKind::Hard;
  std::optional<std::uint32_t> revision;
  bool pinned = false;
};

// Ties each JSON key to its member for the typed reader and writer. A new member of BenchRecord
// needs an entry here to take part in the measurements.
constexpr auto json_record(Tag<BenchRecord>) {
  using R = BenchRecord;
  return record("BenchRecord", field("id", &R::id), field("name", &R::name),
                field("level", &R::level), field("height_mm", &R::height_mm),
                field("offset_mm", &R::offset_mm), field("points_mm", &R::points_mm),
                field("params", &R::params), field("kind", &R::kind),
                field("revision", &R::revision), field("pinned", &R::pinned));
}

// Only the height and the points come from the random engine; the other fields follow from the id.
// For id 13 the level is "Level 1", the offset 6 * 12.5 = 75, the kind 13 % 4 = 1, the revision 13
// and pinned true.
BenchRecord make_record(std::mt19937_64& random, std::int64_t id) {
  std::uniform_real_distribution<double> length(-50000.0, 50000.0);
  BenchRecord r;
  r.id = id;
  // The Cyrillic word puts multi-byte UTF-8 beside ASCII in every record.
  r.name = "Стена " + std::to_string(id) + " (Basic Wall: Generic - 200mm)";
  r.level = "Level " + std::to_string(id % 12);
  r.height_mm = length(random);
  r.offset_mm = static_cast<double>(id % 7) * 12.5;
  for (int i = 0; i < 4; ++i) r.points_mm.push_back({length(random), length(random)});
  // The keys are -1000000, -1000017 and -1000034, which the map holds in ascending order, the
  // reverse of insertion. The quotes inside the values must be escaped in JSON, so string handling
  // can't be a plain copy throughout.
  for (int i = 0; i < 3; ++i) r.params[-1000000 - i * 17] = "value \"" + std::to_string(i) + "\"";
  r.kind = static_cast<dorvek::ClashKind>(id % 4);
  // Every third id leaves the optional empty, so both of its states occur.
  if (id % 3) r.revision = static_cast<std::uint32_t>(id);
  r.pinned = id % 2;
  return r;
}

// The texts are the compact form of the records beside them: big holds all of records, and
// small_texts[i] holds small_records[i]. The byte rates below rely on this pairing.
struct Data {
  std::vector<BenchRecord> records;
  std::string big;  // compact, >= 16 MiB
  std::vector<BenchRecord> small_records;
  std::vector<std::string> small_texts;  // one record each
  std::size_t small_bytes = 0;

  Data() {
    // A fixed seed repeats the same engine sequence in every run, which keeps results comparable.
    std::mt19937_64 random(7);
    std::int64_t id = 0;
    std::size_t size = 2;  // the brackets
    while (size < (16u << 20)) {
      records.push_back(make_record(random, id++));
      // Each record is serialized once just to learn its compact length; the extra one stands for
      // the comma. Records are added until the sum reaches 16 * 1048576 = 16777216 bytes.
      size += to_json(records.back(), JsonLayout::Compact).value().size() + 1;
    }
    big = to_json(records, JsonLayout::Compact).value();
    // The ids start again at 0, but the engine carries on, so the heights and points are drawn
    // anew.
    for (int i = 0; i < 10000; ++i) {
      small_records.push_back(make_record(random, i));
      small_texts.push_back(to_json(small_records.back(), JsonLayout::Compact).value());
      small_bytes += small_texts.back().size();
    }
  }
};

// Both parsers build a tree of many small allocations that is freed after
// every iteration. Keeping freed memory in the process (instead of handing it
// back and faulting it in again) measures the parsers, not the page-fault cost
// of this virtual machine, and treats both alike.
const bool kMallocTuned = [] {
  // The initializer runs at program start, before the benchmarks, and the bool merely gives these
  // calls a place to run. The threshold is 2^30 bytes, or 1 GiB.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

const Data& data() {
  // Generated on first use. The benchmarks over this data fetch it before their loops, which keeps
  // the generation untimed.
  static const Data d;
  return d;
}

// The destination is allocated and filled before the loop, so only the copy is timed.
void BM_Memcpy16MiB(benchmark::State& state) {
  const std::string& src = data().big;
  std::string dst(src.size(), '\0');
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}

// The result is destroyed at the end of each iteration, so freeing the records counts as part of
// parsing.
void BM_ParseRecords16MiB(benchmark::State& state) {
  const std::string& text = data().big;
  for (auto _ : state) {
    auto records = parse<std::vector<BenchRecord>>(text);
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Parses without a record type, which makes it the closer counterpart of the nlohmann run, since
// that builds a generic tree too.
void BM_ParseGenericValue16MiB(benchmark::State& state) {
  const std::string& text = data().big;
  for (auto _ : state) {
    auto value = parse_json_text(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseNlohmann16MiB(benchmark::State& state) {
  const std::string& text = data().big;
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WriteRecords16MiB(benchmark::State& state) {
  const auto& records = data().records;
  const std::size_t bytes = data().big.size();
  const auto layout = state.range(0) ? JsonLayout::Indented : JsonLayout::Compact;
  std::size_t written = 0;
  for (auto _ : state) {
    auto text = to_json(records, layout);
    written = text->size();
    benchmark::DoNotOptimize(text);
  }
  // Compact output has the length of big, but indented output is longer, so its rate uses the size
  // really written. Otherwise the whitespace would be work without credit.
  state.SetBytesProcessed(static_cast<std::int64_t>(
      state.iterations() * (layout == JsonLayout::Compact ? bytes : written)));
}

// Writes straight into the hash sink instead of returning a string. The writer is finished before
// the digest is taken, and the rate counts the length of the equivalent compact text.
void BM_WriteSha256_16MiB(benchmark::State& state) {
  const auto& records = data().records;
  for (auto _ : state) {
    Sha256Sink sink;
    JsonWriter w(sink, JsonLayout::Compact);
    write_json(w, records);
    benchmark::DoNotOptimize(w.finish());
    benchmark::DoNotOptimize(sink.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().big.size()));
}

// Ten thousand separate parse calls per iteration bring out the fixed cost of a call, which the
// one big document hides. Items per second are records per second.
void BM_ParseSmallRecords(benchmark::State& state) {
  const auto& texts = data().small_texts;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto record = parse<BenchRecord>(text);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().small_bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

void BM_ParseSmallNlohmann(benchmark::State& state) {
  const auto& texts = data().small_texts;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto value = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().small_bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

// Every record gets a fresh string, so the cost of creating the output is included.
void BM_WriteSmallRecords(benchmark::State& state) {
  const auto& records = data().small_records;
  for (auto _ : state) {
    for (const BenchRecord& r : records) {
      auto text = to_json(r, JsonLayout::Compact);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().small_bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

// Writes a million floats and integers into a buffer reserved beforehand and
// counts every operator new on this thread while doing so.
void BM_NumberFormattingAllocations(benchmark::State& state) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> any(-1e300, 1e300);
  std::vector<double> floats(1'000'000);
  // The divisor is a power of two from 2^0 to 2^59, which spreads the exponents. The remainder by
  // 60 also keeps the shift below the 64 bits of the type.
  for (double& f : floats) f = any(random) / static_cast<double>(1ull << (random() % 60));
  std::string buffer;
  // 64 MiB for two million numbers is about 33 bytes each, commas included, so the buffer need not
  // grow while allocations are counted.
  buffer.reserve(64u << 20);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    buffer.clear();
    JsonWriter w(buffer, JsonLayout::Compact);
    // Reset in every iteration, so the reported counter is that of the last iteration and not a
    // sum over all.
    g_allocations = 0;
    g_counting = true;
    w.begin_array();
    for (std::size_t i = 0; i < floats.size(); ++i) {
      w.number(floats[i]);
      // Runs from -500000 to 499999, covering both signs and zero.
      w.integer(static_cast<std::int64_t>(i) - 500000);
    }
    w.end_array();
    // Counting stops before finish() and the benchmark library's own calls, so just the array and
    // its numbers are measured.
    g_counting = false;
    allocations = g_allocations.load();
    benchmark::DoNotOptimize(w.finish());
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  // Times two because each step writes one float and one integer.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * floats.size() * 2));
}

BENCHMARK(BM_Memcpy16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRecords16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseGenericValue16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann16MiB)->Unit(benchmark::kMillisecond);
// Argument 0 selects the compact layout and 1 the indented one.
BENCHMARK(BM_WriteRecords16MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSha256_16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSmallRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSmallNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSmallRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberFormattingAllocations)->Unit(benchmark::kMillisecond);

}  // namespace
