// What checking every partition member's CRC-32 costs at open, on the
// richest project of the corpus (the most inflated record bytes in its
// partitions, found by indexing every project's frames). libdeflate checks
// the CRC-32 and length of a gzip member as it inflates it; beside it the
// same members inflated as raw deflate data, with no check at all, and the
// whole open of the project into the editor model. Limit: the check may cost
// at most 5 % of the open ("crc_share_of_open" <= 0.05, with "crc_ms" the
// difference of the two inflates and "open_ms" the open, at the same
// thread count). Measured: 0.6 % at one thread, 1.2 % at eight, on
// 2025_CreateWallInDynamo.rvt (336 members, 23 MB inflated).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "src/model/model_build.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Member {
  std::span<const std::uint8_t> bytes;  // the whole gzip member
  std::size_t header = 0;               // its header's length
  std::uint32_t stated = 0;             // the inflated length its trailer states
};

struct Project {
  fs::path path;
  std::vector<std::uint8_t> file;
  std::vector<std::vector<std::uint8_t>> payloads;  // the members point into these
  std::vector<Member> members;
  std::uint64_t inflated = 0;
};

// The partitions' frames of one file: their members and the record bytes
// the frames state.
std::optional<Project> index_project(const fs::path& path) {
  Project p;
  p.path = path;
  p.file = quelmar::corpus::read_file_bytes(path);
  auto file = quelmar::RvtFile::open_bytes(p.file);
  if (!file) return std::nullopt;
  for (const std::string& name : quelmar::partition_stream_names(*file)) {
    auto payload = file->read_stream_payload(name, file->limits().max_stream_bytes);
    if (!payload) continue;
    p.payloads.push_back(std::move(*payload));
  }
  for (const auto& payload : p.payloads) {
    for (const quelmar::PartitionFrame& frame : quelmar::partition_frames_of(payload).frames) {
      const auto bytes = std::span(payload).subspan(frame.member_offset,
                                                    quelmar::frame_member_len(payload, frame));
      const auto header = quelmar::parse_gzip_header(bytes, 0);
      if (!header || bytes.size() < *header + 8) continue;
      const std::uint32_t stated = quelmar::load_u32le(bytes.data() + bytes.size() - 4);
      p.members.push_back({bytes, *header, stated});
      p.inflated += stated;
    }
  }
  return p;
}

// Chosen by content: the project whose partitions hold the most.
const Project& richest_project() {
  static const std::optional<Project> richest = [] {
    std::optional<Project> best;
    for (const fs::path& path : quelmar::corpus::corpus_paths()) {
      if (path.extension() != ".rvt") continue;
      auto p = index_project(path);
      if (p && (!best || p->inflated > best->inflated)) best = std::move(p);
    }
    return best;
  }();
  static const Project none;
  return richest ? *richest : none;
}

// Every member inflated, on the pool, with or without the trailer check.
bool inflate_all(const Project& p, bool check) {
  std::atomic<bool> good{true};
  tbb::parallel_for(std::size_t{0}, p.members.size(), [&](std::size_t i) {
    thread_local libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    thread_local std::vector<std::uint8_t> out;
    const Member& m = p.members[i];
    out.resize(m.stated);
    std::size_t produced = 0;
    const libdeflate_result r =
        check ? libdeflate_gzip_decompress_ex(d, m.bytes.data(), m.bytes.size(), out.data(),
                                              out.size(), nullptr, &produced)
              : libdeflate_deflate_decompress_ex(d, m.bytes.data() + m.header,
                                                 m.bytes.size() - m.header - 8, out.data(),
                                                 out.size(), nullptr, &produced);
    if (r != LIBDEFLATE_SUCCESS || produced != m.stated) good = false;
  });
  return good;
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void inflate_members(benchmark::State& state, bool check) {
  const Project& p = richest_project();
  if (p.members.empty()) {
    state.SkipWithError("no corpus project");
    return;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  // Passes enough for an iteration of some 50 ms and more on all threads.
  constexpr int kPasses = 8;
  for (auto _ : state)
    for (int pass = 0; pass < kPasses; ++pass)
      if (!inflate_all(p, check)) state.SkipWithError("a member did not inflate");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPasses * p.inflated));
  state.SetLabel(p.path.filename().string());
  state.counters["members"] = static_cast<double>(p.members.size());
}

void BM_InflateMembersCheckingTrailers(benchmark::State& state) { inflate_members(state, true); }
void BM_InflateMembersUnchecked(benchmark::State& state) { inflate_members(state, false); }

// The open, the checked and the unchecked inflate, timed in each iteration
// at the same thread count: the check's cost beside the open's.
void BM_TrailerCheckShareOfOpen(benchmark::State& state) {
  const Project& p = richest_project();
  if (p.members.empty()) {
    state.SkipWithError("no corpus project");
    return;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  double open_ms = 0, checked_ms = 0, unchecked_ms = 0;
  const quelmar::SharedBytes source{std::vector<std::uint8_t>(p.file)};
  const std::string name = p.path.filename().string();
  for (auto _ : state) {
    auto start = Clock::now();
    auto built = dorvek::build_model_from_rvt(source, name, true, {});
    open_ms += millis(Clock::now() - start);
    if (!built) {
      state.SkipWithError(built.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(built->first.elements.size());
    start = Clock::now();
    inflate_all(p, true);
    checked_ms += millis(Clock::now() - start);
    start = Clock::now();
    inflate_all(p, false);
    unchecked_ms += millis(Clock::now() - start);
  }
  const double n = static_cast<double>(state.iterations());
  const double crc_ms = std::max(0.0, checked_ms - unchecked_ms) / n;
  state.counters["open_ms"] = open_ms / n;
  state.counters["inflate_checked_ms"] = checked_ms / n;
  state.counters["inflate_unchecked_ms"] = unchecked_ms / n;
  state.counters["crc_ms"] = crc_ms;
  state.counters["crc_share_of_open"] = crc_ms / (open_ms / n);
  state.counters["limit_share"] = 0.05;
  state.SetLabel(name);
}

BENCHMARK(BM_InflateMembersCheckingTrailers)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateMembersUnchecked)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailerCheckShareOfOpen)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
