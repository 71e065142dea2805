// Inflating every gzip member of the richest corpus projects and of the
// largest one by bytes (every partition frame, "Formats/Latest" and every
// "Global/" stream) through the library's own readers of each kind, beside
// zlib inflating the same deflate data in one call into room of the right
// size (the fastest zlib does it), and beside zlib doing the same checks
// as ours ("x_zlib_checked": frames read as gzip, their trailers checked).
// The target: ours at least 2x zlib ("x_zlib" >= 2, all timed in the same
// run). One thread; each pass inflates the whole set, some 50 MB.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "richest_projects.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Kind { Frame, Formats, Global };

struct Member {
  Kind kind;
  std::size_t payload = 0;  // into Members::payloads
  std::size_t offset = 0;   // of the gzip header in the payload
  std::size_t length = 0;   // of the member (frames), or to the payload's end
  std::size_t header = 0;   // the gzip header's length
  std::uint64_t inflated = 0;
  std::uint64_t room_per_byte = quelmar::kFirstRoomPerByte;  // the first room its reader makes
};

struct Members {
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<Member> members;
  std::uint64_t inflated = 0;
  std::uint64_t frames = 0, others = 0;
};

std::span<const std::uint8_t> bytes_of(const Members& set, const Member& m) {
  return std::span(set.payloads[m.payload]).subspan(m.offset, m.length);
}

void add_file(Members& set, const fs::path& path) {
  auto file = quelmar::RvtFile::open_bytes(quelmar::corpus::read_file_bytes(path));
  if (!file) return;
  const auto partitions = quelmar::partition_stream_names(*file);
  for (const std::string& name : file->list_streams()) {
    const bool partition =
        std::find(partitions.begin(), partitions.end(), name) != partitions.end();
    const bool formats = name == "Formats/Latest";
    if (!partition && !formats && !name.starts_with("Global/")) continue;
    auto payload = file->read_payload(name);
    if (!payload) continue;
    set.payloads.push_back(std::move(*payload));
    const std::size_t index = set.payloads.size() - 1;
    const auto& bytes = set.payloads.back();
    const auto add = [&](Kind kind, std::size_t offset, std::size_t length) {
      const auto member = std::span(bytes).subspan(offset, length);
      const auto header = quelmar::parse_gzip_header(member, 0);
      if (!header) return;
      Member m{kind, index, offset, length, *header, 0, quelmar::member_room_per_byte(name)};
      // What the library makes of it is the size both sides inflate to.
      auto out = kind == Kind::Frame
                     ? quelmar::inflate_gzip_frame(member, 0)
                     : quelmar::inflate_after_gzip_header(member, 0, quelmar::max_inflated_bytes);
      if (!out || out->empty()) return;
      m.inflated = out->size();
      set.inflated += m.inflated;
      (kind == Kind::Frame ? set.frames : set.others) += 1;
      set.members.push_back(m);
    };
    if (partition) {
      for (const quelmar::PartitionFrame& frame : quelmar::partition_frames_of(bytes).frames) {
        const auto len = quelmar::frame_member_len(bytes, frame);
        if (frame.member_offset <= bytes.size() && len <= bytes.size() - frame.member_offset)
          add(Kind::Frame, frame.member_offset, len);
      }
    } else {
      // The first gzip member, where the library's reader takes it to start.
      std::size_t at = 8;
      for (std::size_t s = 0; s + 3 <= bytes.size(); ++s)
        if (bytes[s] == 0x1f && bytes[s + 1] == 0x8b && bytes[s + 2] == 0x08) {
          at = s;
          break;
        }
      if (at < bytes.size()) add(formats ? Kind::Formats : Kind::Global, at, bytes.size() - at);
    }
  }
}

const Members& members() {
  static const Members set = [] {
    Members out;
    std::vector<fs::path> files = quelmar::bench::richest_projects(3);
    files.push_back(quelmar::corpus::largest_project());
    for (const fs::path& path : files)
      if (!path.empty()) add_file(out, path);
    return out;
  }();
  return set;
}

// Every member through the library's reader of its kind.
int only_kind = -1;
std::uint64_t inflate_ours(const Members& set) {
  std::uint64_t total = 0;
  std::vector<std::uint8_t> out;
  for (const Member& m : set.members) {
    if (only_kind >= 0 && static_cast<int>(m.kind) != only_kind) continue;
    const auto bytes = bytes_of(set, m);
    if (m.kind == Kind::Frame) {
      out.clear();
      if (quelmar::inflate_member_into(bytes, m.inflated, quelmar::max_inflated_bytes, out))
        total += out.size();
    } else if (m.kind == Kind::Global) {
      if (auto inflated = quelmar::inflate_first_gzip_member(bytes, m.room_per_byte))
        total += inflated->bytes.size();
    } else if (auto inflated =
                   quelmar::inflate_after_gzip_header(bytes, 0, quelmar::max_inflated_bytes)) {
      total += inflated->size();
    }
  }
  return total;
}

