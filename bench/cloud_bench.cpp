// Point-cloud loading, side by side with its peer:
//   full LAZ decode of generated 10-million-point files (point-wise format 2
//   and layered format 7), our decoder against laz-perf in node
//   (tests/las_peer/laz_points.mjs --time), one thread each; laz-perf
//   decodes every layer, ours only those a cloud needs;
//   the sampled load of a 50-million-point LAZ with a budget of 1,000,000
//   against the full decode of the same file, which the plan must beat by
//   skipping the chunks that hold no wanted point.
//   the RCS load of 5,000,000 points against the binary PLY load of the same
//   points, every point kept.
// The files are written once per run (chunks of 50,000 points from the tests'
// encoder) and removed at the end.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/laz/laz_pointwise.hpp"
#include "src/point_cloud/import/laz_cloud_reader.hpp"
#include "src/point_cloud/import/laz_fixture.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"
#include "src/point_cloud/rcs/rcs_fixture.hpp"
#include "tests/support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace dorvek;

// Every chunk written here holds exactly this many points, so a file's size is its chunk count
// times 50,000: 200 chunks make 10,000,000 points and 1000 make 50,000,000.
constexpr std::uint32_t kChunk = 50'000;

// What the writer knows about a file it made. The chunk list, layout and items let the raw
// decoding loops go straight to the compressed records without parsing the header or the chunk
// table.
struct LazFile {
  fs::path path;
  std::uint64_t points = 0;
  std::vector<LazChunk> chunks;
  LasPointLayout layout;
  std::vector<laz::Item> items;
};

// The process id in the name keeps two runs at once from sharing a directory. The one instance is
// a function-local static, so the directory appears when the first file is written and goes with
// everything in it at normal exit.
struct Files {
  fs::path dir = fs::temp_directory_path() / ("dorvek_cloud_bench_" + std::to_string(::getpid()));
  Files() { fs::create_directories(dir); }
  ~Files() { fs::remove_all(dir); }
};
Files& files() {
  static Files f;
  return f;
}

