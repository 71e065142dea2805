// Throughput of the checksum-block framing over 64 MB of framed data: the
// quick and the exact removal against a plain memcpy of the same bytes, and
// encoding full blocks (parity included) and verifying them.

#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"

namespace {

using namespace quelmar;

// Measures stripping, splitting, encoding and verifying of checksum blocks over one pseudo-random
// payload and its framed form. Both buffers are built on first use and kept, and the benchmarks
// fetch them before their timed loops. The memcpy cases give the bound for the removals, while
// encoding and verifying go block by block and count whole blocks only. The extra 12345 bytes keep
// the payload from being a whole number of blocks.
constexpr std::size_t payload_bytes = 1000 * checksum_block_payload_bytes + 12345;  // ~64.9 MB

// The fixed seed gives the same bytes on every run. The loop writes whole 8-byte words: 1000
// blocks divide evenly by 8 and 12345 = 8 × 1543 + 1, so the very last byte stays zero.
const std::vector<std::uint8_t>& payload() {
  static const std::vector<std::uint8_t> p = [] {
    std::mt19937_64 rng(42);
    std::vector<std::uint8_t> out(payload_bytes);
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(out.data() + i, &v, 8);
    }
    return out;
  }();
  return p;
}

const std::vector<std::uint8_t>& framed() {
  static const std::vector<std::uint8_t> f = *encode_checksum_blocks(payload());
  return f;
}

void BM_MemcpyFramed(benchmark::State& state) {
  const auto& in = framed();
  std::vector<std::uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied bytes as read, so that the memcpy is not dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_MemcpyFramed)->Unit(benchmark::kMillisecond);

// The removals hand back a new vector, so the fair bound also pays for
// fresh memory.
void BM_MemcpyIntoNewVector(benchmark::State& state) {
  const auto& in = framed();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(in.begin(), in.end());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_MemcpyIntoNewVector)->Unit(benchmark::kMillisecond);

void BM_StripCrcBlocksQuick(benchmark::State& state) {
  const auto& in = framed();
  for (auto _ : state) {
    auto out = strip_crc_blocks(in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_StripCrcBlocksQuick)->Unit(benchmark::kMillisecond);

void BM_SplitChecksumBlocksExact(benchmark::State& state) {
  const auto& in = framed();
  for (auto _ : state) {
    auto out = split_checksum_blocks(in);
    benchmark::DoNotOptimize(out.payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SplitChecksumBlocksExact)->Unit(benchmark::kMillisecond);

// The exact removal within a buffer that is already there: a copy of the
// framed bytes in (the memcpy above) plus the removal itself.
void BM_SplitChecksumBlocksInPlace(benchmark::State& state) {
  const auto& in = framed();
  std::vector<std::uint8_t> work;
  work.reserve(in.size());
  for (auto _ : state) {
    work.assign(in.begin(), in.end());
    // `work` gives up its buffer here and takes the payload's vector back below, so the next
    // iteration's assign refills that one instead of an empty vector.
    auto out = split_checksum_blocks_in_place(std::move(work));
    benchmark::DoNotOptimize(out.payload.data());
    work = std::move(out.payload);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SplitChecksumBlocksInPlace)->Unit(benchmark::kMillisecond);

void BM_EncodeFullBlocks(benchmark::State& state) {
  const auto& in = payload();
  // Rounds down: (1000 × block payload + 12345) / block payload gives 1000, and the short tail is
  // not encoded.
  const std::size_t blocks = in.size() / checksum_block_payload_bytes;
  std::vector<std::uint8_t> out(blocks * checksum_block_bytes);
  for (auto _ : state) {
    for (std::size_t b = 0; b < blocks; ++b) {
      auto done = encode_checksum_block_into(
          std::span<std::uint8_t>(out.data() + b * checksum_block_bytes, checksum_block_bytes),
          std::span<const std::uint8_t>(in).subspan(b * checksum_block_payload_bytes,
                                                    checksum_block_payload_bytes),
          0);
      benchmark::DoNotOptimize(done);
    }
    benchmark::ClobberMemory();
  }
  // Counts payload bytes, whereas the verify case counts framed bytes, so the two rates have
  // different bases.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * blocks * checksum_block_payload_bytes));
}
BENCHMARK(BM_EncodeFullBlocks)->Unit(benchmark::kMillisecond);

void BM_VerifyFullBlocks(benchmark::State& state) {
  const auto& in = framed();
  // Bytes after the last whole block are left out, since the slices below have the full block
  // length.
  const std::size_t blocks = in.size() / checksum_block_bytes;
  for (auto _ : state) {
    bool all = true;
    for (std::size_t b = 0; b < blocks; ++b)
      all &= verify_checksum_block(std::span<const std::uint8_t>(in).subspan(
          b * checksum_block_bytes, checksum_block_bytes));
    benchmark::DoNotOptimize(all);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * blocks * checksum_block_bytes));
}
BENCHMARK(BM_VerifyFullBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
