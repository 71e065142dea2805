// Write-back throughput: re-framing a changed payload in checksum blocks
// (one thread and the pool) and rebuilding a partition frame, each against
// the limit that matters in the same run (memcpy for re-blocking, zlib
// deflate at the same level for the frame).

#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <zlib.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"
#include "quelmar/writeback/frame_rebuild.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Record-like bytes: compressible, but not trivially.
Bytes sample(std::size_t n) {
  // The fixed seed gives each run the same bytes, so timings can be compared. Values run from 0 to
  // 6 * 12 = 72 and fit a byte, and every 13th byte is zero because i % 13 is zero there.
  std::mt19937 rng(5);
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((rng() % 7) * (i % 13));
  return b;
}

// The payload ends 1000 bytes short of a whole number of blocks, so the last, partly filled block
// is measured too.
void BM_ReblockAllBlocks(benchmark::State& state) {
  const std::size_t blocks = static_cast<std::size_t>(state.range(0));
  const Bytes payload = sample(blocks * quelmar::checksum_block_payload_bytes - 1000);
  for (auto _ : state) {
    // With no stored blocks and a first changed offset of 0 there is nothing to carry over, so the
    // whole payload is framed anew.
    auto out = quelmar::reblock_stream({}, {}, payload, 0);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
// 15 blocks run on one thread, 64 on the pool.
BENCHMARK(BM_ReblockAllBlocks)->Arg(15)->Arg(64)->Unit(benchmark::kMillisecond);

// The same 64 blocks with the pool held to one thread: what the pool buys.
void BM_ReblockAllBlocksOneThread(benchmark::State& state) {
  // The limit holds only while this object lives, so it must stay a named local that outlasts the
  // call below.
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  BM_ReblockAllBlocks(state);
}
BENCHMARK(BM_ReblockAllBlocksOneThread)->Arg(64)->Unit(benchmark::kMillisecond);

// Changes one bit ten bytes from the end and hands over the old stream, so blocks before that
// offset can be carried over.
void BM_ReblockTailOnly(benchmark::State& state) {
  Bytes payload = sample(64 * quelmar::checksum_block_payload_bytes - 1000);
  // The stream must be encoded before the bit is flipped, or old and new payload would be the
  // same.
  const Bytes stored = *quelmar::encode_checksum_blocks(payload);
  const auto source = quelmar::split_checksum_blocks(stored).blocks;
  payload[payload.size() - 10] ^= 1;
  for (auto _ : state) {
    auto out = quelmar::reblock_stream_from_slice(stored, source, payload, payload.size() - 10);
    benchmark::DoNotOptimize(out);
  }
  // Counts the whole payload although only its end changed, which keeps the rate comparable with
  // the full re-blocking.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_ReblockTailOnly)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  const Bytes payload = sample(64 * quelmar::checksum_block_payload_bytes);
  Bytes out(payload.size());
  for (auto _ : state) {
    std::memcpy(out.data(), payload.data(), payload.size());
    // Makes the compiler treat the written memory as observed, so the copy is not dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_Memcpy);

// A partition payload of one frame holding `inflated`.
Bytes partition_of(const Bytes& inflated) {
  const auto deflated = *quelmar::raw_deflate(inflated, 6);
  Bytes p(28, 0);
  // Counts what follows the 16-byte header up to the frame's end: gzip header, deflate data,
  // checksum and length, then the 8 closing bytes. For 1000 deflated bytes that is 1026; the 8
  // zero bytes added last are not counted.
  const std::uint32_t stored = static_cast<std::uint32_t>(10 + deflated.size() + 8 + 8);
  Bytes header(16, 0);
  quelmar::store_u32le(header.data(), stored);
  quelmar::store_u32le(header.data() + 8, 102);
  p.insert(p.end(), header.begin(), header.end());
  const std::uint8_t gz[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0};
  p.insert(p.end(), gz, gz + 10);
  p.insert(p.end(), deflated.begin(), deflated.end());
  // The first 8 bytes are the gzip trailer, CRC-32 and length of the uncompressed data. The
  // frame's own ending follows and repeats the stored length at offset 10, so both copies must
  // agree.
  Bytes t(16, 0);
  quelmar::store_u32le(t.data(), crc32(0, inflated.data(), static_cast<uInt>(inflated.size())));
  quelmar::store_u32le(t.data() + 4, static_cast<std::uint32_t>(inflated.size()));
  quelmar::store_u16le(t.data() + 8, 0x0E47);
  quelmar::store_u32le(t.data() + 10, stored);
  quelmar::store_u16le(t.data() + 14, 0x0E4E);
  p.insert(p.end(), t.begin(), t.end());
  p.insert(p.end(), 8, 0);
  return p;
}

void BM_RebuildFrame(benchmark::State& state) {
  const Bytes inflated = sample(131072);
  const Bytes payload = partition_of(inflated);
  // at() throws when no frame was found, so a payload that does not parse stops the run instead of
  // being timed.
  const auto frame = quelmar::partition_frames_of(payload).frames.at(0);
  for (auto _ : state) {
    auto out = quelmar::rebuild_partition_frame(payload, frame, inflated, 0,
                                                quelmar::kWritebackDeflateLevel);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inflated.size()));
}
BENCHMARK(BM_RebuildFrame);

// Uses the same input and level constant as BM_RebuildFrame, so the difference between the two
// rates is the work around the compression.
void BM_ZlibDeflateLevel3(benchmark::State& state) {
  const Bytes inflated = sample(131072);
  for (auto _ : state) {
    auto out = quelmar::raw_deflate(inflated, quelmar::kWritebackDeflateLevel);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inflated.size()));
}
BENCHMARK(BM_ZlibDeflateLevel3);

}  // namespace
