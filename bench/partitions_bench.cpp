// Throughput of the partition layer on a synthetic project partition of
// 640 MiB of element records (written with our CFB writer and checksum-block
// encoder, sliced into 128 KiB frames as Revit 2019+ writes them): frames
// inflated per second against zlib alone, the streamed and whole-stream
// scans at 1, 2 and all threads with the peak memory they need beyond the
// file's bytes, and the reference-angle count.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/reference_angles.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace quelmar;

// 640 MiB is 5,120 slices of `frame_slice`; the last record and the end record of `element_run`
// run past it, so the sizes reported come from the run itself and not from this constant.
constexpr std::uint64_t inflated_target = std::uint64_t{640} << 20;
constexpr std::size_t frame_slice = 131072;

Bytes gzip(std::span<const std::uint8_t> data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and checksum trailer instead of
  // the zlib ones; the inflate loops below pass the same sum.
  deflateInit2(&zs, 6, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked after the init because it depends on the stream's settings, the gzip
  // wrapper among them. With that much room one deflate call with Z_FINISH completes the member.
  Bytes out(deflateBound(&zs, data.size()));
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Record bodies that compress about as well as real ones: a class tag,
// small integers, doubles and repeated field patterns.
Bytes element_run(std::uint64_t target) {
  Bytes run;
  // The spare 1 MiB takes the records that overshoot the target, so the run isn't moved to a new
  // block, briefly doubling its memory, near the end.
  run.reserve(target + (1 << 20));
  // The seed is fixed, so each run of the benchmark gets the same records, and it must not be
  // zero: a xorshift generator started at zero yields only zeros.
  std::uint32_t x = 12345;
  std::uint64_t id = 1;
  Bytes body;
  while (run.size() < target) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Bodies are 60 to 1,559 bytes long, zeroed so that whatever the loop below doesn't write
    // stays compressible.
    body.assign(60 + x % 1500, 0);
    store_u16le(body.data(), static_cast<std::uint16_t>(100 + x % 900));
    // Fields are eight bytes apart after the two-byte tag. The small integer (at most 1,023) fills
    // the low half of its field and leaves the high half zero; at 2, 50, 98 and so on, every sixth
    // field, a 64-bit product of the record's id replaces the whole of it. The bound leaves room
    // for that wider write.
    for (std::size_t i = 2; i + 8 <= body.size(); i += 8) {
      store_u32le(body.data() + i, (x >> (i % 13)) & 0x3FF);
      if (i % 48 == 2) store_u64le(body.data() + i, id * 2654435761u);
    }
    // Element ids stay within 1 to 99,000,000. The first record is written with id 2, while its
    // body was filled from 1. The 4 has to agree with the one given to the end record and to the
    // scans in `BM_ScanPartition`.
    append_record(run, id++ % 99'000'000 + 1, body, 4, false);
  }
  append_end_record(run, 4, false);
  return run;
}

// The members are filled by the constructor and then only read. `payload` holds the partition
// before checksum blocks are added, `bytes` the whole compound file around it, so the inflate
// loops can skip the container while the scan goes through it.
struct SyntheticProject {
  SharedBytes bytes;
  std::uint64_t inflated = 0;
  std::uint64_t frames = 0;
  Bytes payload;  // the partition payload, for the inflate benchmark

  SyntheticProject() {
    const Bytes run = element_run(inflated_target);
    inflated = run.size();
    payload.assign(28, 0);
    // Each frame is a 16-byte header, the gzip member with its 8-byte trailer, and an 8-byte tail.
    // The cuts fall at fixed byte positions, so a record may begin in one frame and end in the
    // next.
    for (std::size_t at = 0; at < run.size(); at += frame_slice) {
      const auto slice = std::span(run).subspan(at, std::min(frame_slice, run.size() - at));
      Bytes stored = gzip(slice);
      std::uint8_t trailer[8];
      store_u16le(trailer, 0x0F21);
      // The trailer counts itself before it is appended, the header below after: for a member of
      // 50,000 bytes both say 50,008. Moving the header's store above the insert would make them
      // disagree.
      store_u32le(trailer + 2, static_cast<std::uint32_t>(stored.size() + 8));
      store_u16le(trailer + 6, 0x0F28);
      stored.insert(stored.end(), trailer, trailer + 8);
      std::uint8_t header[16];
      store_u32le(header, static_cast<std::uint32_t>(stored.size()));
      store_u32le(header + 4, static_cast<std::uint32_t>(slice.size()));
      store_u32le(header + 8, kElementFrameKind);
      store_u32le(header + 12, 0);
      payload.insert(payload.end(), header, header + 16);
      payload.insert(payload.end(), stored.begin(), stored.end());
      const std::uint8_t tail[8] = {4, 0, 0, 0, 0, 0, 0, 0};
      payload.insert(payload.end(), tail, tail + 8);
      ++frames;
    }
    cfb::CompoundFileWriter writer(4);
    // Incompressible, so that it fills more than one checksum block and the
    // file's framing is detected from it.
    Bytes noise(100000);
    std::uint32_t r = 99;
    for (auto& b : noise) {
      r ^= r << 13, r ^= r >> 17, r ^= r << 5;
      b = static_cast<std::uint8_t>(r);
    }
    (void)writer.write_stream("Formats/Latest", *encode_checksum_blocks(gzip(noise)));
    (void)writer.write_stream("Partitions/1", *encode_checksum_blocks(payload));
    bytes = SharedBytes(std::move(*writer.finish()));
  }
};

// Built on the first call and kept until exit. The benchmarks call it ahead of their timed loops,
// so the costly construction is never measured.
const SyntheticProject& project() {
  static const SyntheticProject p;
  return p;
}

// The key includes its colon and must start the line. `stoull` skips the padding and stops at the
// unit, so "VmRSS:   1234 kB" gives 1234; a missing key gives 0.
std::uint64_t status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
  }
  return 0;
}

