// Throughput of the container layer against the limits that matter: opening a
// large document and reading every stream against a plain memcpy of the same
// bytes, the checksum-block strip, and our gzip inflate against zlib alone.

#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

// About 210 MB in 400 partition-sized streams and 1,500 small ones (the small
// ones live in the mini stream), laid out like a large Revit project.
struct LargeDocument {
  quelmar::SharedBytes bytes;
  std::uint64_t stream_bytes = 0;

  LargeDocument() {
    quelmar::cfb::CompoundFileWriter writer(4);
    const Bytes big = noise(512 * 1024, 1);
    for (int i = 0; i < 400; ++i) {
      // Vary the sizes so that streams do not end on sector boundaries.
      const std::size_t size = big.size() - static_cast<std::size_t>(i) * 97;
      (void)writer.write_stream(fmt::format("Partitions/{}", i),
                                std::span<const std::uint8_t>(big).first(size));
      stream_bytes += size;
    }
    const Bytes small = noise(3000, 2);
    for (int i = 0; i < 1500; ++i) {
      const std::size_t size = 100 + static_cast<std::size_t>(i) % 2900;
      (void)writer.write_stream(fmt::format("Global/S{}/Item{}", i % 20, i),
                                std::span<const std::uint8_t>(small).first(size));
      stream_bytes += size;
    }
    auto finished = writer.finish();
    if (!finished) std::abort();
    bytes = quelmar::SharedBytes(std::move(*finished));
  }
};

const LargeDocument& large_document() {
  static const LargeDocument doc;
  return doc;
}

void BM_OpenListReadEveryStream(benchmark::State& state) {
  const auto& doc = large_document();
  for (auto _ : state) {
    auto rvt = quelmar::RvtFile::open(doc.bytes);
    if (!rvt) std::abort();
    std::uint64_t total = 0;
    for (const auto& name : rvt->list_streams()) {
      auto bytes = rvt->read_stream(name, rvt->limits().max_stream_bytes);
      if (!bytes) std::abort();
      total += bytes->size();
      benchmark::DoNotOptimize(bytes->data());
    }
    if (total != doc.stream_bytes) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.stream_bytes));
  state.counters["file_MB"] = static_cast<double>(doc.bytes.size()) / 1e6;
}
BENCHMARK(BM_OpenListReadEveryStream)->Unit(benchmark::kMillisecond);

// The limit: the same number of bytes copied with memcpy into a buffer that
// is already there.
void BM_MemcpySameBytes(benchmark::State& state) {
  const auto& doc = large_document();
  Bytes dest(doc.stream_bytes);
  for (auto _ : state) {
    std::memcpy(dest.data(), doc.bytes.data(), doc.stream_bytes);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.stream_bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// The same memcpy into fresh vectors of the streams' sizes, as a reader must
// hand out new bytes: shows what allocation and first touch cost alone.
void BM_MemcpyIntoFreshVectors(benchmark::State& state) {
  const auto& doc = large_document();
  std::uint64_t copied = 0;
  for (auto _ : state) {
    std::uint64_t at = 0;
    for (int i = 0; i < 400; ++i) {
      const std::size_t size = 512 * 1024 - static_cast<std::size_t>(i) * 97;
      Bytes out(doc.bytes.data() + at, doc.bytes.data() + at + size);
      benchmark::DoNotOptimize(out.data());
      at += size;
    }
    copied += at;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(copied));
}
BENCHMARK(BM_MemcpyIntoFreshVectors)->Unit(benchmark::kMillisecond);

void BM_StripChecksumBlocks(benchmark::State& state) {
  const Bytes framed = noise(65249 * 1000, 3);
  for (auto _ : state) {
    auto payload = quelmar::strip_crc_blocks(framed);
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * framed.size()));
}
BENCHMARK(BM_StripChecksumBlocks)->Unit(benchmark::kMillisecond);

// The strip's limit: one memcpy of the same bytes into a fresh vector of the
// payload's size (a first touch of fresh pages dominates both).
void BM_MemcpyIntoFreshPayload(benchmark::State& state) {
  const Bytes framed = noise(65249 * 1000, 3);
  for (auto _ : state) {
    Bytes out(64896 * 1000);
    std::memcpy(out.data(), framed.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * framed.size()));
}
BENCHMARK(BM_MemcpyIntoFreshPayload)->Unit(benchmark::kMillisecond);

// Text-like records that compress about as well as Revit's partition data.
Bytes record_like(std::size_t n) {
  static const char* words[] = {"Wall",     "Level",      "m_elemArr",       "Door",
                                "0.000000", "Basic Wall", "Generic - 200mm", "ElementId",
                                "Phase",    "Host",       "Family"};
  Bytes out;
  out.reserve(n + 64);
  std::uint32_t x = 12345;
  while (out.size() < n) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    const std::string w = words[x % 11];
    out.insert(out.end(), w.begin(), w.end());
    // An id-like number: a little entropy per record, as in real records.
    out.push_back(static_cast<std::uint8_t>(x >> 24));
    out.push_back(0);
  }
  out.resize(n);
  return out;
}

