// Reading every stream of every real file of the corpus from its path
// (RvtFile::open_path, then each listed stream's raw bytes), side by side
// with the peer olefile doing the same over the same folder (run as a black
// box by bench/peer/read_all_streams.py with the system's python3 and its
// python3-olefile). The target is 10 times the peer's speed ("x_peer" >= 10,
// the fastest pass of each, after a warm-up pass, so both read from the
// page cache). Beside it the same streams read from bytes already in
// memory, the limit a path reader can reach.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "peer_output.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "tests/support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelmar;
using Clock = std::chrono::steady_clock;

const std::vector<fs::path>& paths() {
  static const std::vector<fs::path> p = corpus::corpus_paths();
  return p;
}

struct PeerPass {
  double best_ms = 0;
  double median_ms = 0;
  long long streams = 0;
  long long bytes = 0;
};

std::optional<PeerPass> run_peer(const fs::path& folder) {
  const fs::path script = dorvek::test_paths::source_dir() / "bench/peer/read_all_streams.py";
  // The system's interpreter, where python3-olefile is installed.
  const std::string command =
      fmt::format("/usr/bin/python3 '{}' '{}' 5 2>/dev/null", script.string(), folder.string());
  const std::optional<std::string> out = bench::peer_output(command);
  if (!out) return std::nullopt;
  PeerPass pass;
  int files = 0;
  if (std::sscanf(out->c_str(),
                  R"({"files":%d,"streams":%lld,"bytes":%lld,"best_ms":%lf,"median_ms":%lf})",
                  &files, &pass.streams, &pass.bytes, &pass.best_ms, &pass.median_ms) != 5)
    return std::nullopt;
  return pass;
}

const std::optional<PeerPass>& peer() {
  static const std::optional<PeerPass> p = run_peer(corpus::corpus_dir() / "files");
  return p;
}

struct Read {
  std::uint64_t streams = 0;
  std::uint64_t bytes = 0;
};

Read read_all(const RvtFile& file) {
  Read read;
  for (const std::string& name : file.list_streams()) {
    auto bytes = file.read_stream(name, file.limits().max_stream_bytes);
    if (!bytes) continue;
    ++read.streams;
    read.bytes += bytes->size();
    benchmark::DoNotOptimize(bytes->data());
  }
  return read;
}

Read read_all_from_paths() {
  Read total;
  for (const fs::path& path : paths()) {
    auto file = RvtFile::open_path(path.string());
    if (!file) continue;
    const Read read = read_all(*file);
    total.streams += read.streams;
    total.bytes += read.bytes;
  }
  return total;
}