// A scan of `chunks` chunks of point format 2, each chunk a generated walk of
// its own.
LazFile write_laz(const std::string& name, std::uint32_t chunks, std::uint8_t format = 2) {
  LazFile out;
  out.path = files().dir / name;
  out.points = std::uint64_t{chunks} * kChunk;
  // Chunk 0 serves twice: its records become the first chunk, and its LAZ form supplies the header
  // for the whole file. Seeds run from 1, so chunk c is generated with seed c + 1.
  const std::string first = test::generated_las(format, kChunk, 1);
  std::string head = laz::test::laz_from_las(first);
  std::uint32_t points_at;
  // Byte 96 of a LAS header holds the 32-bit offset of the point data. Cutting the one-chunk LAZ
  // there keeps its header and variable-length records and drops its points, which the loop below
  // writes anew.
  std::memcpy(&points_at, head.data() + 96, 4);
  head.resize(points_at);
  const auto total = static_cast<std::uint32_t>(out.points);
  // The copied header still counts one chunk's points, so the total must replace it. Formats from
  // 6 up keep a 64-bit count at byte 247, older ones a 32-bit count at byte 107; 50,000,000 fits
  // either.
  if (format >= 6)
    std::memcpy(head.data() + 247, &out.points, 8);
  else
    std::memcpy(head.data() + 107, &total, 4);
  std::ofstream file(out.path, std::ios::binary);
  // Eight zero bytes hold the place of the chunk table's offset, which is unknown until every
  // chunk has been written and is filled in at the end.
  file << head << std::string(8, '\0');
  std::uint32_t data_offset;
  // This offset belongs to the uncompressed LAS and may differ from points_at, since the LAZ
  // header carries an extra record. It is read once and used for every generated file of the same
  // format.
  std::memcpy(&data_offset, first.data() + 96, 4);
  // 36 bytes is the record of format 7 and 26 that of format 2, the two formats written here.
  // Another format would need its own length, and items to match below.
  const std::uint16_t record_length = format >= 6 ? 36 : 26;
  std::vector<std::uint32_t> sizes, bytes;
  // Tracks the absolute position of the next chunk. The first one starts right after the 8-byte
  // table offset; after the loop the value is where the chunk table begins.
  std::uint64_t at = points_at + 8;
  for (std::uint32_t c = 0; c < chunks; ++c) {
    const std::string las = c == 0 ? first : test::generated_las(format, kChunk, c + 1);
    const auto* records = reinterpret_cast<const std::uint8_t*>(las.data()) + data_offset;
    const auto chunk =
        format >= 6 ? laz::test::encode_layered_chunk(records, kChunk, format, record_length)
                    : laz::test::encode_pointwise_chunk(records, kChunk, format, record_length);
    file.write(reinterpret_cast<const char*>(chunk.data()),
               static_cast<std::streamsize>(chunk.size()));
    // Start, byte length, index of the first point and point count. Chunk 3, for example, begins
    // at point 150,000.
    out.chunks.push_back({at, chunk.size(), std::uint64_t{c} * kChunk, kChunk});
    at += chunk.size();
    sizes.push_back(kChunk);
    bytes.push_back(static_cast<std::uint32_t>(chunk.size()));
  }
  file << laz::test::encode_chunk_table(sizes, bytes, false);
  // Goes back over the placeholder. At this point `at` is the end of the last chunk, which is
  // where the table was just written.
  file.seekp(points_at);
  const auto table_at = static_cast<std::int64_t>(at);
  file.write(reinterpret_cast<const char*>(&table_at), 8);
  // The layout is filled by hand because the raw decoding loops never read the header; its offset,
  // count and record length must agree with the bytes written above.
  out.layout = las_point_layout(format, {0.001, 0.001, 0.0005}, {512000.0, -6300.25, 12.5});
  out.layout.point_data_offset = points_at;
  out.layout.point_count = out.points;
  out.layout.record_length = record_length;
  // The item sizes must add up to the record length: 30 + 6 = 36 for the layered format, 20 + 6 =
  // 26 for the point-wise one. The first item's type is also what our_digest uses to pick its
  // decompressor.
  out.items = format >= 6 ? std::vector<laz::Item>{{10, 30, 3}, {11, 6, 3}}
                          : std::vector<laz::Item>{{6, 20, 2}, {8, 6, 2}};
  // The stream closes on return, so the file is complete on disk before a caller gets its path.
  return out;
}

// Written on first use and kept for the run, so a filtered run generates just the files its cases
// ask for. The cases call this before their timing loop, which leaves generation out of the
// measurement.
const LazFile& ten_million() {
  static const LazFile f = write_laz("ten_million.laz", 200);
  return f;
}
const LazFile& ten_million_layered() {
  static const LazFile f = write_laz("ten_million_layered.laz", 200, 7);
  return f;
}
const LazFile& fifty_million() {
  static const LazFile f = write_laz("fifty_million.laz", 1000);
  return f;
}