struct Compressed {
  Bytes payload = record_like(32u << 20);
  Bytes zlib_stream;  // zlib header, deflate data, Adler-32
  Bytes gzip_member;  // the same deflate data as a gzip member

  Compressed() {
    uLongf len = compressBound(static_cast<uLong>(payload.size()));
    zlib_stream.resize(len);
    if (compress2(zlib_stream.data(), &len, payload.data(), static_cast<uLong>(payload.size()),
                  6) != Z_OK)
      std::abort();
    zlib_stream.resize(len);
    gzip_member = {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03};
    gzip_member.insert(gzip_member.end(), zlib_stream.begin() + 2, zlib_stream.end() - 4);
    const auto crc =
        static_cast<std::uint32_t>(::crc32(0, payload.data(), static_cast<uInt>(payload.size())));
    for (int i = 0; i < 4; ++i) gzip_member.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i)
      gzip_member.push_back(static_cast<std::uint8_t>(payload.size() >> (8 * i)));
  }
};

const Compressed& compressed() {
  static const Compressed c;
  return c;
}

void report_inflate(benchmark::State& state, const Compressed& c) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.payload.size()));
  state.counters["ratio"] =
      static_cast<double>(c.payload.size()) / static_cast<double>(c.gzip_member.size());
}

// zlib alone: one call into an output buffer of the right size.
void BM_ZlibUncompress(benchmark::State& state) {
  const auto& c = compressed();
  for (auto _ : state) {
    Bytes out(c.payload.size());
    uLongf len = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &len, c.zlib_stream.data(),
                   static_cast<uLong>(c.zlib_stream.size())) != Z_OK)
      std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  report_inflate(state, c);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// A partition frame: strict gzip decode with the trailer checked, size hint given.
void BM_InflateGzipFrame(benchmark::State& state) {
  const auto& c = compressed();
  for (auto _ : state) {
    auto out = quelmar::inflate_gzip_frame(c.gzip_member, c.payload.size());
    if (!out || out->size() != c.payload.size()) std::abort();
    benchmark::DoNotOptimize(out->data());
  }
  report_inflate(state, c);
}
BENCHMARK(BM_InflateGzipFrame)->Unit(benchmark::kMillisecond);

// "Formats/Latest" and the "Global/" streams: tolerant inflate, no size known.
void BM_InflateAfterGzipHeader(benchmark::State& state) {
  const auto& c = compressed();
  for (auto _ : state) {
    auto out =
        quelmar::inflate_after_gzip_header(c.gzip_member, 0, quelmar::default_member_cap_bytes);
    if (!out || out->size() != c.payload.size()) std::abort();
    benchmark::DoNotOptimize(out->data());
  }
  report_inflate(state, c);
}
BENCHMARK(BM_InflateAfterGzipHeader)->Unit(benchmark::kMillisecond);

}  // namespace