// Peak resident memory while `work` runs, beyond what was resident before.
template <class F>
double peak_extra_mib(F&& work) {
  // Free heap left by earlier work goes back to the system first. Otherwise it would count as
  // resident beforehand, and `work` could reuse it without showing any growth.
  malloc_trim(0);
  const std::uint64_t before = status_kib("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  // The write above resets the process's high-water mark to its present resident size. It has to
  // come before the work, or the mark could still hold the peak of building the synthetic project.
  work();
  const std::uint64_t peak = status_kib("VmHWM:");
  // The test keeps the unsigned difference from wrapping. From 700,000 KiB to 802,400 KiB is 100
  // MiB.
  return peak > before ? static_cast<double>(peak - before) / 1024.0 : 0.0;
}

int threads_of(const benchmark::State& state) {
  const int t = static_cast<int>(state.range(0));
  return t == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : t;
}

void BM_ZlibInflateFrames(benchmark::State& state) {
  const auto& p = project();
  const PartitionIndex index = partition_frames_of(p.payload);
  // One buffer serves all frames, so its allocation stays out of the timing; a slice inflates to
  // at most `frame_slice` bytes, which lets a single Z_FINISH call finish it.
  Bytes out(frame_slice + 4096);
  for (auto _ : state) {
    for (const auto& f : index.frames) {
      uLongf n = out.size();
      z_stream zs{};
      inflateInit2(&zs, MAX_WBITS + 16);
      zs.next_in = const_cast<Bytef*>(p.payload.data() + f.member_offset);
      // `stored_len` includes the 8-byte trailer, which isn't part of the gzip member.
      zs.avail_in = f.stored_len - 8;
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(n);
      inflate(&zs, Z_FINISH);
      inflateEnd(&zs);
    }
  }
  // The counter holds the frames of one pass; the flag multiplies it by the iterations and divides
  // by the time.
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(index.frames.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.inflated));
}
BENCHMARK(BM_ZlibInflateFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same frames through the library's member inflate (whole members where
// their trailers allow it), one thread, against the zlib loop above.
void BM_InflateFrameMembers(benchmark::State& state) {
  const auto& p = project();
  const PartitionIndex index = partition_frames_of(p.payload);
  Bytes out;
  out.reserve(frame_slice + 4096);
  for (auto _ : state) {
    for (const auto& f : index.frames) {
      // Clearing keeps the reserved capacity, so the buffer isn't allocated anew for each frame.
      out.clear();
      const auto member =
          std::span<const std::uint8_t>(p.payload).subspan(f.member_offset, f.stored_len - 8);
      if (!inflate_member_into(member, f.records_len, max_inflated_bytes, out))
        state.SkipWithError("a frame did not inflate");
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(index.frames.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.inflated));
}
BENCHMARK(BM_InflateFrameMembers)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every frame member of every partition of the real files, as stored.
struct RealFrames {
  // Frames refer to their payload by index, since this vector moves its elements as it grows.
  std::vector<Bytes> payloads;
  std::vector<std::pair<std::size_t, PartitionFrame>> frames;  // payload index, frame
  std::uint64_t inflated = 0;
};

const RealFrames& real_frames() {
  static const RealFrames r = [] {
    RealFrames out;
    for (const auto& path : corpus::corpus_paths()) {
      auto file = RvtFile::open_bytes(corpus::read_file_bytes(path));
      if (!file) continue;
      for (const std::string& name : file->list_streams()) {
        if (!name.starts_with("Partitions/")) continue;
        auto payload = file->read_stream_payload(name, max_stream_bytes);
        if (!payload) continue;
        out.payloads.push_back(std::move(*payload));
        for (const PartitionFrame& f : partition_frames_of(out.payloads.back()).frames) {
          // A trial inflate, kept only for its size: frames that fail are left out, so both
          // variants of `BM_InflateRealFrames` work on the same list and `inflated` matches it.
          auto inflated = inflate_partition_frame(out.payloads.back(), f, max_inflated_bytes);
          if (!inflated) continue;
          out.inflated += inflated->size();
          out.frames.emplace_back(out.payloads.size() - 1, f);
        }
      }
    }
    return out;
  }();
  return r;
}

// range(0): 1 for the library's member inflate, 0 for zlib streaming alone.
void BM_InflateRealFrames(benchmark::State& state) {
  const RealFrames& r = real_frames();
  if (r.frames.empty()) return state.SkipWithError("no corpus");
  Bytes out;
  for (auto _ : state) {
    for (const auto& [i, f] : r.frames) {
      const Bytes& payload = r.payloads[i];
      const auto member = std::span<const std::uint8_t>(payload).subspan(
          f.member_offset, frame_member_len(payload, f));
      out.clear();
      if (state.range(0) == 1) {
        benchmark::DoNotOptimize(
            inflate_member_into(member, f.records_len, max_inflated_bytes, out));
        continue;
      }
      // The clear above left the size at zero, so it is raised again to the full capacity, at
      // least 1 MiB. Growth made for one large frame thus serves the later ones.
      out.resize(std::max<std::size_t>(out.capacity(), std::size_t{1} << 20));
      z_stream zs{};
      inflateInit2(&zs, MAX_WBITS + 16);
      zs.next_in = const_cast<Bytef*>(member.data());
      zs.avail_in = static_cast<uInt>(member.size());
      // The loop ends at the end of the stream or on an error, including a member cut short, where
      // zlib can make no more progress. A full buffer doubles: a frame of 3 MiB takes it from 1 to
      // 2 to 4 MiB. The output pointer is worked out anew each round because the resize may move
      // the buffer.
      for (int ret = Z_OK; ret == Z_OK;) {
        if (zs.total_out == out.size()) out.resize(out.size() * 2);
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        ret = inflate(&zs, Z_NO_FLUSH);
      }
      inflateEnd(&zs);
    }
  }
  state.counters["frames"] = static_cast<double>(r.frames.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.inflated));
}
BENCHMARK(BM_InflateRealFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Scans the partition; range(0) threads (0: all), range(1) 1 for the
// streamed path.
void BM_ScanPartition(benchmark::State& state) {
  const auto& p = project();
  ReadLimits limits;
  // A stream limit far below the partition's inflated size selects the streamed path; with the
  // default limits the stream is read whole.
  if (state.range(1) == 1) limits.max_stream_bytes = 64u << 20;  // streamed
  auto file = RvtFile::open_shared(p.bytes, limits);
  tbb::task_arena arena(threads_of(state));
  std::uint64_t records = 0;
  double peak = 0;
  for (auto _ : state) {
    records = 0;
    // The measurement wraps the arena call, so the peak covers the memory of all its threads. The
    // trim and the reads of /proc fall within the timed iteration.
    peak = peak_extra_mib([&] {
      arena.execute([&] {
        auto outcome = scan_partitions_with<NotFound>(
            *file, "Partitions/1", 4, [&](std::span<const std::uint8_t> run) {
              records += scan_tagged_records(run, 4).size();
              return ScanOutcome<NotFound>::not_found();
            });
        if (outcome.is_error()) state.SkipWithError(outcome.error().display().c_str());
        if (outcome.skipped_frames() != 0) state.SkipWithError("frames were skipped");
      });
    });
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_extra_MiB"] = peak;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(p.frames),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.inflated));
}
// Six runs, each thread count with and without streaming. Real time is used because the work is
// spread over TBB's threads, which the main thread's CPU time would miss.
BENCHMARK(BM_ScanPartition)
    ->ArgsProduct({{1, 2, 0}, {1, 0}})
    ->ArgNames({"threads", "streamed"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_CountReferenceAngles(benchmark::State& state) {
  const auto& p = project();
  // Only the first 64 MiB of the stored payload are counted over, gzip members as they are, so the
  // throughput below is in stored bytes, unlike the inflated bytes of the benchmarks above.
  const auto bytes = std::span(p.payload).first(std::min<std::size_t>(p.payload.size(), 64u << 20));
  const auto filter = ReferenceIdFilter::of({2654435761u, 2 * 2654435761u, 3 * 2654435761u});
  tbb::task_arena arena(threads_of(state));
  for (auto _ : state) {
    // A fresh histogram each time keeps counts from adding up across iterations.
    ReferenceAngleHistogram h;
    arena.execute([&] { count_reference_angles(filter, bytes, 1200, h); });
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CountReferenceAngles)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
