// Compound-file reading against memcpy: open + walk + read every stream of a
// 200+ MB version 4 document, and a plain memcpy of the same byte count in
// the same chunk sizes.

#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"

namespace {

using namespace quelmar;
using namespace quelmar::cfb;

// 2,000 streams: 515 of 300-500 KB in regular sectors, 1,485 below the
// mini-stream cutoff; sizes vary so that streams end mid-sector.
struct Document {
  // The finished file lives here as a shared buffer. stream_bytes adds up only the payload
  // lengths, so it is smaller than bytes.size(), which also covers headers and sector tables.
  SharedBytes bytes;
  std::uint64_t stream_bytes = 0;
  std::size_t largest = 0;

  // Each stream is a prefix of one 512 KB buffer, so no size may exceed 524,288; the largest
  // possible is 307,200 + 204,799 = 511,999.
  Document() {
    CompoundFileWriter writer(4);
    std::vector<std::uint8_t> data(512 * 1024);
    // The seed is fixed, so each run builds the same document. It must not be zero, because
    // xorshift maps zero to zero.
    std::uint32_t x = 12345;
    for (auto& b : data) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    for (int i = 0; i < 2000; ++i) {
      const bool big = i % 4 == 0 || i < 20;  // 515 big ones, about 210 MB
      // For i = 1 this gives 307,200 + 7,919 = 315,119 bytes; for i = 21, 64 + 2,751 = 2,815. The
      // small branch peaks at 4,063, below the 4,096-byte cutoff.
      const std::size_t n = big ? 300 * 1024 + (static_cast<std::size_t>(i) * 7919) % (200 * 1024)
                                : 64 + (static_cast<std::size_t>(i) * 131) % 4000;
      (void)writer.write_stream(fmt::format("Partitions/{}", i),
                                std::span<const std::uint8_t>(data).first(n));
      stream_bytes += n;
      largest = std::max(largest, n);
    }
    auto finished = writer.finish();
    if (!finished) std::abort();
    bytes = SharedBytes(std::move(*finished));
  }
};

// Built on the first call, which each benchmark makes ahead of its timed loop.
const Document& document() {
  static const Document doc;
  return doc;
}

void read_everything(benchmark::State& state) {
  const Document& doc = document();
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> dest(chunk);
  for (auto _ : state) {
    auto file = CompoundFile::open(doc.bytes);
    if (!file) std::abort();
    std::uint64_t total = 0;
    for (const EntryInfo& entry : file->walk()) {
      if (entry.kind != EntryKind::Stream) continue;
      // The walk yields the path in parts, so the storage name is put back by hand. This works
      // because all streams sit directly under Partitions.
      auto reader = file->open_stream("Partitions/" + entry.path.back());
      if (!reader) std::abort();
      while (true) {
        auto n = reader->read(dest);
        if (!n) std::abort();
        // Zero marks the end of the stream; the read before it may be shorter than the chunk,
        // hence adding *n.
        if (*n == 0) break;
        total += *n;
      }
      benchmark::DoNotOptimize(dest.data());
    }
    // A lost or truncated stream would make the run look faster, so a wrong total aborts.
    if (total != doc.stream_bytes) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.stream_bytes));
  state.counters["file_MB"] = static_cast<double>(doc.bytes.size()) / 1e6;
}

// The same byte count copied straight out of the buffer, in the same chunks.
void memcpy_same_bytes(benchmark::State& state) {
  const Document& doc = document();
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> dest(chunk);
  const std::uint8_t* src = doc.bytes.data();
  for (auto _ : state) {
    std::uint64_t done = 0;
    while (done < doc.stream_bytes) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk, doc.stream_bytes - done));
      // Reading from the start of the file stays in bounds, since the file holds all the payload
      // plus its own structures.
      std::memcpy(dest.data(), src + done, n);
      benchmark::DoNotOptimize(dest.data());
      done += n;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.stream_bytes));
}

void open_and_walk(benchmark::State& state) {
  const Document& doc = document();
  for (auto _ : state) {
    auto file = CompoundFile::open(doc.bytes);
    if (!file) std::abort();
    benchmark::DoNotOptimize(file->walk().size());
  }
}

BENCHMARK(read_everything)
    ->Name("cfb/open_walk_read_all")
    ->Arg(8192)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_same_bytes)
    ->Name("cfb/memcpy_same_bytes")
    ->Arg(8192)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(open_and_walk)->Name("cfb/open_walk")->Unit(benchmark::kMicrosecond);

}  // namespace
