// Meshing graphics records against decoding them, over every graphics
// record of the corpus: MB of record bodies and triangles per second, one
// thread and all cores, and the worst time of a single face. The target:
// meshing a file costs no more than twice decoding its graphics records
// (one thread), and scales at least 5× on 8 cores. Decoding is the peer,
// measured in the same run.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/face_triangulation.hpp"
#include "quelmar/grep_mesh/graphics_records.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;

// One graphics record of the corpus, kept with its own copy of the bytes so that it doesn't depend
// on the buffer of the batch it was read from.
struct GraphicsRecord {
  // Index into Corpus::tables and Corpus::greps. It isn't the position in corpus_files(), because
  // a file that fails to open or has no class table gets no index.
  std::size_t file = 0;
  std::vector<std::uint8_t> body;
};

// tables and greps grow together, one entry per usable file, and decoded[i] belongs to records[i].
// The benchmarks rely on both pairings, so reordering or filtering one vector alone would mesh a
// record with the wrong classes.
struct Corpus {
  std::vector<std::shared_ptr<const ClassTable>> tables;
  std::vector<std::unique_ptr<GrepClasses>> greps;
  std::vector<GraphicsRecord> records;
  std::vector<DecodedRecord> decoded;  // the same records, decoded once
  std::uint64_t bytes = 0;
};

// Built on the first call and constant afterwards, so worker threads can read it without a lock.
// Each benchmark calls it before its timing loop, which keeps loading and the first decode out of
// the measured time.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    for (const auto& name : corpus::corpus_files()) {
      auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
      if (!file) continue;
      auto table = quelmar::class_table(*file);
      if (!table) continue;
      const std::size_t index = out.tables.size();
      out.tables.push_back(*table);
      out.greps.push_back(std::make_unique<GrepClasses>(GrepClasses::from_class_table(*table)));
      const auto grep_tag = (*table)->tag_of("GRep");
      (void)for_each_graphics_batch(
          *file, element_id_width(**table),
          [&](std::span<const std::uint8_t> bytes, std::span<const RecordSpan> spans) {
            for (const RecordSpan& s : spans) {
              // The class tag takes the first two bytes, so a shorter record has no tag to load
              // here or in the later decodes.
              if (s.len < 2) continue;
              const std::uint16_t tag = load_u16le(bytes.data() + s.offset);
              // Without a "GRep" class in the file's table, grep_tag is empty and the file
              // contributes no records.
              if (!grep_tag || !(*table)->derives_from(tag, *grep_tag)) continue;
              out.records.push_back(
                  {index, std::vector<std::uint8_t>(bytes.begin() + s.offset,
                                                    bytes.begin() + s.offset + s.len)});
              // Counts the whole body, tag included. Decoding and meshing both report throughput
              // over this sum, so their MB/s compare directly.
              out.bytes += s.len;
            }
          });
    }
    const OverrideLengths none;
    // Decoding starts at offset 2, just behind the tag, which is passed separately. Walking
    // records in order is what makes decoded[i] match records[i].
    for (const GraphicsRecord& r : out.records)
      out.decoded.push_back(decode_record(*out.tables[r.file], none, r.body, 2,
                                          load_u16le(r.body.data()), kElementRootIndex));
    return out;
  }();
  return c;
}

// An argument of 0 stands for all hardware threads; other values are the thread count itself.
int threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency())
                             : static_cast<int>(state.range(0));
}

// Runs work(i) once for each record index, inside an arena limited to the given number of threads.
// Calls may overlap and come in any order, so work must write to shared state atomically. The
// arena is made anew on each call, so its setup is part of the measured iteration.
template <class Work>
void over_records(int threads, Work work) {
  const Corpus& c = corpus();
  tbb::task_arena arena(threads);
  arena.execute([&] {
    tbb::parallel_for(std::size_t{0}, c.records.size(), [&](std::size_t i) { work(i); });
  });
}