// zlib's one call over each member's deflate data, into exactly its size.
std::uint64_t inflate_zlib(const Members& set) {
  std::uint64_t total = 0;
  std::vector<std::uint8_t> out;
  z_stream strm{};
  inflateInit2(&strm, -15);
  for (const Member& m : set.members) {
    if (only_kind >= 0 && static_cast<int>(m.kind) != only_kind) continue;
    const auto bytes = bytes_of(set, m).subspan(m.header);
    out.resize(m.inflated);
    inflateReset(&strm);
    strm.next_in = const_cast<Bytef*>(bytes.data());
    strm.avail_in = static_cast<uInt>(bytes.size());
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    inflate(&strm, Z_FINISH);
    total += out.size() - strm.avail_out;
  }
  inflateEnd(&strm);
  return total;
}

// zlib doing the library's whole job: a partition frame's member is read
// as gzip, so that zlib checks its CRC-32 and length as the library must
// (a member that does not check is damage); the other members as above.
std::uint64_t inflate_zlib_checked(const Members& set) {
  std::uint64_t total = 0;
  std::vector<std::uint8_t> out;
  z_stream raw{};
  z_stream gzip{};
  inflateInit2(&raw, -15);
  inflateInit2(&gzip, 15 + 16);
  for (const Member& m : set.members) {
    if (only_kind >= 0 && static_cast<int>(m.kind) != only_kind) continue;
    const bool frame = m.kind == Kind::Frame;
    z_stream& strm = frame ? gzip : raw;
    const auto bytes = frame ? bytes_of(set, m) : bytes_of(set, m).subspan(m.header);
    out.resize(m.inflated);
    inflateReset(&strm);
    strm.next_in = const_cast<Bytef*>(bytes.data());
    strm.avail_in = static_cast<uInt>(bytes.size());
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    inflate(&strm, Z_FINISH);
    total += out.size() - strm.avail_out;
  }
  inflateEnd(&raw);
  inflateEnd(&gzip);
  return total;
}

double best_ms(std::uint64_t (*pass)(const Members&), const Members& set, int passes) {
  double best = 1e300;
  for (int i = 0; i < passes; ++i) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(pass(set));
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

void label(benchmark::State& state, const Members& set) {
  state.SetBytesProcessed(static_cast<std::int64_t>(set.inflated) * state.iterations());
  state.counters["members"] = static_cast<double>(set.members.size());
  state.counters["frames"] = static_cast<double>(set.frames);
  state.counters["other_members"] = static_cast<double>(set.others);
  state.counters["inflated_MB"] = static_cast<double>(set.inflated) / 1e6;
}

void BM_InflateAllMembers(benchmark::State& state) {
  const Members& set = members();
  if (set.members.empty()) return state.SkipWithError("no corpus project");
  for (auto _ : state) benchmark::DoNotOptimize(inflate_ours(set));
  label(state, set);
  // Side by side: the fastest of a few passes of each.
  for (int k = 0; k < 3; ++k) {
    only_kind = k;
    state.counters["ours_" + std::to_string(k)] = best_ms(inflate_ours, set, 5);
    state.counters["zlib_" + std::to_string(k)] = best_ms(inflate_zlib, set, 5);
  }
  only_kind = -1;
  const double ours = best_ms(inflate_ours, set, 5);
  const double zlib = best_ms(inflate_zlib, set, 5);
  state.counters["ours_ms"] = ours;
  state.counters["zlib_ms"] = zlib;
  state.counters["x_zlib"] = ours > 0 ? zlib / ours : 0;
  state.counters["x_zlib_limit"] = 2;
  const double checked = best_ms(inflate_zlib_checked, set, 5);
  state.counters["zlib_checked_ms"] = checked;
  state.counters["x_zlib_checked"] = ours > 0 ? checked / ours : 0;
}
BENCHMARK(BM_InflateAllMembers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibInflateAllMembers(benchmark::State& state) {
  const Members& set = members();
  if (set.members.empty()) return state.SkipWithError("no corpus project");
  for (auto _ : state) benchmark::DoNotOptimize(inflate_zlib(set));
  label(state, set);
}
BENCHMARK(BM_ZlibInflateAllMembers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