// The budget equals the file's point count, so no point may be sampled away; a cloud of any other
// size ends the case with an error rather than giving a rate for less work.
void full_decode_ours(benchmark::State& state, const LazFile& f) {
  for (auto _ : state) {
    auto cloud = load_point_cloud_file(f.path, f.points);
    if (!cloud || cloud->cloud.points.size() != f.points) {
      state.SkipWithError(cloud ? "points missing" : cloud.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(cloud->cloud.points.data());
  }
  // The library multiplies the count by the iterations and divides by the measured time: three
  // passes over 10,000,000 points in 6 seconds show as 5,000,000 points/s.
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(f.points),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
void BM_LazFullDecode_Ours(benchmark::State& state) { full_decode_ours(state, ten_million()); }
BENCHMARK(BM_LazFullDecode_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_LayeredLazFullDecode_Ours(benchmark::State& state) {
  full_decode_ours(state, ten_million_layered());
}
BENCHMARK(BM_LayeredLazFullDecode_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

// FNV-1a over every record's X, Y, Z and colour, as laz_points.mjs --digest
// computes it from laz-perf's records.
std::uint32_t our_digest(const LazFile& f) {
  auto input = CloudInput::open_file(f.path);
  std::uint32_t h = 0x811c9dc5u;
  auto word = [&](const std::uint8_t* p, int bytes) {
    // The hash depends on byte order and record order, so chunks and points must be visited in
    // file order. The multiplication wraps modulo 2^32 by design.
    for (int k = 0; k < bytes; ++k) h = (h ^ p[k]) * 0x01000193u;
  };
  std::vector<std::uint8_t> record(f.layout.record_length);
  for (const LazChunk& c : f.chunks) {
    LazChunkReader reader(*input, c.start, c.byte_count);
    // Exactly one of the two is filled for each chunk. Both are made afresh every time because LAZ
    // chunks are compressed independently and the decoder state starts over at each one.
    std::optional<laz::PointwiseDecompressor> pointwise;
    std::optional<laz::LayeredDecompressor> layered;
    if (f.items[0].type == 10) {
      layered.emplace(reader);
      (void)layered->set_items(f.items);
      layered->select(laz::kSelectCloudLayers);
    } else {
      pointwise.emplace(reader);
      (void)pointwise->set_items(f.items);
    }
    for (std::uint64_t i = 0; i < c.point_count; ++i) {
      if (!(pointwise ? pointwise->next(record.data()) : layered->next(record.data()))) return 0;
      // X, Y and Z are three 32-bit integers at the start of the record and the colour three
      // 16-bit values at rgb_offset, so each point adds 18 bytes. The raw integers are hashed,
      // which keeps scaling and rounding out of the comparison.
      word(record.data(), 12);
      word(record.data() + f.layout.rgb_offset, 6);
    }
  }
  return h;
}

// laz-perf decodes the same file in node; its own clock times the decoding
// alone, the file already in memory. Before the timing, both decoders'
// digests of every point must agree.
std::string run_node(const std::string& command) {
  // Stays empty if the pipe cannot be opened; the caller then finds no digest in it and skips the
  // case.
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    ::pclose(pipe);
  }
  return text;
}

void full_decode_laz_perf(benchmark::State& state, const LazFile& f) {
  const fs::path script = test_paths::source_dir() / "tests/las_peer/laz_points.mjs";
  if (!fs::exists(test_paths::source_dir() / "tests/las_peer/node_modules/laz-perf")) {
    state.SkipWithError("laz-perf is not installed (npm ci --prefix tests/las_peer)");
    return;
  }
  const std::string digest =
      run_node("node '" + script.string() + "' --digest '" + f.path.string() + "'");
  // The closing brace is part of the search so that the whole number must match: without it, a
  // digest of 12 would be found inside 123.
  if (digest.find("\"digest\":" + std::to_string(our_digest(f)) + "}") == std::string::npos) {
    state.SkipWithError(("the decoders disagree: " + digest).c_str());
    return;
  }
  for (auto _ : state) {
    const std::string command = "node '" + script.string() + "' --time '" + f.path.string() + "' 1";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
      ::pclose(pipe);
    }
    // The key with its quotes and colon is 10 characters long, hence the `at + 10` below; stod
    // then reads the number and stops at the first character that cannot belong to it.
    const std::size_t at = text.find("\"seconds\":");
    if (at == std::string::npos ||
        text.find("\"points\":" + std::to_string(f.points)) == std::string::npos) {
      state.SkipWithError(("laz-perf: " + text).c_str());
      return;
    }
    // Node's startup and reading the file stay out of the result, because the registration's
    // UseManualTime makes the library count the seconds given here.
    state.SetIterationTime(std::stod(text.substr(at + 10)));
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(f.points),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
void BM_LazFullDecode_LazPerf(benchmark::State& state) {
  full_decode_laz_perf(state, ten_million());
}
BENCHMARK(BM_LazFullDecode_LazPerf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
void BM_LayeredLazFullDecode_LazPerf(benchmark::State& state) {
  full_decode_laz_perf(state, ten_million_layered());
}
BENCHMARK(BM_LayeredLazFullDecode_LazPerf)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Every record of the 50-million-point file decoded, none kept (a cloud of
// them all would not fit the memory a load is allowed).
void BM_LazFullDecode50M(benchmark::State& state) {
  const LazFile& f = fifty_million();
  for (auto _ : state) {
    auto input = CloudInput::open_file(f.path);
    double sum = 0;
    std::vector<std::uint8_t> record(f.layout.record_length);
    for (const LazChunk& c : f.chunks) {
      LazChunkReader reader(*input, c.start, c.byte_count);
      laz::PointwiseDecompressor dec(reader);
      (void)dec.set_items(f.items);
      for (std::uint64_t i = 0; i < c.point_count; ++i) {
        if (!dec.next(record.data())) {
          state.SkipWithError("decoding failed");
          return;
        }
        // Adding up x uses every decoded record without storing any. One record buffer is reused
        // throughout, so memory does not grow with the 50,000,000 points.
        sum += decode_las_record(f.layout, record).x;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(f.points),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LazFullDecode50M)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LazSampledLoad50M(benchmark::State& state) {
  const LazFile& f = fifty_million();
  for (auto _ : state) {
    // The budget keeps one point in 50, and the check below demands exactly that many, so a plan
    // that came up short could not pass as a faster one.
    auto cloud = load_point_cloud_file(f.path, 1'000'000);
    if (!cloud || cloud->cloud.points.size() != 1'000'000) {
      state.SkipWithError(cloud ? "points missing" : cloud.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(cloud->cloud.points.data());
  }
}
BENCHMARK(BM_LazSampledLoad50M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same points as an RCS scan of 5000 voxels and as a binary PLY file.
struct SamePoints {
  fs::path rcs, ply;
  std::uint64_t points = 0;
};
// Both files are written together on the first call, whichever of the two cases runs first, and
// from one fixture, so the loaders face the same points.
const SamePoints& same_points() {
  static const SamePoints f = [] {
    SamePoints out;
    rcs::test::RcsFixture scan;
    scan.voxels = rcs::test::voxels_of(5000, 1000);
    // Must equal the 5000 × 1000 points generated above: it goes into the PLY header as the vertex
    // count and is the size both loads are checked against.
    out.points = 5'000'000;
    out.rcs = files().dir / "scan.rcs";
    // The temporary stream closes at the end of this statement, so the scan is fully written
    // before anything opens it.
    std::ofstream(out.rcs, std::ios::binary) << scan.bytes();
    out.ply = files().dir / "scan.ply";
    std::ofstream ply(out.ply, std::ios::binary);
    ply << "ply\nformat binary_little_endian 1.0\nelement vertex " << out.points
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
           "property uchar green\nproperty uchar blue\nend_header\n";
    std::string rows;
    for (const rcs::test::FixtureVoxel& v : scan.voxels)
      for (const rcs::test::FixturePoint& p : v.points) {
        // A point lies at its voxel's corner plus 0.001 per step: a corner at 2.0 with qx 250
        // gives 2.25. The sum is done in double and narrowed to float at the end.
        const float xyz[3] = {static_cast<float>(v.corner[0] + 0.001 * p.qx),
                              static_cast<float>(v.corner[1] + 0.001 * p.qy),
                              static_cast<float>(v.corner[2] + 0.001 * p.qz)};
        // The floats are copied as they lie in memory, which matches the header's little-endian
        // format on a little-endian host. Each row is 12 bytes of position and 3 of colour, in the
        // order the header declares.
        rows.append(reinterpret_cast<const char*>(xyz), 12);
        rows += static_cast<char>(p.r);
        rows += static_cast<char>(p.g);
        rows += static_cast<char>(p.b);
      }
    ply << rows;
    return out;
  }();
  return f;
}

void load_all(benchmark::State& state, const fs::path& path, std::uint64_t points) {
  for (auto _ : state) {
    auto cloud = load_point_cloud_file(path, points);
    if (!cloud || cloud->cloud.points.size() != points) {
      state.SkipWithError(cloud ? "points missing" : cloud.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(cloud->cloud.points.data());
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
void BM_RcsLoad(benchmark::State& state) {
  // The arguments are evaluated before load_all starts its loop, so writing the files is not
  // timed.
  load_all(state, same_points().rcs, same_points().points);
}
BENCHMARK(BM_RcsLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_PlyLoadOfTheSamePoints(benchmark::State& state) {
  load_all(state, same_points().ply, same_points().points);
}
BENCHMARK(BM_PlyLoadOfTheSamePoints)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