void BM_ReadAllStreamsFromPath(benchmark::State& state) {
  if (paths().empty()) return state.SkipWithError("no corpus");
  Read read;
  double best_ms = 1e300;
  for (auto _ : state) {
    const auto start = Clock::now();
    read = read_all_from_paths();
    best_ms =
        std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(read.bytes) * state.iterations());
  state.counters["streams"] = static_cast<double>(read.streams);
  state.counters["best_ms"] = best_ms;
  if (const auto& p = peer()) {
    state.counters["peer_ms"] = p->best_ms;
    state.counters["peer_streams"] = static_cast<double>(p->streams);
    state.counters["x_peer"] = p->best_ms / best_ms;
    state.counters["x_peer_limit"] = 10;
  }
}
BENCHMARK(BM_ReadAllStreamsFromPath)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same streams from bytes read whole before the clock starts.
void BM_ReadAllStreamsFromMemory(benchmark::State& state) {
  if (paths().empty()) return state.SkipWithError("no corpus");
  std::vector<SharedBytes> files;
  for (const fs::path& path : paths()) files.emplace_back(corpus::read_file_bytes(path));
  Read total;
  for (auto _ : state) {
    total = {};
    for (const SharedBytes& bytes : files) {
      auto file = RvtFile::open(bytes);
      if (!file) continue;
      const Read read = read_all(*file);
      total.streams += read.streams;
      total.bytes += read.bytes;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total.bytes) * state.iterations());
  state.counters["streams"] = static_cast<double>(total.streams);
}
BENCHMARK(BM_ReadAllStreamsFromMemory)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor a path reader stands on: every file of the same folder read
// whole, one pread each, into a buffer of its own, no document parsed. The
// streams cover nearly all of a file's bytes, so reading them cannot cost
// much less than this; "x_peer" here is the most any reader could reach.
void BM_ReadAllFilesWholeFromPath(benchmark::State& state) {
  if (paths().empty()) return state.SkipWithError("no corpus");
  std::uint64_t total = 0;
  double best_ms = 1e300;
  for (auto _ : state) {
    const auto start = Clock::now();
    total = 0;
    for (const fs::path& path : paths()) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
        if (got > 0) total += static_cast<std::uint64_t>(got);
        benchmark::DoNotOptimize(bytes.data());
      }
      ::close(fd);
    }
    best_ms =
        std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total) * state.iterations());
  state.counters["best_ms"] = best_ms;
  if (const auto& p = peer()) state.counters["x_peer"] = p->best_ms / best_ms;
}
BENCHMARK(BM_ReadAllFilesWholeFromPath)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One stream of 160 MiB in a file of 4,096-byte sectors, as a large
// project's partitions are: a read of it is one buffer from malloc's own
// mapping, whose place in its page made the kernel's copy into it slow until
// such reads went through a buffer placed clear of it. Side by side with
// olefile reading the same file.
struct LargeFile {
  fs::path folder;
  fs::path path;
  std::uint64_t stream_bytes = 0;
  std::optional<PeerPass> peer;

  LargeFile() {
    std::string name = (fs::temp_directory_path() / "dorvek-read-large-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return;
    folder = name;
    constexpr std::size_t bytes = std::size_t{160} << 20;
    std::vector<std::uint8_t> stream(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
      stream[i] = static_cast<std::uint8_t>(i * 131 + i / 4093);
    cfb::CompoundFileWriter writer(4);
    if (!writer.create_storage("Partitions") || !writer.write_stream("Partitions/1", stream))
      return;
    auto document = writer.finish();
    if (!document) return;
    path = folder / "large.rvt";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    const bool written =
        std::fwrite(document->data(), 1, document->size(), out) == document->size();
    if (std::fclose(out) != 0 || !written) return;
    stream_bytes = bytes;
    peer = run_peer(folder);
  }
  ~LargeFile() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

const LargeFile& large_file() {
  static const LargeFile f;
  return f;
}

void BM_ReadLargeStreamFromPath(benchmark::State& state) {
  const LargeFile& large = large_file();
  if (large.stream_bytes == 0) return state.SkipWithError("could not write the large file");
  double best_ms = 1e300;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto file = RvtFile::open_path(large.path.string());
    if (!file) return state.SkipWithError(file.error().display().c_str());
    auto bytes = file->read_stream("Partitions/1", file->limits().max_stream_bytes);
    if (!bytes || bytes->size() != large.stream_bytes) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes->data());
    best_ms =
        std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(large.stream_bytes) * state.iterations());
  state.counters["best_ms"] = best_ms;
  if (large.peer) {
    state.counters["peer_ms"] = large.peer->best_ms;
    state.counters["x_peer"] = large.peer->best_ms / best_ms;
  }
}
BENCHMARK(BM_ReadLargeStreamFromPath)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PeerReadAllStreams(benchmark::State& state) {
  const auto& p = peer();
  if (!p) return state.SkipWithError("peer failed (python3-olefile installed?)");
  for (auto _ : state) state.SetIterationTime(p->best_ms / 1000.0);
  state.counters["median_ms"] = p->median_ms;
  state.counters["streams"] = static_cast<double>(p->streams);
  state.SetBytesProcessed(static_cast<std::int64_t>(p->bytes));
}
BENCHMARK(BM_PeerReadAllStreams)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