// The peer: decoding the graphics records with the archive codec.
void BM_DecodeGraphics(benchmark::State& state) {
  const Corpus& c = corpus();
  const OverrideLengths none;
  for (auto _ : state) {
    std::atomic<std::uint64_t> objects{0};
    over_records(threads_of(state), [&](std::size_t i) {
      const GraphicsRecord& r = c.records[i];
      const DecodedRecord d = decode_record(*c.tables[r.file], none, r.body, 2,
                                            load_u16le(r.body.data()), kElementRootIndex);
      // Summing the object counts gives every decode a result that is used, so the compiler can't
      // drop the work.
      objects += d.objects.size();
    });
    benchmark::DoNotOptimize(objects.load());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
  state.counters["threads"] = threads_of(state);
}

// Meshing alone, of records decoded beforehand.
void BM_MeshGraphics(benchmark::State& state) {
  const Corpus& c = corpus();
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    std::atomic<std::uint64_t> count{0};
    over_records(threads_of(state), [&](std::size_t i) {
      count +=
          mesh_record_graphics(*c.greps[c.records[i].file], c.decoded[i]).diagnostics.triangles;
    });
    // Accumulates over all iterations, because the rate counter divides by the time of the whole
    // run: 3 iterations of 1,000,000 triangles in 2 s give 1,500,000 per second.
    triangles += count;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads_of(state);
}

// The slowest single face of the corpus, timed face by face, and the
// slowest record: the all-cores run cannot finish before it does.
void BM_WorstFace(benchmark::State& state) {
  const Corpus& c = corpus();
  double worst = 0, total = 0, worst_record = 0;
  std::uint64_t faces = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const DecodedRecord& record = c.decoded[i];
      const GrepClasses& grep = *c.greps[c.records[i].file];
      const auto record_start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(mesh_record_graphics(grep, record));
      // The record is timed whole here, then its faces are meshed again one by one below, so the
      // benchmark's own time covers both.
      worst_record = std::max(
          worst_record,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - record_start).count());
      GrepBuild build;
      EarClipWorkspace workspace;
      // Set afresh for each record and declared outside the node loop, as are the build and the
      // workspace, so the faces of one record work with the same three variables.
      std::uint64_t budget = kGraphicsWorkPerRecord;
      for (std::uint64_t node = 0; node < record.objects.size(); ++node) {
        if (grep.kind_of(record.objects[node].object.tag) != NodeKind::Brep) continue;
        BrepEdgeList edges;
        std::vector<SurfaceClassCount> stats;
        FaceContext cx{grep, record, node, edges, build, stats, workspace, budget};
        for (const std::uint64_t face : record.field_pointer_targets(node, "m_pFaces")) {
          // A new mesh for each face, created before the clock starts and destroyed after it has
          // been read.
          GeometryMesh mesh;
          const auto start = std::chrono::steady_clock::now();
          benchmark::DoNotOptimize(triangulate_brep_face(cx, face, mesh));
          const double s =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          worst = std::max(worst, s);
          total += s;
          ++faces;
        }
      }
    }
  }
  state.counters["worst_face_ms"] = worst * 1e3;
  state.counters["worst_record_ms"] = worst_record * 1e3;
  // Seconds to microseconds per face: 0.5 s over 10,000 faces gives 50. With no faces the counter
  // is 0 instead of a division by zero.
  state.counters["mean_face_us"] = faces ? total / static_cast<double>(faces) * 1e6 : 0;
  state.counters["faces"] = static_cast<double>(faces);
}

// The slowest records and their shape: how many boundary-representation
// nodes they hold and how many faces the largest one has.
void BM_SlowestRecords(benchmark::State& state) {
  const Corpus& c = corpus();
  struct Slow {
    double ms;
    // The push_back below fills these by position, and the four counts share a type, so a changed
    // order would still compile and mislabel the output.
    std::size_t record, breps, max_faces, faces;
  };
  std::vector<Slow> slow;
  for (auto _ : state) {
    // Keeps the list to one pass, so a record isn't listed twice if the iteration count is raised.
    slow.clear();
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const DecodedRecord& record = c.decoded[i];
      const GrepClasses& grep = *c.greps[c.records[i].file];
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(mesh_record_graphics(grep, record));
      // The clock is read before the faces are counted, so the counting doesn't add to the
      // record's time.
      const double ms =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
      std::size_t breps = 0, max_faces = 0, faces = 0;
      for (std::uint64_t node = 0; node < record.objects.size(); ++node) {
        if (grep.kind_of(record.objects[node].object.tag) != NodeKind::Brep) continue;
        ++breps;
        const std::size_t n = record.field_pointer_targets(node, "m_pFaces").size();
        max_faces = std::max(max_faces, n);
        faces += n;
      }
      slow.push_back({ms, i, breps, max_faces, faces});
    }
  }
  std::sort(slow.begin(), slow.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
  for (std::size_t k = 0; k < std::min<std::size_t>(8, slow.size()); ++k)
    std::fprintf(stderr, "record %zu: %.1f ms, %zu breps, %zu faces, largest %zu\n", slow[k].record,
                 slow[k].ms, slow[k].breps, slow[k].faces, slow[k].max_faces);
}
BENCHMARK(BM_SlowestRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

// Wall time is needed because much of the work runs on pool threads, which the main thread's CPU
// time would miss.
BENCHMARK(BM_DecodeGraphics)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshGraphics)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// With one iteration, each face is timed once, so the worst face is a single sample and can
// include a scheduling delay.
BENCHMARK(BM_WorstFace)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
